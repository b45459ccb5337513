#pragma once

#include "support/records/region.h"
#include "support/records/triangle_grid.h"

namespace korvex::support {

/// Whether a region refuses a neighbour whose shadow overlaps its own.
enum class OverlapChecks { kOn, kSkipped };

/// Whether a triangle's shadow overlaps that of a triangle in the grid.
bool TriangleOverlapsRegion(const VekAdMfgTriangleGrid& grid, const std::array<VekMathPoint2D, 3>& shadow);

/// Whether the shadows of two regions overlap. A Boolean that fails counts as an overlap.
bool RegionsOverlap(const VekAdMfgSupportRegion& first, const VekAdMfgSupportRegion& second);

/// Grows regions across shared edges, breadth first, each from the first triangle that is not yet taken.
Regions GrowRegions(TriangleSpan triangles, Facing facing, OverlapChecks checks);

/// Puts back together what the overlap checks cut apart: islands that fill a hole, and small regions beside large ones.
void MergeRegions(Regions& regions);

/// Grows regions and, when the checks are on, merges them.
Regions GroupTrianglesIntoRegions(TriangleSpan triangles, Facing facing, OverlapChecks checks);

}  // namespace korvex::support
