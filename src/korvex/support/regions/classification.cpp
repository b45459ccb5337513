/*
 * Splits triangles by the tilt of their normals into up-facing ones, overhangs and sides, then
 * grows the overhangs into regions, drops the small ones and mends the loops of the rest with
 * triangles from the sides.
 */
#include "support/regions/classification.h"

#include "support/records/tolerances.h"
#include "support/regions/grouping.h"
#include "support/regions/loop_repair.h"

namespace korvex::support {

Classification ClassifyTriangles(TriangleSpan triangles, const VekMathInterval& limits, const SizeFilter& filter) {
  Classification result;
  Triangles overhanging;
  Triangles sides;
  for (const VekAdMfgSupportTriangle& triangle : triangles) {
    const double from_up = triangle.GetNormal().AngleTo(VekMathK);
    if (from_up <= kSteepestAngle) {
      result.up_facing.push_back(triangle);
    } else {
      (limits.Contains(180 - from_up, kAngleNoise) ? overhanging : sides).push_back(triangle);
    }
  }
  result.overhangs = GrowRegions(overhanging, Facing::kDown, OverlapChecks::kOn);
  filter.DropSmall(result.overhangs, SizeFilter::Measure::kProjectedArea);
  // The sides are still in index order, which the search among candidates needs.
  RepairRegionLoops(result.overhangs, sides, filter.minimum_area);
  return result;
}

}  // namespace korvex::support
