/*
 * Keeps a patch of mesh triangles together with its box and its boundary loops, and derives sizes,
 * polygons and separate meshes from them. Each change of the triangles has to be followed by
 * UpdateBounds and SetRegionLoops, because the accessors read the stored results. HalfEdges
 * supplies the links for the loops and for the separate mesh, and SizeFilter uses the measures to
 * thin out a list of regions.
 */
#include "support/records/region.h"

#include <vek/math/obb2d.h>

#include <algorithm>

#include "support/records/half_edges.h"

namespace korvex::support {

std::vector<Loop> ChainEdgesIntoLoops(TriangleSpan triangles) {
  const HalfEdges halves(triangles);
  std::vector<Loop> loops;
  std::vector<bool> is_chained(halves.Count());
  for (int first = 0; first < halves.Count(); ++first) {
    if (!halves.IsBoundary(first) || is_chained[first]) continue;
    Loop& loop = loops.emplace_back();
    // No two boundary half-edges have the same successor, so the walk comes back to the first one
    // and each lands in exactly one loop.
    for (int half = first; !is_chained[half]; half = halves.NextOnBoundary(half)) {
      is_chained[half] = true;
      loop.push_back(halves.Start(half));
    }
  }
  return loops;
}

// triangles_ is declared before mesh_, so the mesh is read from the filled member and not from the
// parameter that was moved from. With the members swapped, the list would be read before it
// exists.
VekAdMfgSupportRegion::VekAdMfgSupportRegion(Triangles triangles, Facing facing)
    : triangles_(std::move(triangles)), mesh_(&triangles_.front().GetMesh()), facing_(facing) {
  UpdateBounds();
  SetRegionLoops();
}

void VekAdMfgSupportRegion::AddTriangles(TriangleSpan triangles) {
  triangles_.insert(triangles_.end(), triangles.begin(), triangles.end());
  UpdateBounds();
  SetRegionLoops();
}

bool VekAdMfgSupportRegion::RemoveTriangle(int index) {
  const auto found = std::ranges::find(triangles_, index, &VekAdMfgSupportTriangle::GetIndex);
  // The last triangle stays, since a region without any would have no bounds and no loops.
  if (found == triangles_.end() || triangles_.size() == 1) return false;
  triangles_.erase(found);
  UpdateBounds();
  SetRegionLoops();
  return true;
}

void VekAdMfgSupportRegion::UpdateBounds() {
  // Starts afresh, because a box that only grows would stay too large after a removal.
  box_ = {};
  for (const VekAdMfgSupportTriangle& triangle : triangles_) {
    for (const VekMathPoint& corner : triangle.GetPositions()) box_.AddInside(corner);
  }
}

// The outer loop is the one that encloses the most.
void VekAdMfgSupportRegion::SetRegionLoops() {
  loops_ = ChainEdgesIntoLoops(triangles_);
  if (loops_.size() < 2) return;
  std::vector<double> areas;
  // The sign depends on the way a loop runs, which differs between regions that face up and down,
  // so only the size counts.
  for (const Loop& loop : loops_) areas.push_back(std::abs(VekPolyGetSignedArea(GetPointsXY(loop))));
  const auto outer = loops_.begin() + (std::ranges::max_element(areas) - areas.begin());
  // Brings the outer loop to the front and keeps the others in order: areas 1, 9, 4 become 9, 1,
  // 4.
  std::rotate(loops_.begin(), outer, outer + 1);
}

int VekAdMfgSupportRegion::GetNbBoundaryEdges() const {
  int count = 0;
  for (const Loop& loop : loops_) count += static_cast<int>(loop.size());
  return count;
}

std::vector<VekMathPoint2D> VekAdMfgSupportRegion::GetPointsXY(const Loop& loop) const {
  std::vector<VekMathPoint2D> points;
  for (int vertex : loop) points.push_back(XY(mesh_->GetPosition(vertex)));
  return points;
}

VekMathBox VekAdMfgSupportRegion::GetBox(const Loop& loop) const {
  VekMathBox box;
  for (int vertex : loop) box.AddInside(mesh_->GetPosition(vertex));
  return box;
}

double VekAdMfgSupportRegion::GetArea() const {
  double area = 0;
  for (const VekAdMfgSupportTriangle& triangle : triangles_) area += triangle.GetArea();
  return area;
}

double VekAdMfgSupportRegion::GetProjectedArea() const {
  double area = 0;
  for (const VekAdMfgSupportTriangle& triangle : triangles_) area += triangle.GetProjectedArea();
  return area;
}

double VekAdMfgSupportRegion::GetMinimumWidth() const {
  // A closed surface has no loops and gets width 0, so a positive minimum width in SizeFilter
  // drops it.
  if (loops_.empty()) return 0;
  const VekMathVector2D half_sizes = VekMathOBB2D(GetPointsXY(loops_.front())).GetHalfSizes();
  return 2 * std::min(half_sizes.x, half_sizes.y);
}

VekRef<VekIPolyMesh> VekAdMfgSupportRegion::CreateMesh(bool reverse) const {
  const HalfEdges halves(triangles_);
  const std::vector<int> fans = halves.NumberFans();
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (int corner = 0; corner < halves.Count(); ++corner) {
    // Fan numbers rise from 0 in order of first appearance, so a number equal to the vertex count
    // marks a new fan. Fans 0, 1, 2, 2, 1, 3 add vertices at corners 0, 1, 2 and 5.
    if (fans[corner] == mesh->GetNbVertices()) mesh->AddVertex(mesh_->GetPosition(halves.Start(corner)));
  }
  for (int corner = 0; corner < halves.Count(); corner += 3) {
    // Vertices of the mesh count from 1, fans from 0.
    const int triangle = mesh->AddTriangle(fans[corner] + 1, fans[corner + 1] + 1, fans[corner + 2] + 1);
    if (reverse) mesh->ReverseTriangle(triangle);
  }
  return mesh;
}

VekPolyPolygon2D BuildRegionPolygon(const VekAdMfgSupportRegion& region) {
  VekPolyPolygon2D polygon;
  for (const Loop& loop : region.GetLoops()) {
    std::vector<VekMathPoint2D> points = region.GetPointsXY(loop);
    if (region.GetFacing() == Facing::kDown) std::ranges::reverse(points);
    polygon.AddFace(polygon.AddLoop(points));
  }
  return polygon;
}

bool BoxesOverlap(const VekAdMfgSupportRegion& a, const VekAdMfgSupportRegion& b) {
  return a.GetBoxXY().Intersection(b.GetBoxXY()).Area() > 0;
}

Regions::iterator FindLargest(Regions& regions) {
  return std::ranges::max_element(regions, {}, &VekAdMfgSupportRegion::GetNbTriangles);
}

void SizeFilter::DropSmall(Regions& regions, Measure measure) const {
  std::erase_if(regions, [&](const VekAdMfgSupportRegion& region) {
    const double area = measure == Measure::kProjectedArea ? region.GetProjectedArea() : region.GetArea();
    // A region exactly at a minimum is kept. The width is worked out only if its minimum is
    // positive and the area has passed.
    return area < minimum_area || (minimum_width > 0 && region.GetMinimumWidth() < minimum_width);
  });
}

}  // namespace korvex::support
