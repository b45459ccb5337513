#pragma once

#include <vek/base/status.h>
#include <vek/mesh/mesh.h>

/// Offsets a triangle mesh along its outward normals, keeping its vertex and triangle numbering. Each vertex moves to
/// where the planes of its triangles, each moved by the distance, meet best (least squares), so that a flat face moves
/// by the distance and a cube's corner by √3 times it. Where that point misses one of those planes by more than a
/// millionth of the distance, or lies farther than the shortest move that puts the vertex at least the distance beyond
/// every one of them (planes whose normals nearly share a plane meet far off), the vertex takes that shortest move
/// instead, as at the tip of a cone. A vertex of no triangle stays. Triangles must turn counter-clockwise
/// seen from outside; a negative distance offsets inwards.
class VEK_API VekPolyBodyOffsetOper {
 public:
  void SetMesh(VekRef<const VekIPolyMesh> mesh) { mesh_ = std::move(mesh); }
  void SetOffsetValue(double distance) { distance_ = distance; }
  /// kVekOk; kVekFail, with no result, without a mesh, for a distance that is not finite, or where the planes around
  /// a vertex face every way (a fold of the mesh), so that no move clears them all.
  VekStatus Run();
  /// The offset mesh; null before a successful run.
  const VekRef<VekIPolyMesh>& GetResult() const { return result_; }

 private:
  VekRef<const VekIPolyMesh> mesh_;
  double distance_ = 0;
  VekRef<VekIPolyMesh> result_;
};
