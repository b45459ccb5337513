/*
 * Replaces a run of edges by one stretch of a single curve. With one p-curve the stretch reaches
 * from the start of the first edge to the end of the last. With two, an intersection curve shared
 * by those edges is tried first, and a merged curve is built from sampled parameter pairs when
 * there is none. Each way fills the same span, whose extent is checked at the end. The run is held
 * by reference, needs at least one edge and must have its first p-curve set.
 */
#include "curve/most_continuous/run_curve.h"
#include "curve/level_flags.h"

#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>

#include <algorithm>

namespace korvex::curve {
namespace {

constexpr int kPairsPerEdge = 16;

VekCurveSpan SpanOn(const VekOrientedEdge& edge, const VekCurve& member) {
  return edge->GetSpanOn(member, edge.orientation).value();
}

/// How many ends of intervals, given in any order, meet no other.
int CountFreeEnds(std::vector<double> ends, double resolution) {
  // Sorting brings ends that meet side by side, and each end pairs with one neighbour at most. The
  // ends 0, 4, 4, 9 leave 0 and 9 free, so the count is 2; with a gap, 0, 3, 5, 9 gives 4.
  std::ranges::sort(ends);
  int count = 0;
  for (std::size_t i = 0; i < ends.size();) {
    const bool is_free = i + 1 == ends.size() || ends[i + 1] - ends[i] > resolution;
    count += is_free;
    i += is_free ? 1 : 2;
  }
  return count;
}

class RunCurveFinder {
 public:
  RunCurveFinder(const EdgeRun& run, short level) : RunCurveFinder(run, LevelFlags(level)) {}
  RunCurveFinder(const EdgeRun& run, const LevelFlags& levels)
      : run_(run),
        factory_(run.first->GetFactory()),
        recovers_int_curves_(levels.recovers_int_curves),
        handles_closed_int_curves_(levels.handles_closed_int_curves) {}

  ReductionStatus Find(VekCurveSpan& span) const {
    const ReductionStatus status = run_.second ? FindOnTwoShells(span) : FindOn(*run_.first, span);
    if (status != ReductionStatus::kDone) return status;
    const double least_extent = handles_closed_int_curves_ ? factory_.GetResolution() : 0;
    // Multiplying by the orientation makes a backward stretch count as positive: from 5 to 2 with
    // orientation -1 the extent is 3. A stretch that ends where it starts has extent 0 and is
    // refused.
    return (span.end - span.start) * span.orientation > least_extent ? status : ReductionStatus::kEmptyRange;
  }

 private:
  /// From where the first edge starts on a curve to where the last one ends.
  ReductionStatus FindOn(const VekCurve& curve, VekCurveSpan& span) const {
    const VekCurveSpan last = SpanOn(run_.edges.back(), curve);
    // Only the two outer edges are read, so 0 to 2 followed by 2 to 5 becomes 0 to 5. They must
    // run the same way, since the span has room for one orientation.
    span = SpanOn(run_.edges.front(), curve);
    span.end = last.end;
    return span.orientation == last.orientation ? ReductionStatus::kDone : ReductionStatus::kEmptyRange;
  }

  ReductionStatus FindOnTwoShells(VekCurveSpan& span) const {
    const VekIntCurve* crossing = FindIntersectionCurve(*run_.edges.front().cell, run_.first, run_.second);
    if (!crossing || !IsOn(*run_.edges.back().cell, *crossing)) return Merge(span);
    const bool runs_backwards = SpanOn(run_.edges.back(), *crossing).orientation < 0;
    return runs_backwards && handles_closed_int_curves_ ? JoinPieces(*crossing, span) : FindOn(*crossing, span);
  }

  static bool Joins(const VekIntCurve& crossing, const VekPCurve* pcurve) {
    return crossing.GetRepresentations()[0].curve == pcurve || crossing.GetRepresentations()[1].curve == pcurve;
  }

  /// The first intersection curve of the edge that is made of these p-curves. From a level on, one of them is enough.
  const VekIntCurve* FindIntersectionCurve(const VekEdge& edge, const VekPCurve* a, const VekPCurve* b) const {
    const VekEdgeCurveIterator nested(*edge.GetCurve(), VekGeometricType::kIntCurve,
                                      VekEdgeCurveIterator::Scan::kEverything);
    std::vector<const VekCurve*> curves{edge.GetCurve()};
    curves.insert(curves.end(), nested.begin(), nested.end());
    for (const VekCurve* curve : curves) {
      const VekIntCurve* crossing = curve->As<VekIntCurve>();
      if (crossing && Joins(*crossing, a) + Joins(*crossing, b) >= (recovers_int_curves_ ? 1 : 2)) return crossing;
    }
    return nullptr;
  }

