#pragma once

#include <vek/math/interval.h>
#include <vek/mesh/polygon2d.h>

#include "support/records/triangle.h"

namespace korvex::support {

/// A closed boundary, as the start vertex of each of its edges.
using Loop = std::vector<int>;

/// The boundary of some triangles of one mesh, in their direction. Where it touches itself, a loop stays with its fan
/// of triangles and so passes the vertex twice.
std::vector<Loop> ChainEdgesIntoLoops(TriangleSpan triangles);

/// Connected triangles that face one way, with their boundary. The bounds and the loops follow every change.
class VekAdMfgSupportRegion {
 public:
  /// Needs at least one triangle.
  VekAdMfgSupportRegion(Triangles triangles, Facing facing);

  VekIPolyMesh& GetMesh() const { return *mesh_; }
  Facing GetFacing() const { return facing_; }
  const Triangles& GetTriangles() const { return triangles_; }
  int GetNbTriangles() const { return static_cast<int>(triangles_.size()); }

  void AddTriangles(TriangleSpan triangles);
  /// False when the region does not hold the triangle, or nothing else.
  bool RemoveTriangle(int index);

  /// The outer loop, then the holes.
  const std::vector<Loop>& GetLoops() const { return loops_; }
  std::span<const Loop> GetHoles() const { return std::span(loops_).subspan(loops_.empty() ? 0 : 1); }
  int GetNbBoundaryEdges() const;
  std::vector<VekMathPoint2D> GetPointsXY(const Loop& loop) const;
  VekMathBox GetBox(const Loop& loop) const;

  const VekMathBox& GetBox() const { return box_; }
  VekMathBox2D GetBoxXY() const { return {XY(box_.GetLow()), XY(box_.GetHigh())}; }
  VekMathInterval GetHeightRange() const { return {box_.GetLow().z, box_.GetHigh().z}; }
  double GetArea() const;
  double GetProjectedArea() const;
  /// The shorter side of the smallest rectangle round the outer loop in XY.
  double GetMinimumWidth() const;

  /// A manifold mesh of the region alone: a vertex where the boundary pinches is there once for each side.
  VekRef<VekIPolyMesh> CreateMesh(bool reverse) const;

 private:
  void UpdateBounds();
  void SetRegionLoops();

  Triangles triangles_;
  VekRef<VekIPolyMesh> mesh_;
  Facing facing_;
  std::vector<Loop> loops_;
  VekMathBox box_;
};

using Regions = std::vector<VekAdMfgSupportRegion>;

/// The shadow of a region, whichever way it faces: one face a loop, the outer one counter-clockwise.
VekPolyPolygon2D BuildRegionPolygon(const VekAdMfgSupportRegion& region);

/// Whether the boxes of two regions have more than a line in common in XY.
bool BoxesOverlap(const VekAdMfgSupportRegion& a, const VekAdMfgSupportRegion& b);

/// The first of those with the most triangles. The list must not be empty.
Regions::iterator FindLargest(Regions& regions);

/// What is too small to be supported, or to carry a support.
struct SizeFilter {
  enum class Measure { kProjectedArea, kSurfaceArea };

  double minimum_area = 0;
  double minimum_width = 0;

  void DropSmall(Regions& regions, Measure measure) const;
};

}  // namespace korvex::support
