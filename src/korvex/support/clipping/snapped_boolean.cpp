/*
 * Aligns a triangle with the outlines that cut it before the two go into a polygon Boolean.
 * Outline points near a corner of the triangle first move onto it; then each boundary is led
 * through the points of the other that lie on its edges, so that shared stretches have the same
 * vertices. The corner step has to come first, because the routing recognises a shared corner by
 * exact equality.
 */
#include "support/clipping/snapped_boolean.h"

#include <algorithm>

#include "support/records/tolerances.h"

namespace korvex::support {
namespace {

// The outline led through those of the points that lie on one of its edges; each joins the nearest edge.
Outline RouteThrough(std::span<const VekMathPoint2D> outline, std::span<const VekMathPoint2D> points) {
  struct Stop {
    std::size_t edge;
    Foot foot;
    VekMathPoint2D point;
  };
  std::vector<Stop> stops;
  for (std::size_t edge = 0; edge < outline.size(); ++edge) stops.push_back({edge, {}, outline[edge]});
  for (const VekMathPoint2D& point : points) {
    // An exact vertex of the outline is a stop already.
    if (std::ranges::find(outline, point) != outline.end()) continue;
    std::optional<Stop> nearest;
    for (std::size_t edge = 0; edge < outline.size(); ++edge) {
      const std::optional<Foot> foot = FindFoot(point, outline[edge], outline[(edge + 1) % outline.size()]);
      if (foot && (!nearest || foot->distance < nearest->foot.distance)) nearest = {edge, *foot, point};
    }
    if (nearest) stops.push_back(*nearest);
  }
  // Corners carry fraction 0 and feet a fraction above 0, so each corner leads the points of its
  // own edge. On a first edge from (0, 0) to (10, 0), the point (4, 0) gets fraction 40 / 100 =
  // 0.4 and lands between the two corners.
  std::ranges::stable_sort(stops, {}, [](const Stop& stop) { return std::pair(stop.edge, stop.foot.fraction); });
  Outline routed;
  for (const Stop& stop : stops) routed.push_back(stop.point);
  return routed;
}

void SnapToCorners(const std::array<VekMathPoint2D, 3>& triangle, Outline& outline) {
  for (VekMathPoint2D& point : outline) {
    const auto corner =
        std::ranges::find_if(triangle, [&](const VekMathPoint2D& at) { return IsSamePoint(at, point); });
    if (corner != triangle.end()) point = *corner;
  }
}

}  // namespace

std::optional<Foot> FindFoot(const VekMathPoint2D& point, const VekMathPoint2D& start, const VekMathPoint2D& end) {
  const VekMathVector2D side = end - start;
  const double along = side.Dot(point - start);
  // A segment of no length has along = 0 and leaves here, before the divisions by its length.
  if (along <= 0 || along >= side.SquareNorm()) return std::nullopt;
  const double distance = std::abs(side.Cross(point - start)) / side.Norm();
  if (distance >= kSamePoint) return std::nullopt;
  return Foot{along / side.SquareNorm(), distance};
}

bool IsSamePoint(const VekMathPoint2D& a, const VekMathPoint2D& b) {
  return std::abs(a.x - b.x) < kSamePoint && std::abs(a.y - b.y) < kSamePoint;
}

std::optional<VekPolyPolygon2D> RunSnappedBoolean(const std::array<VekMathPoint2D, 3>& triangle,
                                                  std::vector<Outline> cutter, VekPolyBooleanCode code) {
  VekPolyPolygon2D second;
  std::vector<VekMathPoint2D> cutter_points;
  for (Outline& outline : cutter) {
    SnapToCorners(triangle, outline);
    cutter_points.insert(cutter_points.end(), outline.begin(), outline.end());
    second.AddFace(second.AddLoop(RouteThrough(outline, triangle)));
  }
  const VekPolyPolygon2D first(RouteThrough(triangle, cutter_points));
  return VekPolyPolygonBooleanOper2D(first, second).Run(code);
}

}  // namespace korvex::support
