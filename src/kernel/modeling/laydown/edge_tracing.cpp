#include "modeling/laydown/edge_tracing.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"

namespace vek::modeling {
namespace {

/// The cell can only change where the edge comes near an edge of the support, or where it lifts off. The first kind of
/// place is computed, so no face is too thin to be noticed; the second is found by sampling between those places.
class EdgeTracer {
 public:
  EdgeTracer(const VekEdge& edge, SupportLocator& locator)
      : curve_(*edge.GetCurve()),
        limits_(edge.GetLimits()),
        feet_(curve_, limits_),
        locator_(locator),
        tolerance_(locator.GetTolerance()),
        resolution_(edge.GetFactory().GetResolution()) {
    for (const auto& [border, ranges] : FindNearBorders()) Meet(*border, ranges);
  }

  std::vector<Stretch> Trace() {
    const std::vector<VekCrvParam> breaks = SortBreaks();
    for (std::size_t i = 1; i < breaks.size(); ++i) {
      const VekCrvLimits range{breaks[i - 1], breaks[i]};
      if (VekEdge* border = FindRun(range.Middle())) {
        Append({{range, border}, Kind::kRun});
      } else {
        Sample(range);
      }
    }
    DissolveSlivers();
    return {pieces_.begin(), pieces_.end()};
  }

 private:
  enum class Kind {
    kRun,      ///< It follows an edge of the support from the end of one of the two to the end of one of the two.
    kSampled,  ///< Its points are nearest to the cell.
    kLifting,  ///< The same, and it leaves the support by drifting away from it.
  };

  struct Piece : Stretch {
    Kind kind;
  };

  struct Run {
    VekCrvLimits limits;
    VekEdge* border;
    double stray;
  };

  bool AreClose(VekCrvParam a, VekCrvParam b, double length) const {
    return IsPointLike(curve_, VekCrvLimits::Between(a, b), length);
  }

  std::vector<VekCrvParam> SampleInside(const VekCrvLimits& range) const {
    constexpr int kEvenCount = 12;
    std::vector<VekCrvParam> params;
    for (int i = 0; i < kEvenCount; ++i) params.push_back(range.At((i + 0.5) / kEvenCount));
    const std::vector<VekCrvParam> turns = VekSampleCurve(curve_, range);
    for (std::size_t i = 1; i < turns.size(); ++i) params.push_back((turns[i - 1] + turns[i]) / 2);
    std::ranges::sort(params);
    return params;
  }

  /// The edges of the support that come near, each with the ranges of this edge in which it does.
  VekOrderedMap<VekEdge*, std::vector<VekCrvLimits>> FindNearBorders() const {
    VekOrderedMap<VekEdge*, std::vector<VekCrvLimits>> near;
    const std::vector<VekCrvParam> params = VekSampleCurve(curve_, limits_);
    for (std::size_t i = 1; i < params.size(); ++i) {
      const VekCrvLimits range{params[i - 1], params[i]};
      for (VekEdge* border : locator_.FindEdgesNear(curve_.GetBox(range))) {
        std::vector<VekCrvLimits>& ranges = near[border];
        if (ranges.empty() || ranges.back().high != range.low) ranges.push_back(range);
        ranges.back().high = range.high;
      }
    }
    return near;
  }

  void Meet(VekEdge& border, const std::vector<VekCrvLimits>& ranges) {
    const double reach = locator_.GetReach(border);
    std::vector<VekCrvParam> anchors;
    for (const VekCrvParam end : {limits_.low, limits_.high}) {
      if (locator_.FindFoot(border, curve_.EvalPoint(end)).distance <= reach) anchors.push_back(end);
    }
    for (const VekOrientation side : {1, -1}) {
      const VekCurveFoot foot = feet_.Nearest(border.GetStartPoint(side));
      if (foot.distance > reach) continue;
      anchors.push_back(foot.param);
      vertex_breaks_.push_back(foot.param);
    }
    std::ranges::sort(anchors);

    bool runs_along = false;
    for (std::size_t i = 1; i < anchors.size(); ++i) runs_along |= AddRun({anchors[i - 1], anchors[i]}, border);
    if (runs_along || border.GetFaces(locator_.GetSupport()).empty()) return;
    for (const VekCrvLimits& range : ranges) {
      for (const VekCurveApproach& approach :
           VekFindApproaches(curve_, range, *border.GetCurve(), border.GetLimits())) {
        if (approach.distance <= reach) crossing_breaks_.push_back(approach.first_param);
      }
    }
  }

  bool AddRun(const VekCrvLimits& range, VekEdge& border) {
    if (AreClose(range.low, range.high, 2 * tolerance_)) return false;
    double stray = 0;
    for (const VekCrvParam param : SampleInside(range)) {
      stray = std::max(stray, locator_.FindFoot(border, curve_.EvalPoint(param)).distance);
      if (stray > locator_.GetReach(border)) return false;
    }
    runs_.push_back({range, &border, stray});
    return true;
  }

  VekEdge* FindRun(VekCrvParam param) const {
    const Run* best = nullptr;
    for (const Run& run : runs_) {
      if (run.limits.Contains(param) && (!best || run.stray < best->stray)) best = &run;
    }
    return best ? best->border : nullptr;
  }

