/*
 * Merges vertices that lie within a tolerance of each other, using a hash grid over the vertices
 * already added. A lookup visits the cells around a position, and an unmatched position becomes a
 * new vertex, linked into the chain of its bucket. Chains store vertex numbers and read positions
 * from the mesh, so a remembered vertex must not move. Welding a whole mesh sends its positions
 * through this, drops triangles that collapse and copies over the vertices still used.
 */
#include <vek/mesh/welder.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Cells much wider than the tolerance mean that most positions need look in only one.
constexpr double kCellInTolerances = 64;
constexpr std::size_t kFirstBucketCount = 16;

// Equality comes first because a tolerance of 0 fails every strict comparison.
bool Matches(const VekMathPoint& a, const VekMathPoint& b, double tolerance) {
  return a == b ||
         (std::abs(a.x - b.x) < tolerance && std::abs(a.y - b.y) < tolerance && std::abs(a.z - b.z) < tolerance);
}

// Gives the smaller of two vertex numbers, where 0 stands for none.
int Older(int vertex, int other) { return vertex == 0 || (other != 0 && other < vertex) ? other : vertex; }

}  // namespace

VekPolyVertexWelder::VekPolyVertexWelder(VekIPolyMesh& mesh, double tolerance)
    : mesh_(mesh), tolerance_(tolerance > 0 ? tolerance : 0), buckets_(kFirstBucketCount, -1) {}

VekPolyVertexWelder::Cell VekPolyVertexWelder::CellOf(const VekMathPoint& position) const {
  Cell cell;
  for (int axis = 0; axis < 3; ++axis) {
    const double value =
        tolerance_ > 0 ? std::round(position[axis] / (kCellInTolerances * tolerance_)) : position[axis];
    cell[axis] = value + 0.0;  // Makes a negative zero positive.
  }
  return cell;
}

std::size_t VekPolyVertexWelder::BucketOf(const Cell& cell) const {
  std::uint64_t hash = 0;
  for (double value : cell) {
    hash ^= std::bit_cast<std::uint64_t>(value);
    for (int round = 0; round < 2; ++round) hash = (hash ^ (hash >> 32)) * 0x9e3779b97f4a7c15;
  }
  // The mask needs a bucket count that is a power of two: 16, then 64 and so on.
  return (hash >> 32) & (buckets_.size() - 1);
}

int VekPolyVertexWelder::FindInCell(const Cell& cell, const VekMathPoint& position) const {
  int found = 0;
  for (int entry = buckets_[BucketOf(cell)]; entry >= 0; entry = entries_[entry].next) {
    const int vertex = entries_[entry].vertex;
    // Other cells can share the bucket, so the position itself decides.
    if (Matches(mesh_.GetPosition(vertex), position, tolerance_)) found = Older(found, vertex);
  }
  return found;
}

int VekPolyVertexWelder::Find(const VekMathPoint& position) const {
  if (!position.IsFinite()) return 0;
  const VekMathVector reach(tolerance_, tolerance_, tolerance_);
  const Cell low = CellOf(position - reach);
  const Cell high = CellOf(position + reach);
  int found = 0;
  // The box searched is far narrower than a cell, so its eight corners reach every cell it
  // touches. With tolerance 0.01 cells are 0.64 wide, and x = 0.32 looks in cells 0 and 1.
  for (int corner = 0; corner < 8; ++corner) {
    Cell cell = low;
    bool is_new = true;
    for (int axis = 0; axis < 3; ++axis) {
      if ((corner >> axis & 1) == 0) continue;
      cell[axis] = high[axis];
      is_new = is_new && high[axis] != low[axis];
    }
    if (is_new) found = Older(found, FindInCell(cell, position));
  }
  return found;
}

void VekPolyVertexWelder::Link(int entry) {
  int& first = buckets_[BucketOf(CellOf(mesh_.GetPosition(entries_[entry].vertex)))];
  entries_[entry].next = std::exchange(first, entry);
}

void VekPolyVertexWelder::Remember(int vertex) {
  if (entries_.size() == buckets_.size()) {
    // The bucket of a cell depends on the table size, so every entry is linked anew.
    buckets_.assign(4 * buckets_.size(), -1);
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) Link(static_cast<int>(entry));
  }
  entries_.push_back({vertex, -1});
  Link(static_cast<int>(entries_.size()) - 1);
}

// The first position of a group stands for it, without averaging. With tolerance 1, x values 0,
// 0.6 and 1.2 give two vertices, since 1.2 is compared with 0 and not with 0.6. A position that is
// not finite matches nothing and gets a vertex of its own.
int VekPolyVertexWelder::Add(const VekMathPoint& position) {
  if (const int known = Find(position)) return known;
  const int vertex = mesh_.AddVertex(position);
  Remember(vertex);
  return vertex;
}

VekRef<VekIPolyMesh> VekPolyWeld(const VekIPolyMesh& mesh, double tolerance) {
  std::vector<int> origins;
  return VekPolyWeld(mesh, tolerance, origins);
}

VekRef<VekIPolyMesh> VekPolyWeld(const VekIPolyMesh& mesh, double tolerance, std::vector<int>& origins) {
  origins.clear();
  const VekRef<VekIPolyMesh> distinct = VekPolyMeshImpl::New();
  VekPolyVertexWelder welder(*distinct, tolerance);
  // Vertices count from 1, so slot 0 is filler.
  std::vector<int> merged{0};
  for (const VekMathPoint& position : mesh.GetPositions()) merged.push_back(welder.Add(position));

  VekRef<VekIPolyMesh> welded = VekPolyMeshImpl::New();
  std::vector<int> images(distinct->GetNbVertices() + 1);
  for (int origin = 1; origin <= mesh.GetNbTriangles(); ++origin) {
    VekPolyTriangle triangle = mesh.GetTriangleVertices(origin);
    for (int& vertex : triangle) vertex = merged[vertex];
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) continue;
    for (int& vertex : triangle) {
      // Zero marks a vertex not copied yet; copying at first use leaves out those that only
      // dropped triangles had.
      if (images[vertex] == 0) images[vertex] = welded->AddVertex(distinct->GetPosition(vertex));
      vertex = images[vertex];
    }
    welded->AddTriangle(triangle);
    origins.push_back(origin);
  }
  return welded;
}
