/*
 * Triangulates a planar polygon and, as an operation, replaces its loops and faces with the
 * triangles. The stages run in a fixed order: positions become sites, the boundary becomes rings,
 * ears are clipped and edges flipped. All of them work on site numbers, which turn into vertex
 * numbers at the very end, after the area check that still needs sites.
 */
#include <vek/mesh/polygon_triangulation.h>

#include "mesh/triangulation/rings.h"

namespace {

// The share of the area that inverted triangles may have when loops cross by rounding.
constexpr double kToleratedInversion = 1e-4;

bool IsFinite(const VekPolyPolygon2D& polygon) {
  for (int vertex = 1; vertex <= polygon.GetNbVertices(); ++vertex) {
    if (!polygon.GetVertexPosition(vertex).IsFinite()) return false;
  }
  return true;
}

bool IsMostlyUpright(const std::vector<VekPolyTriangle>& triangles, const vek::mesh::Sites& sites) {
  double upright = 0;
  double inverted = 0;
  for (const VekPolyTriangle& triangle : triangles) {
    const bool is_upright = sites.Turn(triangle[0], triangle[1], triangle[2]) > 0;
    (is_upright ? upright : inverted) += std::abs(sites.SignedArea(triangle));
  }
  // No triangles at all gives 0 <= 0 and passes; an upright area of 10000 tolerates an inverted
  // area of about 1.
  return inverted <= kToleratedInversion * upright;
}

}  // namespace

std::optional<std::vector<VekPolyTriangle>> VekPolyTriangulator2D::Triangulate(const VekPolyPolygon2D& polygon) {
  // A NaN coordinate would leave the sorting of sites without a valid order.
  if (!IsFinite(polygon)) return std::nullopt;
  const vek::mesh::Sites sites(polygon);
  std::vector<VekPolyTriangle> triangles = ClipEars(BuildRings(polygon, sites), sites);
  FlipToDelaunay(triangles, sites);
  if (!IsMostlyUpright(triangles, sites)) return std::nullopt;
  for (VekPolyTriangle& triangle : triangles) {
    for (int& corner : triangle) corner = sites.VertexOf(corner);
  }
  return triangles;
}

VekStatus VekPolyTriangulateOper2D::Run(VekPolyPolygon2D& polygon) {
  // Runs before the polygon is touched, so a failure leaves it as it was.
  const auto triangles = VekPolyTriangulator2D::Triangulate(polygon);
  if (!triangles) return kVekFail;
  polygon.RemoveAllButVertices();
  polygon.SetOrientation(VekPolyPolygon2D::Orientation::kCounterClockwise);
  for (const auto& [a, b, c] : *triangles) {
    const int loop = polygon.AddLoop(polygon.AddBar(a, b));
    polygon.GrowLoop(loop, polygon.AddBar(b, c));
    polygon.GrowLoop(loop, polygon.AddBar(c, a));
    polygon.AddFace(loop);
  }
  return kVekOk;
}
