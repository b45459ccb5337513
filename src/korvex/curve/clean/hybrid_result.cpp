/*
 * Merges two cleaned versions of one wire, one free in space and one on a shell, into a single
 * wire, and also runs the clean that gives the one in space. The merge finds the vertices that
 * both versions kept, has the wires cut into facing pieces between them, and joins each pair of
 * pieces into one curve of the new wire. The journal is written last, because it needs the
 * finished edges and the list of pieces behind them. A failed merge comes back as a status without
 * a body.
 */
#include "curve/clean/hybrid_result.h"

#include <korvex/services/error_converter.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/modeling/builders/top_wire.h>

#include <algorithm>
#include <memory>

#include "curve/clean/checks.h"
#include "curve/clean/history.h"
#include "curve/clean/matching.h"
#include "curve/clean/shell_support.h"

namespace korvex::clean {
namespace {

constexpr int kTableSteps = 24;

void PassOptionsOn(const Options& options, Operator& nested) {
  nested.SetContinuityLevel(options.continuity);
  nested.SetConnexityGap(options.max_gap);
  nested.SetTangencyAngle(options.max_angle);
  nested.SetCurvatureRatio(options.min_curvature_ratio);
  nested.SetConnexityMinGap(options.min_gap);
  nested.SetTangencyMinAngle(options.min_angle);
  nested.SetPriorityMode(Operator::kDeformationFirst);
  nested.SetMaxDeformation(options.max_deformation);
  nested.SetMinimumEdgeLength(options.min_edge_length, options.min_edge_length_is_absolute);
  nested.SetCellReduction(options.cell_reduction);
  // The caller's own treatment value is not handed on, so a request to stop after a phase stays
  // with the outer run.
  nested.SetForceFillEdgeTreatment(options.hybrid_mode == Operator::kLayDownOnly ? kFindNeither
                                                                                 : kFindNoConfusionEdges);
  nested.SetStartContinuityLevel(options.start_continuity);
  nested.SetEndContinuityLevel(options.end_continuity);
  nested.SetC1ToC2Management(options.c1_to_c2);
  nested.SetForceSmoothOneEdge(options.smooth_one_edge);
  nested.SetForceLocalOpti3Level(options.force_local_optimization);
}

/// The rank of the vertex of a half that a vertex of the origin became.
std::optional<int> FindImage(const HybridHalf& half, const VekVertex& vertex) {
  for (const VekVertex* image : half.journal.FindLasts<VekVertex>(vertex)) {
    if (const std::optional<int> rank = half.wire.GetIndexOfVertex(*image)) return rank;
  }
  return std::nullopt;
}

/// The inner vertices that both halves kept, in order.
std::vector<VertexPair> FindCommonVertices(const VekWire& origin, const HybridHalf& in_space,
                                           const HybridHalf& on_shell) {
  std::vector<VertexPair> pairs;
  for (const VekVertex* vertex : origin.GetVertices()) {
    const VertexPair last = pairs.empty() ? VertexPair{0, 0} : pairs.back();
    // Rank 0 is the start vertex, so a vertex that either half lost gets 0 and fails the test
    // below.
    const VertexPair pair{FindImage(in_space, *vertex).value_or(0), FindImage(on_shell, *vertex).value_or(0)};
    // Both ranks must rise together, since MatchWires walks the two wires forward side by side.
    // After (2, 3), the pair (4, 2) is dropped because 2 is not above 3. The ends are left out, as
    // MatchWires pairs them itself.
    if (pair.first > last.first && pair.first < in_space.wire.GetNbEdges() && pair.second > last.second &&
        pair.second < on_shell.wire.GetNbEdges()) {
      pairs.push_back(pair);
    }
  }
  return pairs;
}

/// Pairs the parameters of two spans at equal steps of the first; `facing` gives the second's.
VekSetOfPointsMapX MakeTable(const VekCurveSpan& first, const VekCurveSpan& second, double margin, auto facing) {
  VekSetOfPointsMapX table{first.curve, second.curve, {}, 0};
  for (int step = 0; step <= kTableSteps; ++step) {
    const double fraction = 1.0 * step / kTableSteps;
    const VekMathPoint point = first.curve->EvalPoint(first.At(fraction));
    // The ends are paired without asking `facing`, so the table covers both spans in full and has
    // a first entry for the test below to compare with.
    const bool is_end = step == 0 || step == kTableSteps;
    const VekCrvParam param = is_end ? second.At(fraction) : facing(fraction, point);
    // Taken before a step may be skipped, so the tolerance also covers the points that leave no
    // entry.
    table.tolerance = std::max(table.tolerance, point.DistanceTo(second.curve->EvalPoint(param)) + margin);
    // Feet stand still where one span reaches beyond the other.
    if (!is_end && (param - table.params.back().to) * (second.end - param) <= 0) continue;
    table.params.push_back({first.At(fraction), param});
  }
  return table;
}

// A curve shared by both spans needs no table. Otherwise, equal fractions are tried first if the
// kernel level says so, and accepted if they keep the curves within the coarse length. Failing
// that, points are projected on the second span, and that table is used whatever its tolerance.
VekMergedCurve& BuildMergedCurve(const Context& context, const VekCurveSpan& first, const VekCurveSpan& second) {
  VekGeoFactory& factory = context.factory;
  if (first.curve == second.curve) return *factory.CreateMergedCurve(*first.curve);
  const double resolution = factory.GetResolution();
  if (context.levels.merges_by_iso_parameters_first) {
    VekSetOfPointsMapX table =
        MakeTable(first, second, 0, [&](double fraction, const VekMathPoint&) { return second.At(fraction); });
    table.tolerance = std::hypot(table.tolerance, resolution);
    if (table.tolerance <= factory.GetTolerance().CoarseLength()) return *factory.CreateMergedCurve(table);
  }
  const VekDistanceMinPtCrv projector(*second.curve, second.GetLimits());
  return *factory.CreateMergedCurve(MakeTable(
      first, second, resolution, [&](double, const VekMathPoint& point) { return projector.Nearest(point).param; }));
}

// Edges come out in the order of the pieces: the edge of rank r carries the piece at index r - 1,
// and Report counts on this too.
VekBody& MakeMergedWire(const Context& context, const std::vector<MatchedPiece>& pieces, const VekWire& on_shell) {
  std::vector<VekCurveSpan> spans;
  for (const MatchedPiece& piece : pieces) {
    spans.push_back(piece.first.span);
    // The span keeps the limits and direction of the piece in space, so the merged curve must be
    // read by the parameters of its first curve.
    spans.back().curve = &BuildMergedCurve(context, piece.first.span, piece.second.span);
  }
  VekTopWire builder(context.factory, context.top_data, std::move(spans));
  if (on_shell.IsClosed()) builder.CloseWire();
  builder.SetFreezeMode(VekBodyFreezeMode::kOff);
  VekBody& body = builder.RunForResult();
  for (int rank = 1; const MatchedPiece& piece : pieces) {
    VekEdge& edge = *GetWireDomain(body)->GetEdge(rank++);
    for (const VekCell* face : on_shell.GetEdge(piece.second.edge)->GetSupports()) LinkToFace(edge, *face);
  }
  return body;
}

void Report(const std::vector<MatchedPiece>& pieces, const HybridHalf& in_space, const HybridHalf& on_shell,
            const VekWire& result) {
  VekNoxJournalList& journal = on_shell.journal;
  const int count = result.GetNbEdges();
  journal.ReportCreation(on_shell.wire.GetStartVertex(), result.GetStartVertex(), InfoOfVertex(result, 0));
  for (int rank = 1; rank <= count; ++rank) {
    const MatchedPiece& piece = pieces[rank - 1];
    journal.ReportCreation(on_shell.wire.GetEdge(piece.second.edge), result.GetEdge(rank));
    // The last vertex of a closed wire is its start, which was reported before the loop.
    if (rank == count && result.IsClosed()) break;
    const VekVertex* const vertex = result.GetVertex(rank);
    // Where the shell edge changes, the vertex comes from that half's own vertex. Otherwise the
    // half in space cut the edge there, and the vertex is traced back through that half's journal.
    // With pieces (1, 1), (2, 1), (3, 2), result vertex 1 goes back to the ancestors of space
    // vertex 1, and result vertex 2 comes from shell vertex 1.
    if (rank == count || pieces[rank].second.edge != piece.second.edge) {
      journal.ReportCreation(on_shell.wire.GetVertex(piece.second.edge), vertex, InfoOfVertex(result, rank));
    } else {
      journal.ReportCreation(in_space.journal.FindFirsts(*in_space.wire.GetVertex(piece.first.edge)), vertex);
    }
  }
}

}  // namespace

Twin CleanIn3D(const Context& context, VekBody& wire, VekNoxJournalList& journal) {
  // The operator gets the address of this data, so it is declared first and outlives the operator.
  const VekTopData top_data = context.top_data.WithJournal(&journal);
  const std::unique_ptr<Operator> nested(VekCreateTopCleanCrvOperator(&context.factory, &top_data, &wire));
  PassOptionsOn(context.options, *nested);
  Twin twin;
  twin.status = VekWithConvertedErrors([&] { return nested->Run(); });
  if (twin.status != 0) return twin;
  twin.body = nested->GetResult();
  std::vector<VekMathPoint> on_input(1), on_result(1);
  nested->GetImprovementPoints(on_input, on_result);
  twin.deformation = {nested->GetMaxReachedDeformation(), on_input.front(), on_result.front()};
  context.trace.DumpJournal(journal, "Journal Clean 3D :");
  return twin;
}

HybridResult BuildHybridResult(const Context& context, const VekWire& origin, const HybridHalf& in_space,
                               const HybridHalf& on_shell) {
  // The merged wire takes its closure from the half on the shell, so both halves must agree with
  // the origin before anything is matched.
  if (in_space.wire.IsClosed() != origin.IsClosed() || on_shell.wire.IsClosed() != origin.IsClosed()) {
    return {HybridStatus::kClosuresDiffer};
  }
  try {
    const std::vector<MatchedPiece> pieces =
        MatchWires(in_space.wire, on_shell.wire, FindCommonVertices(origin, in_space, on_shell));
    VekBody& body = MakeMergedWire(context, pieces, on_shell.wire);
    Report(pieces, in_space, on_shell, *GetWireDomain(body));
    context.trace.DumpJournal(on_shell.journal, "Journal Hybride :");
    return {HybridStatus::kDone, &body};
  } catch (const VekException& failure) {
    // Matching, building and reporting all end here when they throw a VekException; other
    // exception types pass on to the caller.
    VekNoxOutput::GetOut() << " VekTopCleanCrvOperatorCx6::CutCCVByReportRemPtsAndBuildMC :"
                           << " Erreur dans le BuildMergedCurve " << failure.what() << "\n";
    return {HybridStatus::kMergeFailed};
  }
}

}  // namespace korvex::clean