  /// Of breaks that fall together, an end of the edge goes before a vertex, and a vertex before a crossing.
  std::vector<VekCrvParam> SortBreaks() const {
    std::vector<VekCrvParam> breaks = {limits_.low, limits_.high};
    for (const auto* candidates : {&vertex_breaks_, &crossing_breaks_}) {
      for (const VekCrvParam param : *candidates) {
        const auto next = std::ranges::upper_bound(breaks, param);
        if (next == breaks.begin() || next == breaks.end()) continue;
        if (!AreClose(next[-1], param, resolution_) && !AreClose(param, *next, resolution_)) breaks.insert(next, param);
      }
    }
    return breaks;
  }

  VekCell* FindCell(VekCrvParam param) const { return locator_.Locate(curve_.EvalPoint(param), resolution_, -1).cell; }

  void Sample(const VekCrvLimits& range) {
    std::vector<VekCrvParam> params = SampleInside(range);
    // An end of the edge says nothing about the cell beside it, unless it is off the support.
    if (range.low == limits_.low && !FindCell(range.low)) params.insert(params.begin(), range.low);
    if (range.high == limits_.high && !FindCell(range.high)) params.push_back(range.high);

    Piece piece{{range, FindCell(params.front())}, Kind::kSampled};
    VekCrvParam last = params.front();
    for (const VekCrvParam param : std::span(params).subspan(1)) {
      for (VekCell* const cell = FindCell(param); cell != piece.cell;) {
        const VekCrvLimits change = FindChange({last, param}, piece.cell);
        VekCell* const next = FindCell(change.high);
        const Kind kind = piece.cell && next ? Kind::kSampled : Kind::kLifting;
        piece.limits.high = piece.cell ? change.low : change.high;
        piece.kind = std::max(piece.kind, kind);
        Append(piece);
        piece = {{{piece.limits.high, range.high}, next}, kind};
        last = change.high;
      }
      last = param;
    }
    Append(piece);
  }

  /// Narrows a range, whose low end is on `cell` and whose high end is not, to a tiny one of which the same holds.
  VekCrvLimits FindChange(VekCrvLimits range, const VekCell* cell) const {
    constexpr int kMaxHalvings = 60;
    for (int i = 0; i < kMaxHalvings && !AreClose(range.low, range.high, 0.01 * resolution_); ++i) {
      (FindCell(range.Middle()) == cell ? range.low : range.high) = range.Middle();
    }
    return range;
  }

  void Append(const Piece& piece) {
    if (pieces_.empty() || pieces_.back().cell != piece.cell) {
      pieces_.push_back(piece);
      return;
    }
    Piece& last = pieces_.back();
    last.limits.high = piece.limits.high;
    last.kind = last.kind == Kind::kRun || piece.kind == Kind::kRun ? Kind::kRun : std::max(last.kind, piece.kind);
  }

  /// Whether a piece is so short that it only shows the tolerance: the edge crosses a border or pierces the support.
  bool IsSliver(const Piece& piece) const {
    double length = tolerance_;
    if (!piece.cell) {
      length = resolution_;
    } else if (piece.kind == Kind::kLifting) {
      length = 10 * tolerance_;
    } else if (piece.kind == Kind::kSampled && piece.cell->GetDimension() == 1) {
      length = 4 * locator_.GetReach(*piece.cell->As<VekEdge>());
    }
    return AreClose(piece.limits.low, piece.limits.high, length);
  }

  /// Whether a piece is on a border only because it touches it, or crosses it at a shallow angle.
  bool Grazes(const Piece& piece) const {
    if (piece.kind != Kind::kSampled || !piece.cell || piece.cell->GetDimension() != 1) return false;
    return std::ranges::any_of(std::array{0.125, 0.875}, [&](double fraction) {
      const VekCell* const cell =
          locator_.Locate(curve_.EvalPoint(piece.limits.At(fraction)), resolution_ / 2, -1).cell;
      return cell && cell->GetDimension() == 2;
    });
  }

  /// Gives each row of slivers to the pieces beside it: to the one that is off the support, or else half to each.
  void DissolveSlivers() {
    const std::vector<Piece> all = std::exchange(pieces_, {});
    const auto is_off = [&](std::size_t index) { return index < all.size() && !all[index].cell; };
    for (std::size_t i = 0; i < all.size(); ++i) {
      Piece piece = all[i];
      if (IsSliver(piece) || (!is_off(i - 1) && !is_off(i + 1) && Grazes(piece))) continue;
      if (pieces_.empty()) {
        piece.limits.low = limits_.low;
      } else {
        VekCrvParam& joint = pieces_.back().limits.high;
        if (piece.cell) joint = pieces_.back().cell ? (joint + piece.limits.low) / 2 : piece.limits.low;
        piece.limits.low = joint;
      }
      Append(piece);
    }
    if (pieces_.empty()) {
      const bool is_carried = std::ranges::all_of(all, [](const Piece& piece) { return piece.cell != nullptr; });
      const Piece longest = std::ranges::max(all, {}, [](const Piece& piece) { return piece.limits.Span(); });
      pieces_.push_back({{limits_, is_carried ? longest.cell : nullptr}, Kind::kSampled});
    }
    pieces_.back().limits.high = limits_.high;
  }

  const VekEdgeCurve& curve_;
  VekCrvLimits limits_;
  VekDistanceMinPtCrv feet_;
  SupportLocator& locator_;
  double tolerance_;
  double resolution_;
  std::vector<VekCrvParam> vertex_breaks_;
  std::vector<VekCrvParam> crossing_breaks_;
  std::vector<Run> runs_;
  std::vector<Piece> pieces_;
};

}  // namespace

std::vector<Stretch> TraceEdge(const VekEdge& edge, SupportLocator& locator) {
  return EdgeTracer(edge, locator).Trace();
}

}  // namespace vek::modeling
