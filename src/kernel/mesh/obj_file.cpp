#include <vek/base/file.h>
#include <vek/base/text.h>
#include <vek/math/plane.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>
#include <vek/mesh/polygon_triangulation.h>

#include <charconv>
#include <limits>

#include "mesh/mesh_text.h"

namespace {

using vek::mesh::RejectFile;
using vek::mesh::WordReader;

// A corner reads "vertex/texture/normal"; a negative vertex counts back from the last one so far.
int ParseCorner(std::string_view word, const VekIPolyMesh& mesh) {
  word = word.substr(0, word.find('/'));
  int vertex = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), vertex);
  if (vertex < 0) vertex += mesh.GetNbVertices() + 1;
  if (error != std::errc() || end != word.data() + word.size() || !mesh.HasVertex(vertex)) {
    RejectFile("a face names a vertex that does not exist");
  }
  return vertex;
}

// The face as seen against its mean normal.
VekPolyPolygon2D Flatten(const std::vector<int>& corners, const VekIPolyMesh& mesh) {
  const VekMathPoint& origin = mesh.GetPosition(corners[0]);
  VekMathVector normal;
  for (std::size_t i = 2; i < corners.size(); ++i) {
    normal += (mesh.GetPosition(corners[i - 1]) - origin).Cross(mesh.GetPosition(corners[i]) - origin);
  }
  const VekMathPlane plane(origin, normal);
  std::vector<VekMathPoint2D> points;
  for (int corner : corners) points.push_back(plane.GetCoordinates(mesh.GetPosition(corner)));
  return VekPolyPolygon2D(points);
}

// A face that is no proper polygon becomes a fan, which at least keeps its edges.
void AddFace(const std::vector<int>& corners, VekIPolyMesh& mesh) {
  const auto triangles = corners.size() > 3 ? VekPolyTriangulator2D::Triangulate(Flatten(corners, mesh)) : std::nullopt;
  if (triangles && !triangles->empty()) {
    for (const auto& [a, b, c] : *triangles) mesh.AddTriangle(corners[a - 1], corners[b - 1], corners[c - 1]);
  } else {
    for (std::size_t i = 2; i < corners.size(); ++i) mesh.AddTriangle(corners[0], corners[i - 1], corners[i]);
  }
}

void ParseLine(std::string_view line, VekIPolyMesh& mesh) {
  WordReader words(line.substr(0, line.find('#')));
  const std::string_view keyword = words.NextWord();
  if (keyword == "v") mesh.AddVertex(words.NextPoint());
  if (keyword != "f") return;
  std::vector<int> corners;
  for (std::string_view word; !(word = words.NextWord()).empty();) corners.push_back(ParseCorner(word, mesh));
  if (corners.size() < 3) RejectFile("a face has fewer than three vertices");
  AddFace(corners, mesh);
}

}  // namespace

VekRef<VekIPolyMesh> VekPolyFileOBJ::Parse(std::string_view content) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (WordReader lines(content); !lines.IsAtEnd();) ParseLine(lines.RestOfLine(), *mesh);
  if (mesh->GetNbTriangles() == 0) RejectFile("it holds no face");
  return mesh;
}

VekRef<VekIPolyMesh> VekPolyFileOBJ::Read(const std::string& path) { return Parse(VekReadFile(path)); }

std::string VekPolyFileOBJ::Print(const VekIPolyMesh& mesh) {
  vek::mesh::RequireWritable(mesh, std::numeric_limits<double>::max());
  std::string text;
  for (const VekMathPoint& position : mesh.GetPositions()) {
    text += 'v';
    vek::mesh::AppendCoordinates(text, position.AsVector());
    text += '\n';
  }
  for (const auto& [a, b, c] : mesh.GetTriangles()) text += VekText("f ", a, ' ', b, ' ', c, '\n');
  return text;
}

void VekPolyFileOBJ::Write(const std::string& path, const VekIPolyMesh& mesh) { VekWriteFile(path, Print(mesh)); }

void VekPolyFileOBJ::Write(const std::string& path, const VekPolyBody& body) {
  Write(path, *VekPolyBodyToPolyMeshConverter::Run(body));
}
