/*
 * Answers shortest path queries on one body: a rough route is found on a mesh and then pulled into
 * a geodesic. Each query puts both points on the faces, asks the router for a route, adds the
 * guiding edges at its two ends, and lets PullTaut do the rest. The body is meshed once, when the
 * object is made.
 */
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/geodesic/shortest_path.h>

#include "modeling/geodesic/taut_path.h"

using namespace vek::modeling;

class VekShortestPaths::Engine {
 public:
  explicit Engine(const VekBody& shell) : atlas_(shell), router_(shell) {}

  VekGeodesicPath Find(const VekMathPoint& start_point, const VekMathPoint& end_point) {
    const auto [start, start_cell] = Locate(start_point);
    const auto [end, end_cell] = Locate(end_point);
    // Points this close get a single node of length 0, since no useful direction can be taken
    // between them.
    if (start.point.DistanceTo(end.point) <= atlas_.GetTolerance().Resolution()) {
      return {{{start.face, {{0, start.uv, {}, {}, start.point, {}}}}}};
    }
    std::optional<Route> route = router_.Find(start, end);
    if (!route) VekThrow<VekTopOpIntError>("TopOpIntNoGeodesic", "the faces do not join the two points");
    // The router leaves the borders of both ends empty, and without them PullTaut could not run
    // along an edge from or to an end.
    NoteBorders(route->waypoints.front(), *start_cell);
    NoteBorders(route->waypoints.back(), *end_cell);
    std::optional<VekGeodesicPath> path = PullTaut(atlas_, *route);
    if (!path) VekThrow<VekTopOpIntError>("TopOpIntNoGeodesic", "no geodesic between the two points was found");
    return std::move(*path);
  }

 private:
  std::pair<VekShellPoint, VekCell*> Locate(const VekMathPoint& point) {
    const auto found = atlas_.Locate(point);
    if (!found) VekThrow<VekTopOpInError>("TopOpInNotLyingOn", "an end of the geodesic is not on the shell");
    return *found;
  }

  void NoteBorders(Waypoint& waypoint, VekCell& support) const {
    std::vector<VekEdge*> edges;
    if (auto* edge = support.As<VekEdge>()) edges = {edge};
    if (const auto* vertex = support.As<VekVertex>()) edges = vertex->GetEdges(atlas_.GetShell());
    for (VekEdge* edge : edges) {
      if (!IsGuidingEdge(*edge, atlas_.GetShell())) continue;
      waypoint.borders.emplace_back(edge,
                                    VekCreateDistanceMin(waypoint.point, *edge->GetCurve(), edge->GetLimits()).param);
    }
  }

  ShellAtlas atlas_;
  MeshRouter router_;
};

VekShortestPaths::VekShortestPaths(const VekBody& shell) : engine_(std::make_unique<Engine>(shell)) {}

// Defined here because the unique_ptr needs the complete Engine to delete it.
VekShortestPaths::~VekShortestPaths() = default;

VekGeodesicPath VekShortestPaths::Find(const VekMathPoint& start, const VekMathPoint& end) {
  return engine_->Find(start, end);
}
