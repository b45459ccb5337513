/*
 * Tests gaps one at a time and holds the triangles that close them until Commit, so the region's
 * loops stay as they are while a caller walks them. The tests run from cheap to costly: edges
 * already closed, facing, surface, then overlap. Accepted triangles join the grid at once, so
 * later gaps are tested against them too.
 */
#include "support/regions/gap_closer.h"

#include <algorithm>

#include "support/records/tolerances.h"
#include "support/regions/grouping.h"

namespace korvex::support {

bool GapCloser::IsCandidate(int index, const VekPolyTriangle& vertices) const {
  if (!std::ranges::binary_search(candidates_, index, {}, &VekAdMfgSupportTriangle::GetIndex)) return false;
  const auto edges = VekAdMfgSupportTriangle(index, region_.GetMesh()).GetEdges();
  // Tells the wanted triangle from one on the same vertices that turns the other way.
  return std::ranges::find(edges, VekAdMfgSupportEdge{vertices[0], vertices[1]}) != edges.end();
}

VekAdMfgTriangleGrid& GapCloser::GetGrid() { return grid_ ? *grid_ : grid_.emplace(region_.GetTriangles()); }

void GapCloser::Close(int before, int apex, int after) {
  if (closed_edges_.contains({before, apex}) || closed_edges_.contains({apex, after})) return;
  VekIPolyMesh& mesh = region_.GetMesh();
  const VekPolyTriangle vertices{apex, before, after};
  const std::array corners{mesh.GetPosition(apex), mesh.GetPosition(before), mesh.GetPosition(after)};
  const double area = static_cast<int>(region_.GetFacing()) * SignedAreaXY(corners);
  if (area <= kSamePoint * kSamePoint) return;

  const int existing = VekPolyGetTriangle(mesh, apex, before, after);
  const bool is_candidate = IsCandidate(existing, vertices);
  if (!is_candidate && area >= negligible_area_) return;
  if (TriangleOverlapsRegion(GetGrid(), ShadowOf(corners))) return;

  closing_.emplace_back(is_candidate ? existing : mesh.AddTriangle(vertices), mesh);
  GetGrid().Insert(closing_.back());
  // In a hole of three edges the third is a boundary edge too, and this triangle closes it.
  closed_edges_.insert({{before, apex}, {apex, after}, {after, before}});
}

bool GapCloser::Commit() {
  if (closing_.empty()) return false;
  region_.AddTriangles(std::exchange(closing_, {}));
  closed_edges_.clear();
  return true;
}

}  // namespace korvex::support
