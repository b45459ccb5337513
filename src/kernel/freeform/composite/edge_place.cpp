/*
 * Locates an edge on one of the arcs of a composite curve. The arcs are first tried by curve
 * identity, which carries the edge's limits over to the arc's parameter; only if none matches are
 * points of the edge projected onto the arcs. Both ways return a place with arc 0, and the search
 * that calls them fills in the index.
 */
#include <vek/freeform/composite/edge_place.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/topology/edge.h>

#include <algorithm>

namespace {

std::optional<VekFrFEdgePlace> FindByIdentity(const VekFrFArc& arc, const VekEdge& edge, double resolution) {
  const VekEdgeCurve& edge_curve = *edge.GetCurve();
  if (!edge_curve.Contains(*arc.curve)) return std::nullopt;
  VekCrvLimits limits = edge_curve.ToMember(*arc.curve, edge.GetLimits());
  if (const std::optional<double> period = arc.curve->GetPeriod()) {
    // Shifts the edge by whole periods towards the arc: with a period of 10, an arc on [8, 12] and
    // an edge on [1, 2], the middle 1.5 becomes 11.5 and the limits [11, 12].
    const double shift = VekNearestPeriodic(limits.Middle(), arc.limits.Middle(), *period) - limits.Middle();
    limits = {limits.low + shift, limits.high + shift};
  }
  const auto is_on_arc = [&](VekCrvParam param) {
    return arc.limits.Contains(param) ||
           arc.EvalPoint(param).DistanceTo(arc.EvalPoint(arc.limits.Clamp(param))) <= resolution;
  };
  // The middle must lie on the arc, so an edge that merely touches its end is not taken. The ends
  // may overrun by the resolution, measured between points, and are then trimmed.
  if (!arc.limits.Contains(limits.Middle()) || !is_on_arc(limits.low) || !is_on_arc(limits.high)) return std::nullopt;
  return VekFrFEdgePlace{0, limits.Intersection(arc.limits), edge_curve.GetOrientation(*arc.curve)};
}

/// Walks from the middle of the edge to each end, which tells the two ends of a closed arc apart.
std::optional<VekFrFEdgePlace> FindByDistance(const VekFrFArc& arc, const VekEdge& edge, double tolerance) {
  constexpr int kSteps = 8;
  const VekDistanceMinPtCrv feet(*arc.curve, arc.limits);
  const VekCurveFoot middle = feet.Nearest(edge.GetMidPoint());
  if (middle.distance > tolerance) return std::nullopt;
  VekCrvParam ends[2] = {middle.param, middle.param};
  for (const int side : {0, 1}) {
    for (int step = 1; step <= kSteps; ++step) {
      const VekMathPoint point = edge.GetPoint(edge.GetLimits().At(0.5 + (side - 0.5) * step / kSteps));
      // Starting from the previous foot keeps each walk on its own side where the ends of a closed
      // arc coincide. The global search steps in when following loses the edge.
      VekCurveFoot foot = feet.Follow(point, ends[side]);
      if (foot.distance > tolerance) foot = feet.Nearest(point);
      if (foot.distance > tolerance) return std::nullopt;
      ends[side] = foot.param;
    }
  }
  const VekCrvLimits limits = VekCrvLimits::Between(ends[0], ends[1]);
  // Refuses a walk that jumped across the seam: a middle at 0.95 is not between ends at 0.8 and
  // 0.1.
  if (!limits.IsValid() || !limits.Contains(middle.param)) return std::nullopt;
  return VekFrFEdgePlace{0, limits, ends[0] < ends[1] ? kVekPositive : kVekNegative};
}

}  // namespace

std::optional<VekFrFEdgePlace> VekFindEdgeOnArcs(const VekFrFCompositeCurve& curve, const VekEdge& edge,
                                                 int first_arc) {
  const int count = curve.GetNbCurves();
  const auto search = [&](auto find, double tolerance) -> std::optional<VekFrFEdgePlace> {
    for (int step = 0; step < count; ++step) {
      // Outwards from the first arc, since a wire may run either way along the curve.
      const int offset = step % 2 == 1 ? (step + 1) / 2 : count - step / 2;
      // With five arcs and a first arc of 2, the order is 2, 3, 1, 4, 0.
      const int index = (std::clamp(first_arc, 0, count - 1) + offset) % count;
      if (std::optional<VekFrFEdgePlace> place = find(curve.GetArc(index), edge, tolerance)) {
        place->arc = index;
        return place;
      }
    }
    return std::nullopt;
  };
  const double resolution = curve.GetTolerance().Resolution();
  if (const auto place = search(FindByIdentity, resolution)) return place;
  return search(FindByDistance, resolution + edge.GetCurve()->GetGap());
}
