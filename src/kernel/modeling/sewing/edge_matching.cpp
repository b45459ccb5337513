/*
 * Finds free edges that coincide, and the points where a free edge meets the end of another that
 * runs along it. Both searches put points of the free edges into a box tree, query it with a box
 * inflated by the tolerance, and measure only the candidates that come back. The tree answers with
 * indices, so each list of boxes must keep the order of the edge list.
 */
#include "modeling/sewing/edge_matching.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/mesh/box_tree.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace vek::modeling {
namespace {

/// How far the inside of one edge gets from another; it stops as soon as that is beyond the tolerance.
double MeasureStray(const VekEdge& from, const VekEdge& to, double tolerance) {
  constexpr int kSamples = 16;
  const VekDistanceMinPtCrv target(*to.GetCurve(), to.GetLimits());
  double stray = 0;
  // The samples run from 1/16 to 15/16 of the range; the ends are left out because Match has
  // compared them already.
  for (int i = 1; i < kSamples && stray <= tolerance; ++i) {
    stray = std::max(stray, target.Nearest(from.GetPoint(from.GetLimits().At(1.0 * i / kSamples))).distance);
  }
  return stray;
}

std::optional<EdgeMatch> Match(VekEdge& first, VekEdge& second, double tolerance) {
  const auto end_gap = [&](VekOrientation sign) {
    return std::max(first.GetStartPoint().DistanceTo(second.GetStartPoint(sign)),
                    first.GetEndPoint().DistanceTo(second.GetEndPoint(sign)));
  };
  // On a tie the edges count as running the same way.
  const bool opposite = end_gap(-1) < end_gap(1);
  double gap = end_gap(opposite ? -1 : 1);
  if (gap <= tolerance) gap = std::max(gap, MeasureStray(first, second, tolerance));
  // Both directions are needed: the first edge may stay close to the second while the second
  // bulges away from it between samples.
  if (gap <= tolerance) gap = std::max(gap, MeasureStray(second, first, tolerance));
  if (gap > tolerance) return std::nullopt;
  return EdgeMatch{&first, &second, opposite, gap};
}

/// Whether `other` leaves one of its ends along `edge`, rather than just touching it at `param`.
bool RunsAlong(const VekEdge& other, VekOrientation side, const VekEdge& edge, VekCrvParam param) {
  constexpr double kWidestAngle = 0.1;
  return other.GetStartTangent(side).IsParallel(edge.GetTangent(param), kWidestAngle);
}

}  // namespace

std::vector<EdgeMatch> FindEdgeMatches(const VekBody& body, double tolerance) {
  const std::vector<VekEdge*> edges = body.GetFreeEdges();
  // Edges that match have the same point halfway between their ends, whichever way they run.
  std::vector<VekMathBox> centers;
  for (const VekEdge* edge : edges)
    centers.emplace_back().AddInside(edge->GetStartPoint().Midpoint(edge->GetEndPoint()));
  const VekPolyBoxTree tree(centers);

  std::vector<EdgeMatch> matches;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // If both pairs of ends lie within the tolerance, so do the midpoints, so this query loses no
    // match.
    for (const std::size_t j : tree.FindMeeting(centers[i].Inflated(tolerance))) {
      // Each pair is tried once, from its lower index: edges 2 and 5 meet only at i = 2, which
      // makes edge 2 the first.
      if (j <= i || edges[i]->GetFaces(body) == edges[j]->GetFaces(body)) continue;
      if (const auto match = Match(*edges[i], *edges[j], tolerance)) matches.push_back(*match);
    }
  }
  // Gaps that differ by rounding alone must not decide between equal candidates.
  const double small = body.GetFactory().GetTolerance().SmallLength();
  std::ranges::stable_sort(matches, {}, [&](const EdgeMatch& match) { return std::max(match.gap, small); });
  return matches;
}

std::vector<EdgeCuts> FindEdgeCuts(const VekBody& body, double tolerance) {
  const std::vector<VekEdge*> edges = body.GetFreeEdges();
  std::vector<VekMathBox> ends;
  for (const VekEdge* edge : edges) {
    // Edge k fills boxes 2k (start) and 2k + 1 (end); the decoding below relies on this order.
    for (const VekOrientation side : {1, -1}) ends.emplace_back().AddInside(edge->GetStartPoint(side));
  }
  const VekPolyBoxTree tree(ends);

  std::vector<EdgeCuts> all;
  for (VekEdge* edge : edges) {
    const VekDistanceMinPtCrv feet(*edge->GetCurve(), edge->GetLimits());
    // Starting with the edge's own ends prevents cuts there, and adding each foot merges ends that
    // meet at one point into a single cut.
    std::vector<VekMathPoint> taken = {edge->GetStartPoint(), edge->GetEndPoint()};
    EdgeCuts cuts{edge, {}};
    for (const int end : tree.FindMeeting(edge->GetBoundingBox().Inflated(tolerance))) {
      const VekMathPoint& point = ends[end].GetLow();
      if (std::ranges::any_of(taken, [&](const VekMathPoint& cut) { return cut.DistanceTo(point) <= tolerance; })) {
        continue;
      }
      const VekCurveFoot foot = feet.Nearest(point);
      // Box 7, for example, is edge 3 with side -1. A rejected end is not added to the taken
      // points, so another edge ending there can still cut.
      if (foot.distance > tolerance || !RunsAlong(*edges[end / 2], end % 2 ? -1 : 1, *edge, foot.param)) continue;
      taken.push_back(foot.point);
      cuts.params.push_back(foot.param);
    }
    if (!cuts.params.empty()) all.push_back(std::move(cuts));
  }
  return all;
}

}  // namespace vek::modeling
