#pragma once

#include <vek/math/box2d.h>
#include <vek/mesh/mesh.h>

#include <array>
#include <span>
#include <vector>

namespace korvex::support {

inline VekMathPoint2D XY(const VekMathPoint& point) { return {point.x, point.y}; }

/// Which way triangles turn seen from above: up-facing ones counter-clockwise, overhanging ones clockwise.
enum class Facing { kUp = 1, kDown = -1 };

/// A directed edge, by the vertex indices of a mesh.
struct VekAdMfgSupportEdge {
  int start = 0;
  int end = 0;

  friend auto operator<=>(const VekAdMfgSupportEdge&, const VekAdMfgSupportEdge&) = default;
};

/// A triangle of a mesh that outlives it.
class VekAdMfgSupportTriangle {
 public:
  VekAdMfgSupportTriangle(int index, VekIPolyMesh& mesh) : mesh_(&mesh), index_(index) {}

  VekIPolyMesh& GetMesh() const { return *mesh_; }
  int GetIndex() const { return index_; }
  VekPolyTriangle GetVertices() const { return mesh_->GetTriangleVertices(index_); }
  std::array<VekAdMfgSupportEdge, 3> GetEdges() const;
  std::array<VekMathPoint, 3> GetPositions() const { return mesh_->GetTrianglePositions(index_); }
  /// Null for a flat triangle.
  VekMathVector GetNormal() const;

  /// The corners in XY, counter-clockwise whichever way the triangle faces.
  std::array<VekMathPoint2D, 3> GetShadow() const;
  VekMathBox2D GetBoxXY() const;
  double GetLowestZ() const;
  double GetArea() const;
  double GetProjectedArea() const;
  /// The mesh's triangle across an edge, or 0.
  int GetNeighbour(const VekAdMfgSupportEdge& edge) const;

 private:
  VekIPolyMesh* mesh_;
  int index_;
};

using Triangles = std::vector<VekAdMfgSupportTriangle>;
using TriangleSpan = std::span<const VekAdMfgSupportTriangle>;

/// Every triangle of a mesh, in order.
Triangles ListTriangles(VekIPolyMesh& mesh);

/// Positive when the three points turn counter-clockwise in XY.
double SignedAreaXY(const std::array<VekMathPoint, 3>& corners);

/// The three points in XY, counter-clockwise.
std::array<VekMathPoint2D, 3> ShadowOf(const std::array<VekMathPoint, 3>& corners);

enum class Location { kOutside = 0, kInside = 1, kOnEdgeLine = 2 };

Location LocatePointInTriangleXY(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle);

/// The height of the triangle's plane. It is kept within the heights of the corners, since the plane of a sliver is
/// poorly defined.
double TriangleHeightAt(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& triangle);

/// Whether the shadows of two triangles reach into each other by more than the distance at which points are one.
bool TrianglesOverlap(const std::array<VekMathPoint2D, 3>& a, const std::array<VekMathPoint2D, 3>& b);

/// The corners of a triangle's shadow cut by the three sides of another, held in place: it is asked for every pair of
/// triangles whose shadows meet. Each cut at most doubles the corners, so they always fit.
class ShadowPolygon {
 public:
  static constexpr std::size_t kCapacity = 3 * 2 * 2 * 2;

  ShadowPolygon() = default;
  explicit ShadowPolygon(const std::array<VekMathPoint2D, 3>& triangle)
      : corners_{triangle[0], triangle[1], triangle[2]}, size_(3) {}

  void push_back(const VekMathPoint2D& corner) { corners_.at(size_++) = corner; }
  void clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const VekMathPoint2D& operator[](std::size_t i) const { return corners_[i]; }
  const VekMathPoint2D* data() const { return corners_.data(); }
  const VekMathPoint2D* begin() const { return corners_.data(); }
  const VekMathPoint2D* end() const { return corners_.data() + size_; }

 private:
  std::array<VekMathPoint2D, kCapacity> corners_{};
  std::size_t size_ = 0;
};

/// The convex polygon, counter-clockwise, that the shadows of two triangles have in common; empty when they only touch.
/// The edges of the second are first moved outward by the margin.
ShadowPolygon CommonShadow(const VekAdMfgSupportTriangle& a, const VekAdMfgSupportTriangle& b, double margin = 0);
/// The same, for shadows already at hand.
ShadowPolygon CommonShadow(const std::array<VekMathPoint2D, 3>& cut, const std::array<VekMathPoint2D, 3>& window,
                           double margin = 0);

/// The mean of the corners, which lies inside a convex polygon.
VekMathPoint2D MiddleOf(std::span<const VekMathPoint2D> corners);

}  // namespace korvex::support
