#pragma once

#include <vek/base/status.h>
#include <vek/mesh/mesh.h>

/// Offsets a triangle mesh along its outward normals, keeping its vertex and triangle numbering. Each vertex moves to
/// where the planes of its triangles, each moved by the distance, meet best (least squares), so that a flat face moves
/// by the distance and a cube's corner by √3 times it. Where those planes do not all meet, the move is lengthened until
/// every one of them has moved by the distance, up to three times the distance, as at the tip of a sharp cone. A vertex
/// of no triangle stays. Triangles must turn counter-clockwise seen from outside; a negative distance offsets inwards.
class VEK_API VekPolyBodyOffsetOper {
 public:
  void SetMesh(VekRef<const VekIPolyMesh> mesh) { mesh_ = std::move(mesh); }
  void SetOffsetValue(double distance) { distance_ = distance; }
  /// kVekOk; kVekFail, with no result, without a mesh or for a distance that is not finite.
  VekStatus Run();
  /// The offset mesh; null before a successful run.
  const VekRef<VekIPolyMesh>& GetResult() const { return result_; }

 private:
  VekRef<const VekIPolyMesh> mesh_;
  double distance_ = 0;
  VekRef<VekIPolyMesh> result_;
};
