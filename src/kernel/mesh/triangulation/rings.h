#pragma once

#include <vek/math/exact_arithmetic.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/polygon2d.h>

#include <vector>

namespace vek::mesh {

/// The distinct positions on a polygon's boundary, numbered from 0 by x and then by y. Whatever lies on a segment or in
/// a triangle is therefore numbered between its ends.
class Sites {
 public:
  explicit Sites(const VekPolyPolygon2D& polygon);

  int Count() const { return static_cast<int>(points_.size()); }
  const VekMathPoint2D& operator[](int site) const { return points_[site]; }
  int SiteOf(int vertex) const { return sites_[vertex]; }
  int VertexOf(int site) const { return vertices_[site]; }

  /// +1 for a left turn, -1 for a right turn, 0 for none; exact.
  int Turn(int a, int b, int c) const {
    return VekPolyExactArithmetic::Orientation2D(points_[a], points_[b], points_[c]);
  }
  double SignedArea(const VekPolyTriangle& t) const {
    return (points_[t[1]] - points_[t[0]]).Cross(points_[t[2]] - points_[t[0]]) / 2;
  }
  /// Whether `site` lies strictly between the ends of a segment.
  bool IsOnSegment(int site, int a, int b) const;

 private:
  std::vector<VekMathPoint2D> points_;
  std::vector<int> vertices_;
  std::vector<int> sites_;
};

/// A corner of a ring, which has the region on its left. The corners at one site have disjoint sectors.
struct Corner {
  int site = 0;
  int previous = -1;
  int next = -1;
};

/// The boundary as rings without holes: each hole is joined to what surrounds it by a bridge that is run both ways.
std::vector<Corner> BuildRings(const VekPolyPolygon2D& polygon, const Sites& sites);

/// Cuts every ring into triangles of sites.
std::vector<VekPolyTriangle> ClipEars(std::vector<Corner> corners, const Sites& sites);

/// Flips inner edges until no triangle's circle holds the far corner of a neighbour.
void FlipToDelaunay(std::vector<VekPolyTriangle>& triangles, const Sites& sites);

}  // namespace vek::mesh
