/*
 * Answers distance and intersection queries between composite curves and points, planes or other
 * curves. Queries for points and planes go through the path searches; those between two curves
 * walk both trees together and hand pairs of arcs to the curve operators. Trees work on pieces,
 * several of which may belong to one arc, so arcs and pairs already handled are remembered.
 * Queries that return several places sort them along the path and merge those that coincide.
 */
#include <vek/freeform/composite/proximity.h>

#include <vek/geometry/operators/intersection.h>

#include <set>

#include "freeform/composite/path_search.h"

using namespace vek::freeform;

namespace {

/// Whether a foot at an end of its arc is beaten by going on into the neighbouring arc.
bool SlidesOn(const ArcPath& path, int index, const VekCurveFoot& foot, const VekMathPoint& point) {
  const VekFrFArc& arc = path.GetArc(index);
  // Only a foot at an end can slide; inside the arc it is already a local answer.
  if (foot.param != arc.GetStart() && foot.param != arc.GetEnd()) return false;
  const int step = foot.param == arc.GetEnd() ? 1 : -1;
  const auto neighbor = path.GetNeighbor(index, step);
  if (!neighbor) return false;
  const VekFrFCCvParam entry = path.AtFractionOfArc(*neighbor, step > 0 ? 0 : 1);
  // Across a gap wider than the resolution the foot stays, since the neighbour does not continue
  // from it.
  if (path.EvalPoint(entry).DistanceTo(foot.point) > path.GetTolerance().Resolution()) return false;
  // The step turns the tangent so that it leads away from the junction. A positive product means
  // that the first move into the neighbour comes nearer to the point, so the neighbour holds a
  // better foot.
  return step * path.EvalTangent(entry).Dot(point - path.EvalPoint(entry)) > path.GetTolerance().SmallLength();
}

/// Visits once each pair of arcs that may be nearer than `limit`, which a visit may lower.
void SearchArcPairs(const ArcPath& first, const ArcPath& second, const double& limit,
                    VekFunctionRef<void(int, int)> visit) {
  std::set<std::pair<int, int>> seen;
  first.GetTree().SearchPairs(second.GetTree(), limit, [&](int first_piece, int second_piece) {
    const int a = first.GetPieces()[first_piece].start.index;
    const int b = second.GetPieces()[second_piece].start.index;
    if (seen.emplace(a, b).second) visit(a, b);
  });
}

}  // namespace

VekFrFCCvPoint ComputeDistanceMinPtCcv(const VekMathPoint& point, const VekFrFCompositeCurve& curve) {
  return FindNearestPoint(*curve.GetPath(), point);
}

std::vector<VekFrFCCvPoint> VekFindNearestPoints(const VekMathPoint& point, const VekFrFCompositeCurve& curve) {
  const ArcPath& path = *curve.GetPath();
  const double resolution = path.GetTolerance().Resolution();
  // The first search fixes the least distance and the second collects the feet that match it: at a
  // distance of 5 and a resolution of 0.001, feet up to 5.001 are kept.
  const double limit = FindNearestPoint(path, point).distance + resolution;
  std::vector<VekFrFCCvPoint> found;
  std::set<int> seen;
  const auto visit = [&](int piece) {
    const int index = path.GetPieces()[piece].start.index;
    if (!seen.insert(index).second) return;
    for (const VekCurveFoot& foot : path.GetProjector(index).All(point)) {
      if (foot.distance > limit || SlidesOn(path, index, foot, point)) continue;
      found.push_back({{index, foot.param}, foot.point, foot.distance});
    }
  };
  path.GetTree().Search([&](const PathBound& bound) { return bound.DistanceTo(point); }, limit, visit);
  // Arcs that overlap slightly at a junction each send the foot on to the other.
  if (found.empty()) return {FindNearestPoint(path, point)};
  // A foot right on a junction may come from both of its arcs; it is returned once.
  return SortAlong(path, found, &VekFrFCCvPoint::param, resolution);
}

std::vector<VekFrFCCvPoint> VekIntersectCcvPlane(const VekFrFCompositeCurve& curve, const VekMathPlane& plane) {
  return CutByPlane(*curve.GetPath(), plane, &ZeroSearch::FindAll);
}

// Nearest means nearest to the origin of the plane, so two equal planes with different origins can
// give different cuts. Empty when no cut is found.
std::optional<VekFrFCCvPoint> VekFindNearestCut(const VekFrFCompositeCurve& curve, const VekMathPlane& plane) {
  return CutByPlane(*curve.GetPath(), plane, &ZeroSearch::FindNearest);
}

VekFrFCCvApproach VekFrFDistanceMinCcvCcv(const VekFrFCompositeCurve& first, const VekFrFCompositeCurve& second) {
  VekFrFCCvApproach best;
  double limit = kOutOfReach;
  SearchArcPairs(*first.GetPath(), *second.GetPath(), limit, [&](int i, int j) {
    const VekFrFArc& a = first.GetArc(i);
    const VekFrFArc& b = second.GetArc(j);
    const VekCurveApproach approach = VekCreateDistanceMin(*a.curve, a.limits, *b.curve, b.limits);
    if (approach.distance >= limit) return;
    best = {{i, approach.first_param}, {j, approach.second_param}, approach.distance};
    // The tree search reads this same variable, so each better pair prunes those still waiting.
    // Lowering it by the epsilon stops near ties from being computed for no gain.
    limit = approach.distance - first.GetTolerance().LengthEpsilon();
  });
  return best;
}

std::vector<VekFrFCCvApproach> VekFrFIntersectionCCvCCv(const VekFrFCompositeCurve& first,
                                                        const VekFrFCompositeCurve& second,
                                                        std::optional<double> tolerance) {
  const double reach = tolerance.value_or(first.GetTolerance().Resolution());
  std::vector<VekFrFCCvApproach> found;
  // The search takes only distances strictly below its limit; the epsilon lets in pairs that are
  // exactly at the reach. This limit stays fixed, as all meetings are wanted.
  const double limit = reach + first.GetTolerance().LengthEpsilon();
  SearchArcPairs(*first.GetPath(), *second.GetPath(), limit, [&](int i, int j) {
    const VekFrFArc& a = first.GetArc(i);
    const VekFrFArc& b = second.GetArc(j);
    const auto add = [&](VekCrvParam on_a, VekCrvParam on_b) {
      found.push_back({{i, on_a}, {j, on_b}, a.EvalPoint(on_a).DistanceTo(b.EvalPoint(on_b))});
    };
    const VekCurveCurveIntersection met = VekCreateIntersection(*a.curve, a.limits, *b.curve, b.limits, reach);
    for (const auto& point : met.points) add(point.first_param, point.second_param);
    for (const auto& overlap : met.overlaps) {
      // An overlap is reported by its two ends. If the second curve runs the other way, [2, 5] on
      // the first and [0, 3] on the second give the pairs (2, 3) and (5, 0).
      const double facing_low = overlap.orientation > 0 ? 0 : 1;
      add(overlap.first_limits.low, overlap.second_limits.At(facing_low));
      add(overlap.first_limits.high, overlap.second_limits.At(1 - facing_low));
    }
  });
  // Order and merging follow the place on the first curve; the place on the second plays no part.
  return SortAlong(*first.GetPath(), found, &VekFrFCCvApproach::first, 2 * reach);
}
