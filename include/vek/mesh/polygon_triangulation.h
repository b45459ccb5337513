#pragma once

#include <vek/base/status.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/polygon2d.h>

#include <optional>
#include <vector>

// Triangulations add no point and use every point of the boundary. Loops may touch each other and themselves; vertices
// at one position are then one, the first. Among the possible triangles, those of Delaunay are chosen, which avoids
// slivers. They fail on a coordinate that is not finite, and on loops that cross by more than rounding explains.

class VEK_API VekPolyTriangulator2D {
 public:
  /// Counter-clockwise triangles of the polygon's vertex indices, or nothing.
  static std::optional<std::vector<VekPolyTriangle>> Triangulate(const VekPolyPolygon2D& polygon);
};

class VEK_API VekPolyTriangulateOper2D {
 public:
  /// Replaces the faces by counter-clockwise triangles, one a face; on kVekFail the polygon is unchanged.
  static VekStatus Run(VekPolyPolygon2D& polygon);
};
