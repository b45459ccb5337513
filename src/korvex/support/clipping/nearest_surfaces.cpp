#include "support/clipping/nearest_surfaces.h"

#include <vek/mesh/polygon_boolean.h>

#include <algorithm>
#include <limits>

#include "support/records/tolerances.h"
#include "support/regions/grouping.h"

namespace korvex::support {

VekAdMfgNearestSurfaces::VekAdMfgNearestSurfaces(const Triangles& up_facing) {
  for (VekAdMfgSupportRegion& region : GrowRegions(up_facing, Facing::kUp, OverlapChecks::kOn)) {
    VekAdMfgTriangleGrid grid(region.GetTriangles());
    surfaces_.push_back({std::move(region), std::move(grid)});
  }
}

Triangles VekAdMfgNearestSurfaces::FindCandidates(const VekAdMfgSupportRegion& overhang) const {
  const VekMathBox2D box = overhang.GetBoxXY();
  const double ceiling = overhang.GetHeightRange().high + kSamePoint;
  std::vector<const Surface*> near;
  for (const Surface& surface : surfaces_) {
    if (BoxesOverlap(surface.region, overhang) && surface.region.GetHeightRange().low <= ceiling)
      near.push_back(&surface);
  }
  // From the highest top down. Once the surfaces taken cover the overhang's shadow and lie wholly below it, a surface
  // whose top is below all of their bottoms is hidden, and so is every one after it.
  std::ranges::stable_sort(near, std::ranges::greater(),
                           [](const Surface* s) { return s->region.GetHeightRange().high; });
  const VekPolyPolygon2D shadow = BuildRegionPolygon(overhang);
  const double underside = overhang.GetHeightRange().low;
  std::optional<VekPolyPolygon2D> cover;
  bool is_covered = false;
  bool can_prune = true;  // until a Boolean fails
  double lowest_bottom = std::numeric_limits<double>::infinity();
  Triangles candidates;
  for (const Surface* surface : near) {
    const VekMathInterval heights = surface->region.GetHeightRange();
    if (is_covered && heights.high < lowest_bottom - kSamePoint) break;
    const Triangles inside = surface->grid.QueryBox(box);
    candidates.insert(candidates.end(), inside.begin(), inside.end());
    // Only a surface wholly between the overhang and what it hides may hide.
    if (is_covered || !can_prune || heights.high > underside) continue;
    const VekPolyPolygon2D own = BuildRegionPolygon(surface->region);
    cover = cover ? VekPolyPolygonBooleanOper2D(*cover, own).Run(VekPolyBooleanCode::kUnion) : own;
    can_prune = cover.has_value();
    if (!can_prune) continue;
    lowest_bottom = std::min(lowest_bottom, heights.low);
    const std::optional<VekPolyPolygon2D> bare =
        VekPolyPolygonBooleanOper2D(shadow, *cover).Run(VekPolyBooleanCode::kDifference);
    is_covered = bare && bare->IsEmpty();
  }
  return candidates;
}

}  // namespace korvex::support
