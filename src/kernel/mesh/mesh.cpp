/*
 * Keeps a triangle mesh whose vertices and triangles are numbered from 1, with 0 for none. The
 * triangles around a vertex form a linked list: stars_ holds the newest one and their count, and
 * older_ holds, for each triangle corner, the next older triangle around that corner's vertex.
 * AddTriangle puts a triangle at the head of its vertices' lists, and the queries walk from there
 * to 0.
 */
#include <vek/mesh/mesh.h>

#include <algorithm>

namespace {

bool Holds(const VekPolyTriangle& triangle, int vertex) {
  return std::ranges::find(triangle, vertex) != triangle.end();
}

}  // namespace

VekMathBox VekIPolyMesh::GetBoundingBox() const {
  VekMathBox box;
  for (const VekMathPoint& position : positions_) box.AddInside(position);
  return box;
}

bool VekIPolyMesh::IsFinite() const { return std::ranges::all_of(positions_, &VekMathPoint::IsFinite); }

// The vertex must be a corner of the triangle, or the index runs past the three links.
int VekIPolyMesh::OlderAround(int vertex, int triangle) const {
  const VekPolyTriangle& vertices = GetTriangleVertices(triangle);
  return older_[triangle - 1][std::ranges::find(vertices, vertex) - vertices.begin()];
}

std::vector<int> VekIPolyMesh::GetTrianglesAround(int vertex) const { return GetTrianglesAround(vertex, vertex); }

std::vector<int> VekIPolyMesh::GetTrianglesAround(int vertex, int other_vertex) const {
  // A triangle holding both vertices is in both lists, so the shorter one is walked.
  if (stars_[other_vertex - 1].valence < stars_[vertex - 1].valence) std::swap(vertex, other_vertex);
  std::vector<int> found;
  for (int triangle = stars_[vertex - 1].newest; triangle != 0; triangle = OlderAround(vertex, triangle)) {
    if (Holds(GetTriangleVertices(triangle), other_vertex)) found.push_back(triangle);
  }
  // The list runs from newest to oldest; reversing it gives ascending triangle numbers.
  std::ranges::reverse(found);
  return found;
}

void VekIPolyMesh::Reserve(int vertices, int triangles) {
  positions_.reserve(vertices);
  stars_.reserve(vertices);
  triangles_.reserve(triangles);
  older_.reserve(triangles);
}

int VekIPolyMesh::AddVertex(const VekMathPoint& position) {
  positions_.push_back(position);
  stars_.emplace_back();
  return GetNbVertices();
}

int VekIPolyMesh::AddTriangle(int a, int b, int c) {
  if (!HasVertex(a) || !HasVertex(b) || !HasVertex(c)) return 0;
  // The old heads are read before the loop below replaces them. In a triangle 5, 5, 7 both corners
  // at 5 get the same link, so OlderAround may use either.
  older_.push_back({stars_[a - 1].newest, stars_[b - 1].newest, stars_[c - 1].newest});
  triangles_.push_back({a, b, c});
  const int triangle = GetNbTriangles();
  for (int vertex : {a, b, c}) {
    Star& star = stars_[vertex - 1];
    // A vertex named twice by this triangle is counted once.
    if (star.newest != triangle) star = {triangle, star.valence + 1};
  }
  return triangle;
}

void VekIPolyMesh::ReverseTriangle(int triangle) {
  std::swap(triangles_[triangle - 1][0], triangles_[triangle - 1][2]);
  // The links belong to corners, so they must move with the vertices.
  std::swap(older_[triangle - 1][0], older_[triangle - 1][2]);
}

VekRef<VekIPolyMesh> VekPolyMeshImpl::New() { return new VekPolyMeshImpl; }

int VekPolyGetTriangle(const VekIPolyMesh& mesh, int a, int b, int c) {
  if (!mesh.HasVertex(a) || !mesh.HasVertex(b)) return 0;
  const VekPolyTriangle wanted{a, b, c};
  // Any order of the corners matches, and among duplicates the lowest number wins. A c that does
  // not exist simply matches nothing.
  for (int triangle : mesh.GetTrianglesAround(a, b)) {
    if (std::ranges::is_permutation(mesh.GetTriangleVertices(triangle), wanted)) return triangle;
  }
  return 0;
}