  /// Whether a later edge leads to the same intersection curve, by the p-curves through which the first edge did.
  bool IsOn(const VekEdge& edge, const VekIntCurve& crossing) const {
    // A p-curve that the crossing is not made of is passed as null, so that it cannot lead the
    // later edge to some other intersection curve.
    const auto if_joined = [&](const VekPCurve* pcurve) { return Joins(crossing, pcurve) ? pcurve : nullptr; };
    return FindIntersectionCurve(edge, if_joined(run_.first), if_joined(run_.second)) == &crossing;
  }

  /// The pieces of a closed wire may come in any cyclic order; together they must cover one interval.
  ReductionStatus JoinPieces(const VekIntCurve& crossing, VekCurveSpan& span) const {
    VekNoxOutput::GetOut() << " IntCurve : VekOrientationNegative\n";
    std::vector<double> ends;
    for (const VekOrientedEdge& edge : run_.edges) {
      if (!IsOn(*edge.cell, crossing)) continue;
      span = SpanOn(edge, crossing);
      ends.insert(ends.end(), {span.start, span.end});
    }
    // The last edge is known to lie on this curve, so there are ends to compare. The largest
    // becomes the start because the run goes backwards. Pieces 3 to 0, 10 to 6 and 6 to 3 give 10
    // to 0 with two free ends, whereas the first start and the last end would give 3 to 3.
    span.start = std::ranges::max(ends);
    span.end = std::ranges::min(ends);
    return CountFreeEnds(ends, factory_.GetResolution()) > 2 ? ReductionStatus::kPiecesDoNotJoin
                                                             : ReductionStatus::kDone;
  }

  ReductionStatus Merge(VekCurveSpan& span) const {
    VekCurveSpan on_first;
    const ReductionStatus status = FindOn(*run_.first, on_first);
    if (status != ReductionStatus::kDone) return status;
    // Checked before the merged curve is created, so that an empty run adds none to the factory.
    if ((on_first.end - on_first.start) * on_first.orientation <= 0) return ReductionStatus::kEmptyRange;

    VekMergedCurve& merged = *factory_.CreateMergedCurve(PairParameters());
    span = {&merged, merged.FromMember(*run_.first, on_first.start), merged.FromMember(*run_.first, on_first.end),
            static_cast<VekOrientation>(merged.GetOrientation(*run_.first) * on_first.orientation)};
    // Taking both ends to the merged curve and back shows how far its parameters stray from those
    // of the p-curve.
    const double drift = std::max(std::abs(merged.ToMember(*run_.first, span.start) - on_first.start),
                                  std::abs(merged.ToMember(*run_.first, span.end) - on_first.end));
    return recovers_int_curves_ && drift > factory_.GetResolution() ? ReductionStatus::kEndsDoNotComeBack
                                                                    : ReductionStatus::kDone;
  }

  /// Each edge pairs the p-curves along its own stretch. The surface that gave the last edge its points comes first.
  VekSetOfPointsMapX PairParameters() const {
    const VekPCurve* reference = run_.edges.back()->GetCurve()->GetLeafCurve().As<VekPCurve>();
    VekSetOfPointsMapX table{run_.first, run_.second, {}};
    // Swapping changes only the table; Merge still converts through the run's own first p-curve.
    if (reference && reference != run_.first && &reference->GetSurface() == &run_.second->GetSurface()) {
      std::swap(table.first, table.second);
    }
    for (const VekOrientedEdge& edge : run_.edges) {
      const auto span = edge->GetSpan(edge.orientation);
      // Later edges skip k = 0, which is the end of the edge before: three edges give 17 + 16 + 16
      // = 49 pairs.
      for (int k = table.params.empty() ? 0 : 1; k <= kPairsPerEdge; ++k) {
        const VekCrvParam param = span.At(1.0 * k / kPairsPerEdge);
        table.params.push_back({span.curve->ToMember(*table.first, param), span.curve->ToMember(*table.second, param)});
        const auto [from, to] = table.params.back();
        table.tolerance =
            std::max(table.tolerance, table.first->EvalPoint(from).DistanceTo(table.second->EvalPoint(to)));
      }
    }
    return table;
  }

  const EdgeRun& run_;
  VekGeoFactory& factory_;
  bool recovers_int_curves_;
  bool handles_closed_int_curves_;
};

}  // namespace

// The span may already have been written to when the status is not kDone, so it counts only with
// kDone.
ReductionStatus FindRunCurve(const EdgeRun& run, short level, VekCurveSpan& span) {
  return RunCurveFinder(run, level).Find(span);
}

}  // namespace korvex::curve
