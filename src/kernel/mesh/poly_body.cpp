/*
 * Holds a body as a list of face meshes, numbered from 1 in the order they came. MakeFace stores a
 * copy of the caller's mesh, while AdoptFace shares the mesh it is given.
 */
#include <vek/mesh/conversion.h>
#include <vek/mesh/poly_body.h>

VekRef<VekPolyBody> VekPolyBody::NewNative() { return new VekPolyBody; }

int VekPolyBody::MakeFace(const VekIPolyMesh& mesh) {
  VekRef<VekIPolyMesh> copy = VekPolyMeshImpl::New();
  VekPolyMeshCopier::Copy(mesh, *copy);
  return AdoptFace(std::move(copy));
}

int VekPolyBody::AdoptFace(VekRef<VekIPolyMesh> mesh) {
  // A null mesh becomes an empty face, so the loops below can follow the reference without a test.
  faces_.push_back(mesh ? std::move(mesh) : VekPolyMeshImpl::New());
  return GetNbFaces();
}

int VekPolyBody::GetNbTriangles() const {
  int count = 0;
  for (const VekRef<VekIPolyMesh>& face : faces_) count += face->GetNbTriangles();
  return count;
}

VekMathBox VekPolyBody::GetBoundingBox() const {
  VekMathBox box;
  for (const VekRef<VekIPolyMesh>& face : faces_) box.AddInside(face->GetBoundingBox());
  return box;
}
