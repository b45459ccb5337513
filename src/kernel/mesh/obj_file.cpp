/*
 * Reads and prints OBJ text. Parse goes line by line into one mesh: "v" adds a vertex, "f" adds a
 * face, and other lines are skipped. Corners are resolved as they are read, so a face can name
 * only vertices that stand above it. A face of more than three corners is flattened onto a plane
 * and cut into triangles there, with a fan from its first corner as the fallback.
 */
#include <vek/base/file.h>
#include <vek/base/text.h>
#include <vek/math/plane.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>
#include <vek/mesh/polygon_triangulation.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "mesh/mesh_text.h"

namespace {

using vek::mesh::RejectFile;
using vek::mesh::WordReader;

// A corner reads "vertex/texture/normal"; a negative vertex counts back from the last one so far.
int ParseCorner(std::string_view word, const VekIPolyMesh& mesh) {
  // Without a slash find gives npos and the whole word stays; "7/1/3" becomes "7".
  word = word.substr(0, word.find('/'));
  int vertex = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), vertex);
  // With 10 vertices, -1 becomes 10 and -10 becomes 1, while -11 becomes 0, which is no vertex.
  if (vertex < 0) vertex += mesh.GetNbVertices() + 1;
  if (error != std::errc() || end != word.data() + word.size() || !mesh.HasVertex(vertex)) {
    RejectFile("a face names a vertex that does not exist");
  }
  return vertex;
}

// Cutting a face into triangles takes time quadratic in its corners, and a file is not trusted to keep them few.
constexpr std::size_t kMaxCutCorners = 1024;

// The face as seen against its mean normal.
std::vector<VekMathPoint2D> Flatten(const std::vector<int>& corners, const VekIPolyMesh& mesh) {
  const VekMathPoint& origin = mesh.GetPosition(corners[0]);
  VekMathVector normal;
  for (std::size_t i = 2; i < corners.size(); ++i) {
    // The sum is twice the area vector of the face, which holds for a face with dents too, as the
    // surplus triangles cancel.
    normal += (mesh.GetPosition(corners[i - 1]) - origin).Cross(mesh.GetPosition(corners[i]) - origin);
  }
  const VekMathPlane plane(origin, normal);
  std::vector<VekMathPoint2D> points;
  for (int corner : corners) points.push_back(plane.GetCoordinates(mesh.GetPosition(corner)));
  return points;
}

// Turning one way only, and once round.
bool IsConvex(const std::vector<VekMathPoint2D>& points) {
  bool turns_left = false, turns_right = false;
  double turning = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const VekMathPoint2D &a = points[i], &b = points[(i + 1) % points.size()], &c = points[(i + 2) % points.size()];
    const VekMathVector2D in(b.x - a.x, b.y - a.y), out(c.x - b.x, c.y - b.y);
    const double cross = in.Cross(out);
    // A straight corner has a cross product of 0 and counts for neither side.
    turns_left |= cross > 0;
    turns_right |= cross < 0;
    // Adds the signed angle of each corner. A simple loop totals 2 pi either way; a five-pointed
    // star drawn in one stroke turns one way only but totals 4 pi.
    turning += std::atan2(cross, in.Dot(out));
  }
  return !(turns_left && turns_right) && std::abs(std::abs(turning) - 2 * std::numbers::pi) < 1e-6;
}

void AddFan(const std::vector<int>& corners, VekIPolyMesh& mesh) {
  // Corners 1, 2, 3, 4 give the triangles 1-2-3 and 1-3-4.
  for (std::size_t i = 2; i < corners.size(); ++i) mesh.AddTriangle(corners[0], corners[i - 1], corners[i]);
}

// A face that is no proper polygon becomes a fan, which at least keeps its edges.
void AddFace(const std::vector<int>& corners, VekIPolyMesh& mesh) {
  if (corners.size() == 3) return AddFan(corners, mesh);
  const std::vector<VekMathPoint2D> points = Flatten(corners, mesh);
  if (corners.size() > kMaxCutCorners) {
    // This test takes linear time, and a fan cuts a convex face correctly, so large convex faces
    // can still be read.
    if (!IsConvex(points)) RejectFile(VekText("a face of more than ", kMaxCutCorners, " corners is not convex"));
    return AddFan(corners, mesh);
  }
  const auto triangles = VekPolyTriangulator2D::Triangulate(VekPolyPolygon2D(points));
  if (!triangles || triangles->empty()) return AddFan(corners, mesh);
  // The triangulator numbers the points from 1 in the order of the corners, hence the shift by
  // one.
  for (const auto& [a, b, c] : *triangles) mesh.AddTriangle(corners[a - 1], corners[b - 1], corners[c - 1]);
}

void ParseLine(std::string_view line, VekIPolyMesh& mesh) {
  WordReader words(line.substr(0, line.find('#')));
  const std::string_view keyword = words.NextWord();
  // Words after the third number are ignored.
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
  // Unknown lines are skipped without complaint, so text of another kind is caught here.
  if (mesh->GetNbTriangles() == 0) RejectFile("it holds no face");
  return mesh;
}

VekRef<VekIPolyMesh> VekPolyFileOBJ::Read(const std::string& path) { return Parse(VekReadFile(path)); }

std::string VekPolyFileOBJ::Print(const VekIPolyMesh& mesh) {
  // Every finite double can be written, so this limit stops only infinities and NaN.
  vek::mesh::RequireWritable(mesh, std::numeric_limits<double>::max());
  std::string text;
  for (const VekMathPoint& position : mesh.GetPositions()) {
    text += 'v';
    vek::mesh::AppendCoordinates(text, position.AsVector());
    text += '\n';
  }
  // The mesh and OBJ both count vertices from 1, and the vertices were printed in order, so the
  // numbers go out unchanged.
  for (const auto& [a, b, c] : mesh.GetTriangles()) text += VekText("f ", a, ' ', b, ' ', c, '\n');
  return text;
}

void VekPolyFileOBJ::Write(const std::string& path, const VekIPolyMesh& mesh) { VekWriteFile(path, Print(mesh)); }

void VekPolyFileOBJ::Write(const std::string& path, const VekPolyBody& body) {
  // The faces are joined into one mesh, so the file does not show where one ends.
  Write(path, *VekPolyBodyToPolyMeshConverter::Run(body));
}
