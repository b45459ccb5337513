#pragma once

#include <vek/math/matrix.h>
#include <vek/math/vector2d.h>
#include <vek/modeling/geodesic/geodesic_path.h>
#include <vek/topology/topology.h>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vek::modeling {

/// Whether a shortest path can be pressed against an edge: a free one, or a curved crease such as the rim of a bore.
bool IsGuidingEdge(const VekEdge& edge, const VekBody& shell);

/// A point beside a route, with its place once the triangles along the route are unfolded into a plane.
struct Waypoint {
  VekFace* face = nullptr;
  VekMathPoint point;
  VekMathVector2D flat;
  /// The normal of the triangle here, and the direction in it that is the first axis of the plane.
  VekMathVector normal;
  VekMathVector x_axis;
  /// The guiding edges that the point is on, with its parameter on each.
  std::vector<std::pair<VekEdge*, double>> borders = {};
};

/// A rough way between two points.
struct Route {
  /// The start, the points near the way at which a shortest path could bend, and the end.
  std::vector<Waypoint> waypoints;
  double length = 0;
  /// How much of the length may be missing because the mesh is not on the faces.
  double slack = 0;
  /// The points of the way itself.
  std::vector<Waypoint> track = {};
};

/// Finds routes on a mesh of a body, through the nodes and through some points on each side of the triangles.
class MeshRouter {
 public:
  explicit MeshRouter(const VekBody& shell);

  /// Nothing when the faces do not join the two points. The search is kept for the next call from the same start.
  std::optional<Route> Find(const VekShellPoint& start, const VekShellPoint& end);

 private:
  struct Triangle {
    VekFace* face;
    VekMathVector normal;    ///< Outward.
    std::vector<int> stops;  ///< The three corners first.
  };

  struct Stop {
    VekMathPoint point;
    std::vector<int> triangles = {};
    bool can_bend = false;
    std::vector<std::pair<VekEdge*, double>> borders = {};
  };

  /// How the search came to a stop.
  struct Arrival {
    double length = VekMathInfinite;
    int previous = -1;
    int triangle = -1;
  };

  int FindTriangle(const VekShellPoint& place) const;
  void Search(const VekShellPoint& start);
  Route Unfold(const VekShellPoint& start, const VekShellPoint& end, const Arrival& last) const;

  double sag_;
  std::vector<Stop> stops_;
  std::vector<Triangle> triangles_;
  std::unordered_map<const VekFace*, std::vector<int>> triangles_of_;
  VekShellPoint start_;
  std::vector<Arrival> arrivals_;
};

}  // namespace vek::modeling
