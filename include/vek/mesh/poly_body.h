#pragma once

#include <vek/mesh/mesh.h>

#include <vector>

/// What a polyhedral body is said to be. These are labels: nothing checks them against the meshes.
struct VekPolyBodyDefaultAttributes {
  int domain_dimension = 2;  ///< 2 for a sheet, 3 for a solid.

  friend bool operator==(const VekPolyBodyDefaultAttributes&, const VekPolyBodyDefaultAttributes&) = default;
};

/// A polyhedral body: faces numbered from 1, each with a mesh of its own. Faces meet where their border vertices have
/// exactly the same position. Any number of threads may read a body.
class VEK_API VekPolyBody final : public VekPolyRefCounted {
 public:
  /// A body without faces.
  static VekRef<VekPolyBody> NewNative();

  /// Adds a face made of a copy of the mesh, and returns its number.
  int MakeFace(const VekIPolyMesh& mesh);
  /// Adds a face that takes the mesh itself, which no other face may hold, and returns its number.
  int AdoptFace(VekRef<VekIPolyMesh> mesh);

  int GetNbFaces() const { return static_cast<int>(faces_.size()); }
  const VekIPolyMesh& GetFaceMesh(int face) const { return *faces_[face - 1]; }
  VekIPolyMesh& EditFaceMesh(int face) { return *faces_[face - 1]; }

  int GetNbTriangles() const;
  /// Empty without any vertex.
  VekMathBox GetBoundingBox() const;

  const VekPolyBodyDefaultAttributes& GetAttributes() const { return attributes_; }
  void Absorb(const VekPolyBodyDefaultAttributes& attributes) { attributes_ = attributes; }
  bool IsSolid() const { return attributes_.domain_dimension == 3; }

 private:
  VekPolyBody() = default;

  std::vector<VekRef<VekIPolyMesh>> faces_;
  VekPolyBodyDefaultAttributes attributes_;
};
