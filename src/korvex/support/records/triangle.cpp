/*
 * Measures single mesh triangles and compares pairs of them as seen from above. ShadowOf turns the
 * XY outline counter-clockwise; the separation test and the clipping rely on this, as both take
 * the left of an edge as its inner side. TrianglesOverlap only answers whether two shadows
 * overlap, while CommonShadow cuts out the polygon that they share.
 */
#include "support/records/triangle.h"

#include <algorithm>

#include "support/records/tolerances.h"

namespace korvex::support {
namespace {

using Shadow = std::array<VekMathPoint2D, 3>;

// Bounds a cross product, so it is an area.
constexpr double kEdgeLineTolerance = 1e-3;
// A point this near a line is on it, and the line makes no cut there.
constexpr double kOnLine = 1e-9;

// Whether an edge of `shadow` has all of `other` on its outer side, or no more than `depth` across.
bool HasSeparatingEdge(const Shadow& shadow, const Shadow& other, double depth) {
  for (int k = 0; k < 3; ++k) {
    const VekMathVector2D side = shadow[(k + 1) % 3] - shadow[k];
    // Each cross product is the distance from the edge times its length, so comparing squares
    // saves a root. With length 2 and depth 1e-5, a reach of 1e-5 is a distance of 5e-6 and
    // separates. The sign is tested on its own because squaring loses it.
    const double reach = std::max(
        {side.Cross(other[0] - shadow[k]), side.Cross(other[1] - shadow[k]), side.Cross(other[2] - shadow[k])});
    if (reach <= 0 || reach * reach <= depth * depth * side.SquareNorm()) return true;
  }
  return false;
}

// If a line separates two triangles, one can be found along an edge of either, so the edges of
// both are tried.
bool AreSeparated(const Shadow& a, const Shadow& b, double depth) {
  return HasSeparatingEdge(a, b, depth) || HasSeparatingEdge(b, a, depth);
}

// Clips a convex polygon by one line, which a positive margin moves outwards. The two polygons
// must be different objects, since kept is cleared before polygon is read.
void KeepLeftOf(const VekMathPoint2D& start, const VekMathPoint2D& end, double margin, const ShadowPolygon& polygon,
                ShadowPolygon& kept) {
  const VekMathVector2D direction = (end - start).Normalized();
  kept.clear();
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const VekMathPoint2D& next = polygon[(i + 1) % polygon.size()];
    const double from = direction.Cross(polygon[i] - start) + margin;
    const double to = direction.Cross(next - start) + margin;
    if (from >= -kOnLine) kept.push_back(polygon[i]);
    if (std::min(from, to) < -kOnLine && std::max(from, to) > kOnLine) {
      // With from at 3 and to at -1, the cut lies 0.75 of the way to the next corner.
      kept.push_back(polygon[i].Lerp(next, from / (from - to)));
    }
  }
}

}  // namespace

std::array<VekAdMfgSupportEdge, 3> VekAdMfgSupportTriangle::GetEdges() const {
  const auto [a, b, c] = GetVertices();
  // Edge k starts at corner k, the same numbering as half-edge 3t + k in HalfEdges.
  return {{{a, b}, {b, c}, {c, a}}};
}

VekMathVector VekAdMfgSupportTriangle::GetNormal() const {
  const auto [a, b, c] = GetPositions();
  return VekPolyComputeTriangleNormal(a, b, c);
}

Shadow VekAdMfgSupportTriangle::GetShadow() const { return ShadowOf(GetPositions()); }

VekMathBox2D VekAdMfgSupportTriangle::GetBoxXY() const {
  VekMathBox2D box;
  for (const VekMathPoint& corner : GetPositions()) box.AddInside(XY(corner));
  return box;
}

double VekAdMfgSupportTriangle::GetLowestZ() const {
  const auto [a, b, c] = GetPositions();
  return std::min({a.z, b.z, c.z});
}

double VekAdMfgSupportTriangle::GetArea() const {
  const auto [a, b, c] = GetPositions();
  return (b - a).Cross(c - a).Norm() / 2;
}

double VekAdMfgSupportTriangle::GetProjectedArea() const { return std::abs(SignedAreaXY(GetPositions())); }

