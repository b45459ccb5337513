/*
 * Finds an approximate shortest way over a body with Dijkstra's algorithm on a triangle mesh, and
 * lays the crossed triangles flat as a starting guess for a geodesic. The constructor builds the
 * graph once: mesh nodes and extra points on triangle sides are stops, joined when they share a
 * triangle. Find searches from the start, keeps the arrivals for later ends, and hands the
 * cheapest to Unfold, which follows them back to the start. Triangles, stops and arrivals refer to
 * each other by index, so their order must not change.
 */
#include "modeling/geodesic/mesh_router.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/tools/sharpness.h>

#include <algorithm>
#include <map>
#include <queue>

#include "occt/meshing/body_mesh.h"

namespace vek::modeling {
namespace {

double DistanceToSegment(const VekMathPoint& point, const VekMathPoint& a, const VekMathPoint& b) {
  return point.DistanceTo(a.Lerp(b, std::clamp((point - a).Dot(b - a) / (b - a).SquareNorm(), 0.0, 1.0)));
}

double DistanceToTriangle(const VekMathPoint& point, const std::array<VekMathPoint, 3>& corners) {
  // The normal follows the order of the corners, so the inner side of each edge is the positive
  // one whichever way the triangle is wound.
  const VekMathVector normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]).Normalized();
  bool is_above = true;
  double to_sides = VekMathInfinite;
  for (int i = 0; i < 3; ++i) {
    const VekMathPoint &a = corners[i], &b = corners[(i + 1) % 3];
    is_above &= (b - a).Cross(point - a).Dot(normal) >= 0;
    to_sides = std::min(to_sides, DistanceToSegment(point, a, b));
  }
  return is_above ? std::abs((point - corners[0]).Dot(normal)) : to_sides;
}

/// For a side of that length relative to the body. A route zigzags by about the spacing.
int CountPointsOnSide(double length) { return std::clamp(static_cast<int>(150 * length), 3, 16); }

/// Another point of the same triangle.
Waypoint MovedTo(Waypoint waypoint, const VekMathPoint& point) {
  const VekMathVector move = point - waypoint.point;
  waypoint.flat += {move.Dot(waypoint.x_axis), move.Dot(waypoint.normal.Cross(waypoint.x_axis))};
  waypoint.point = point;
  return waypoint;
}

}  // namespace

bool IsGuidingEdge(const VekEdge& edge, const VekBody& shell) {
  const std::vector<VekFace*> faces = edge.GetFaces(shell);
  // An edge with one face is not always free: where that face meets itself, as at a seam, IsFree
  // is false and the edge does not guide.
  if (faces.size() < 2) return edge.IsFree(shell);
  const double smooth = shell.GetFactory().GetTolerance().AngularResolution();
  return !edge.GetCurve()->AsLine() && VekGetCreaseAngle(edge, *faces[0], *faces[1]) > smooth;
}

MeshRouter::MeshRouter(const VekBody& shell) {
  const double size = shell.GetBoundingBox().Diagonal();
  sag_ = size / 1000;
  const occt::BodyMesh mesh = occt::MeshBody(shell, {.sag = sag_, .step = size / 8, .angle = VekPI / 12});
  // The nodes go in first, so a node of the mesh and its stop have the same index; the code below
  // relies on this.
  for (const VekMathPoint& node : mesh.nodes) stops_.push_back({node});

  for (VekEdge* edge : shell.GetEdges()) {
    const occt::BodyMesh::Polyline* polyline = mesh.polylines.Find(edge);
    if (!polyline || polyline->empty()) continue;
    // The ends of an edge can bend a path even when the edge itself does not guide one, so this
    // comes before the test.
    stops_[polyline->begin()->second].can_bend = stops_[polyline->rbegin()->second].can_bend = true;
    if (!IsGuidingEdge(*edge, shell)) continue;
    for (const auto& [param, node] : *polyline) {
      stops_[node].can_bend = true;
      stops_[node].borders.emplace_back(edge, param);
    }
  }

  std::map<std::pair<int, int>, int> first_on_side;
  for (const occt::BodyMesh::Triangle& source : mesh.triangles) {
    const std::array corners = {source.corners[0].node, source.corners[1].node, source.corners[2].node};
    const auto side = [&](int i) { return mesh.nodes[corners[i]] - mesh.nodes[corners[0]]; };
    Triangle triangle{const_cast<VekFace*>(source.face),
                      side(1).Cross(side(2)).Normalized() * source.face->GetOrientationIn(shell),
                      {corners.begin(), corners.end()}};
    for (int i = 0; i < 3; ++i) {
      // The smaller index comes first, so both triangles at a side find the same entry and share
      // its points. Without that, a way could pass from one to the other only at a corner.
      const std::pair<int, int> ends = std::minmax(corners[i], corners[(i + 1) % 3]);
      const auto [first, is_new] = first_on_side.try_emplace(ends, std::ssize(stops_));
      const int count = CountPointsOnSide(mesh.nodes[ends.first].DistanceTo(mesh.nodes[ends.second]) / size);
      for (int k = 0; k < count; ++k) {
        // With a count of 3 the points lie at 1/4, 1/2 and 3/4, so none repeats a node.
        if (is_new) stops_.push_back({mesh.nodes[ends.first].Lerp(mesh.nodes[ends.second], (k + 1.0) / (count + 1))});
        triangle.stops.push_back(first->second + k);
      }
    }
    const int index = static_cast<int>(triangles_.size());
    for (const int stop : triangle.stops) stops_[stop].triangles.push_back(index);
    triangles_of_[triangle.face].push_back(index);
    triangles_.push_back(std::move(triangle));
  }
}

