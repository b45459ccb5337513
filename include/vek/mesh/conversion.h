#pragma once

#include <vek/math/transformation.h>
#include <vek/mesh/poly_body.h>

// Copies, conversions and motions of meshes and polyhedral bodies. Under a mirroring transformation they all reverse
// the triangles, so that what faced outward still does.

class VEK_API VekPolyMeshCopier {
 public:
  /// Appends the vertices and triangles of `source` to `target`, in their order and without welding.
  static void Copy(const VekIPolyMesh& source, VekIPolyMesh& target, const VekMathTransformation& motion = {});
};

class VEK_API VekPolyBodyCopier {
 public:
  /// A copy that shares nothing with the body.
  static VekRef<VekPolyBody> DoCopy(const VekPolyBody& body, const VekMathTransformation& motion = {});
};

class VEK_API VekPolyBodyFromMeshBuilder {
 public:
  /// A body whose one face is a copy of the mesh; null when the mesh has no triangle.
  static VekRef<VekPolyBody> Run(const VekIPolyMesh& mesh);
};

class VEK_API VekPolyBodyToPolyMeshConverter {
 public:
  /// Appends all faces to `target`, in order. A vertex on the border of a face is shared with the earlier faces that
  /// have a border vertex at the same position, so a body of one face gives its mesh back unchanged.
  static void Run(const VekPolyBody& body, VekIPolyMesh& target, const VekMathTransformation& motion = {});
  /// The same into a new mesh.
  static VekRef<VekIPolyMesh> Run(const VekPolyBody& body);
};

/// Moves in place.
class VEK_API VekPolyBodyTransformOper {
 public:
  static void Transform(VekIPolyMesh& mesh, const VekMathTransformation& motion);
  static void Transform(VekPolyBody& body, const VekMathTransformation& motion);
};
