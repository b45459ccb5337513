/*
 * Converts between bodies and plain meshes, copies both, and moves them by a transformation. Each
 * copy records where every source vertex went, then rewrites the triangles through that table.
 * When several faces become one mesh, vertices on their borders are shared through a welder while
 * inner vertices stay separate. A mirroring motion also reverses the triangles, so that they keep
 * facing the same side of the surface.
 */
#include <vek/mesh/conversion.h>
#include <vek/mesh/welder.h>

#include "mesh/bars.h"

namespace {

// The identity leaves every bit alone, and does not spread a NaN to the other coordinates.
VekMathPoint Moved(const VekMathPoint& point, const VekMathTransformation& motion) {
  return motion == VekMathTransformation() ? point : motion * point;
}

// `images` gives the vertex of `target` for each vertex of `source`, from index 0.
void AppendTriangles(const VekIPolyMesh& source, const std::vector<int>& images, bool reverse, VekIPolyMesh& target) {
  const int count = source.GetNbTriangles();  // The two may be one mesh.
  for (int triangle = 1; triangle <= count; ++triangle) {
    const auto [a, b, c] = source.GetTriangleVertices(triangle);
    // Swapping the first and third vertex turns (1, 2, 3) into (3, 2, 1), which flips the normal.
    target.AddTriangle(images[(reverse ? c : a) - 1], images[b - 1], images[(reverse ? a : c) - 1]);
  }
}

std::vector<bool> FlagBorderVertices(const VekIPolyMesh& mesh) {
  std::vector<bool> on_border(mesh.GetNbVertices());
  for (const vek::mesh::Bar& bar : vek::mesh::ListBars(mesh)) {
    // A bar run equally often each way is closed within the face; any other one lies on its
    // border.
    if (!bar.IsBalanced()) on_border[bar.low - 1] = on_border[bar.high - 1] = true;
  }
  return on_border;
}

void AppendFace(const VekIPolyMesh& face, const VekMathTransformation& motion, VekPolyVertexWelder& borders,
                VekIPolyMesh& target) {
  const std::vector<bool> on_border = FlagBorderVertices(face);
  std::vector<int> images;
  std::vector<int> new_border;
  for (const VekMathPoint& source : face.GetPositions()) {
    const VekMathPoint position = Moved(source, motion);
    // One image is added per vertex, so the size of `images` is the index of the current vertex.
    const bool is_border = on_border[images.size()];
    // Zero means that no earlier face left a border vertex at this position.
    const int shared = is_border ? borders.Find(position) : 0;
    images.push_back(shared != 0 ? shared : target.AddVertex(position));
    if (is_border && shared == 0) new_border.push_back(images.back());
  }
  // Remembered only once the whole face is placed, so two border vertices of one face at the same
  // position are not welded to each other by this face.
  for (int vertex : new_border) borders.Remember(vertex);
  AppendTriangles(face, images, motion.IsMirroring(), target);
}

}  // namespace

void VekPolyMeshCopier::Copy(const VekIPolyMesh& source, VekIPolyMesh& target, const VekMathTransformation& motion) {
  // Only an empty target is reserved for, as the numbers cover the source alone and not what a
  // filled target already holds.
  if (target.GetNbVertices() == 0) target.Reserve(source.GetNbVertices(), source.GetNbTriangles());
  std::vector<int> images(source.GetNbVertices());
  int vertex = 0;
  // The loop runs over `images`, whose size was fixed beforehand. It therefore ends even when
  // source and target are one mesh that grows with each added vertex.
  for (int& image : images) image = target.AddVertex(Moved(source.GetPosition(++vertex), motion));
  AppendTriangles(source, images, motion.IsMirroring(), target);
}

VekRef<VekPolyBody> VekPolyBodyCopier::DoCopy(const VekPolyBody& body, const VekMathTransformation& motion) {
  VekRef<VekPolyBody> copy = VekPolyBody::NewNative();
  for (int face = 1; face <= body.GetNbFaces(); ++face) copy->MakeFace(body.GetFaceMesh(face));
  copy->Absorb(body.GetAttributes());
  // Moves the copy after its faces are made, so mirroring is handled in one place for all of them.
  VekPolyBodyTransformOper::Transform(*copy, motion);
  return copy;
}

VekRef<VekPolyBody> VekPolyBodyFromMeshBuilder::Run(const VekIPolyMesh& mesh) {
  // Callers have to expect null for a mesh without triangles, even if it has vertices.
  if (mesh.GetNbTriangles() == 0) return nullptr;
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  body->MakeFace(mesh);
  return body;
}

void VekPolyBodyToPolyMeshConverter::Run(const VekPolyBody& body, VekIPolyMesh& target,
                                         const VekMathTransformation& motion) {
  // A single face has no neighbor to share a border with, so the plain copy does and keeps one new
  // vertex for each old one.
  if (body.GetNbFaces() == 1) return VekPolyMeshCopier::Copy(body.GetFaceMesh(1), target, motion);
  VekPolyVertexWelder borders(target);
  for (int face = 1; face <= body.GetNbFaces(); ++face) AppendFace(body.GetFaceMesh(face), motion, borders, target);
}

VekRef<VekIPolyMesh> VekPolyBodyToPolyMeshConverter::Run(const VekPolyBody& body) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  Run(body, *mesh);
  return mesh;
}

void VekPolyBodyTransformOper::Transform(VekIPolyMesh& mesh, const VekMathTransformation& motion) {
  // Leaves every coordinate bit as it is and spares the loop.
  if (motion == VekMathTransformation()) return;
  for (int vertex = 1; vertex <= mesh.GetNbVertices(); ++vertex) {
    mesh.SetPosition(vertex, motion * mesh.GetPosition(vertex));
  }
  // Mirroring turns the triangles inside out, so each is reversed to face outward again; other
  // motions need no second pass.
  if (!motion.IsMirroring()) return;
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) mesh.ReverseTriangle(triangle);
}

void VekPolyBodyTransformOper::Transform(VekPolyBody& body, const VekMathTransformation& motion) {
  for (int face = 1; face <= body.GetNbFaces(); ++face) Transform(body.EditFaceMesh(face), motion);
}