int VekAdMfgSupportTriangle::GetNeighbour(const VekAdMfgSupportEdge& edge) const {
  const std::vector<int> around = mesh_->GetTrianglesAround(edge.start, edge.end);
  // Triangles count from 1, so 0 can mean no neighbour. For triangle 7 and a list of 7 and 12 the
  // result is 12.
  return around.size() < 2 ? 0 : around[around[0] == index_ ? 1 : 0];
}

Triangles ListTriangles(VekIPolyMesh& mesh) {
  Triangles triangles;
  triangles.reserve(mesh.GetNbTriangles());
  for (int index = 1; index <= mesh.GetNbTriangles(); ++index) triangles.emplace_back(index, mesh);
  return triangles;
}

double SignedAreaXY(const std::array<VekMathPoint, 3>& corners) {
  return (XY(corners[1]) - XY(corners[0])).Cross(XY(corners[2]) - XY(corners[0])) / 2;
}

Shadow ShadowOf(const std::array<VekMathPoint, 3>& corners) {
  // A clockwise triangle comes out as corners 0, 2, 1.
  const int second = SignedAreaXY(corners) < 0 ? 2 : 1;
  return {XY(corners[0]), XY(corners[second]), XY(corners[3 - second])};
}

Location LocatePointInTriangleXY(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle) {
  if (!triangle.GetBoxXY().IsContaining(point)) return Location::kOutside;
  const Shadow shadow = triangle.GetShadow();
  bool is_inside = true;
  for (int k = 0; k < 3; ++k) {
    const double side = (shadow[(k + 1) % 3] - shadow[k]).Cross(point - shadow[k]);
    // On an edge of length 10 this limit is a distance of 1e-4. The line runs on past the ends of
    // the edge, so a point outside the triangle can get this result too.
    if (std::abs(side) < kEdgeLineTolerance) return Location::kOnEdgeLine;
    is_inside = is_inside && side > 0;
  }
  return is_inside ? Location::kInside : Location::kOutside;
}

double TriangleHeightAt(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle) {
  const auto [a, b, c] = triangle.GetPositions();
  const VekMathVector normal = (b - a).Cross(c - a);
  // A vertical triangle has no single height over a point, and the division below would fail, so
  // the first corner decides.
  if (normal.z == 0) return a.z;
  const double height = ((a.y - point.y) * normal.y + (a.x - point.x) * normal.x) / normal.z + a.z;
  // Beyond the triangle its plane goes on rising: a value of 2 over corners between 0 and 1 is
  // held to 1.
  return std::clamp(height, std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}));
}

bool TrianglesOverlap(const Shadow& a, const Shadow& b) { return !AreSeparated(a, b, kSamePoint); }

ShadowPolygon CommonShadow(const VekAdMfgSupportTriangle& a, const VekAdMfgSupportTriangle& b, double margin) {
  return CommonShadow(a.GetShadow(), b.GetShadow(), margin);
}

ShadowPolygon CommonShadow(const Shadow& cut, const Shadow& window, double margin) {
  // With a margin, shadows that lie apart can still have a result, so this shortcut is for margin
  // 0 only.
  if (margin == 0 && AreSeparated(cut, window, kOnLine)) return {};
  std::array<ShadowPolygon, 2> buffers{ShadowPolygon(cut), ShadowPolygon()};
  std::size_t current = 0;
  for (int k = 0; k < 3 && !buffers[current].empty(); ++k) {
    // The buffers swap roles after each edge, so the result of one cut is the input of the next.
    KeepLeftOf(window[k], window[(k + 1) % 3], margin, buffers[current], buffers[1 - current]);
    current = 1 - current;
  }
  if (buffers[current].size() < 3) return {};
  return buffers[current];
}

// The mean of the corners, which need not be the centre of the area. Needs at least one corner, as
// it divides by their number.
VekMathPoint2D MiddleOf(std::span<const VekMathPoint2D> corners) {
  VekMathVector2D sum;
  for (const VekMathPoint2D& corner : corners) sum += corner.AsVector();
  return VekMathPoint2D(sum / static_cast<double>(corners.size()));
}

}  // namespace korvex::support