int MeshRouter::FindTriangle(const VekShellPoint& place) const {
  const auto found = triangles_of_.find(place.face);
  if (found == triangles_of_.end()) return -1;
  int best = -1;
  double least = VekMathInfinite;
  for (const int index : found->second) {
    const std::vector<int>& corners = triangles_[index].stops;
    const double distance =
        DistanceToTriangle(place.point, {stops_[corners[0]].point, stops_[corners[1]].point, stops_[corners[2]].point});
    if (distance < least) std::tie(least, best) = std::pair{distance, index};
  }
  return best;
}

void MeshRouter::Search(const VekShellPoint& start) {
  start_ = start;
  arrivals_.assign(stops_.size(), {});
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const auto spread = [&](const VekMathPoint& point, double length, int previous, int triangle) {
    for (const int stop : triangles_[triangle].stops) {
      const double total = length + point.DistanceTo(stops_[stop].point);
      if (total >= arrivals_[stop].length) continue;
      arrivals_[stop] = {total, previous, triangle};
      open.emplace(total, stop);
    }
  };
  // The start is no stop itself, so its arrivals carry -1 as previous; Find and Unfold recognise
  // the beginning of the way by it.
  if (const int first = FindTriangle(start); first >= 0) spread(start.point, 0, -1, first);
  while (!open.empty()) {
    const auto [length, stop] = open.top();
    open.pop();
    // Entries are not removed when a shorter way turns up, so an outdated one is skipped here.
    if (length > arrivals_[stop].length) continue;
    for (const int triangle : stops_[stop].triangles) {
      // The stops of that triangle were already reached straight from the point before, and a
      // detour through this stop cannot be shorter.
      if (triangle != arrivals_[stop].triangle) spread(stops_[stop].point, length, stop, triangle);
    }
  }
}

std::optional<Route> MeshRouter::Find(const VekShellPoint& start, const VekShellPoint& end) {
  if (start.face != start_.face || start.point != start_.point) Search(start);
  const int triangle = FindTriangle(end);
  if (triangle < 0) return std::nullopt;
  Arrival last;
  for (const int stop : triangles_[triangle].stops) {
    const double length = arrivals_[stop].length + stops_[stop].point.DistanceTo(end.point);
    if (length < last.length) last = {length, stop, triangle};
    // This stop was reached straight from the start inside the end's triangle, so both points
    // belong to it and the way is a single straight line.
    if (arrivals_[stop].previous < 0 && arrivals_[stop].triangle == triangle) {
      return Unfold(start, end, {start.point.DistanceTo(end.point), -1, triangle});
    }
  }
  // If no stop was reached, the lengths stay infinite, none is less than the initial one, and the
  // triangle stays -1.
  return last.triangle < 0 ? std::nullopt : std::optional(Unfold(start, end, last));
}

Route MeshRouter::Unfold(const VekShellPoint& start, const VekShellPoint& end, const Arrival& last) const {
  struct Stride {
    const Triangle* triangle;
    VekMathPoint end;
  };
  // Each stride holds a triangle and the point where the way leaves it. For a way from the start
  // through a and b, the list is filled with end, b, a and then reversed.
  std::vector<Stride> strides = {{&triangles_[last.triangle], end.point}};
  for (int stop = last.previous; stop >= 0; stop = arrivals_[stop].previous) {
    strides.push_back({&triangles_[arrivals_[stop].triangle], stops_[stop].point});
  }
  std::ranges::reverse(strides);

  const VekMathVector first_normal = strides.front().triangle->normal;
  Waypoint here{start.face, start.point, {}, first_normal, first_normal.Orthogonal()};
  Route route{{here}, last.length, 4 * sag_};
  // A corner keeps the place that it has in the last of its triangles, which is the one that a path leaves it by.
  VekOrderedMap<int, Waypoint> corners;
  for (const Stride& stride : strides) {
    // Turning the axis with the normal rolls the next triangle into the plane of the earlier ones,
    // so flat positions stay comparable along the whole way. It must happen before MovedTo, which
    // measures along these axes.
    here.x_axis = VekMath3x3Matrix::Rotation(here.normal, stride.triangle->normal) * here.x_axis;
    here.normal = stride.triangle->normal;
    here.face = stride.triangle->face;
    for (const int corner : std::span(stride.triangle->stops).first(3)) {
      if (!stops_[corner].can_bend) continue;
      corners[corner] = MovedTo(here, stops_[corner].point);
      corners[corner].borders = stops_[corner].borders;
    }
    here = MovedTo(here, stride.end);
    route.track.push_back(here);
  }
  for (const auto& [corner, waypoint] : corners) route.waypoints.push_back(waypoint);
  route.waypoints.push_back(here);
  return route;
}

}  // namespace vek::modeling
