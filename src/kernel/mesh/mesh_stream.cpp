/*
 * Writes meshes and bodies to a stream and reads them back. A mesh is its vertex count, flat
 * coordinates, triangle count and flat corner numbers; a body is its dimension, its face count and
 * then its face meshes in order. The readers ask for the same fields in the same order as the
 * writers, so both sides must change together. Data that cannot form a mesh or body is rejected
 * while reading.
 */
#include <vek/base/stream.h>
#include <vek/mesh/mesh_stream.h>

#include <cstdint>

void VekWritePolyMesh(VekNoxStream& stream, const VekIPolyMesh& mesh) {
  std::vector<double> coordinates;
  for (const VekMathPoint& point : mesh.GetPositions())
    coordinates.insert(coordinates.end(), {point.x, point.y, point.z});
  stream.WriteCount(mesh.GetNbVertices(), "NbVertices");
  stream.WriteDoubles(coordinates, "Positions");

  std::vector<std::int32_t> corners;
  for (const VekPolyTriangle& triangle : mesh.GetTriangles())
    corners.insert(corners.end(), triangle.begin(), triangle.end());
  stream.WriteCount(mesh.GetNbTriangles(), "NbTriangles");
  stream.WriteLongs(corners, "Triangles");
}

VekRef<VekIPolyMesh> VekReadPolyMesh(VekNoxStream& stream) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  // The 3LL makes the product 64 bits wide: a count of 1,000,000,000 needs 3,000,000,000 numbers,
  // more than a 32-bit int holds.
  const std::vector<double> coordinates = stream.ReadDoubles(3LL * stream.ReadCount("NbVertices"), "Positions");
  for (std::size_t i = 0; i < coordinates.size(); i += 3) {
    mesh->AddVertex({coordinates[i], coordinates[i + 1], coordinates[i + 2]});
  }
  if (!mesh->IsFinite()) stream.Reject("a mesh has a coordinate that is not finite");

  const std::vector<std::int32_t> corners = stream.ReadLongs(3LL * stream.ReadCount("NbTriangles"), "Triangles");
  for (std::size_t i = 0; i < corners.size(); i += 3) {
    // The vertices must all be in by now, since AddTriangle returns 0 for a corner the mesh does
    // not have.
    if (mesh->AddTriangle(corners[i], corners[i + 1], corners[i + 2]) == 0) {
      stream.Reject("a triangle names a vertex that its mesh does not have");
    }
  }
  return mesh;
}

void VekWritePolyBody(VekNoxStream& stream, const VekPolyBody& body) {
  stream.WriteLong(body.GetAttributes().domain_dimension, "DomainDimension");
  stream.WriteCount(body.GetNbFaces(), "NbFaces");
  for (int face = 1; face <= body.GetNbFaces(); ++face) VekWritePolyMesh(stream, body.GetFaceMesh(face));
}

VekRef<VekPolyBody> VekReadPolyBody(VekNoxStream& stream) {
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  const int dimension = stream.ReadLong("DomainDimension");
  if (dimension != 2 && dimension != 3) stream.Reject("a polyhedral body is neither a sheet nor a solid");
  body->Absorb({dimension});
  // Each mesh was just made here, so the body takes it over without a copy.
  for (int faces = stream.ReadCount("NbFaces"); faces > 0; --faces) body->AdoptFace(VekReadPolyMesh(stream));
  return body;
}
