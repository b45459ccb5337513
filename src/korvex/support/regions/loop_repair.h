#pragma once

#include "support/records/region.h"

// Repairs add triangles to a region, and to its mesh, as far as GapCloser allows. A pinch that stays does no harm:
// the meshes made of a region part its two sides.
namespace korvex::support {

/// Closes with one triangle each place where a loop passes twice through a vertex. The triangle is taken from the
/// candidates, which are in index order, when it is one of them.
void RepairRegionLoops(Regions& regions, TriangleSpan candidates, double negligible_area);

/// The same for one region, without candidates.
void SmoothRegionBoundary(VekAdMfgSupportRegion& region, double negligible_area);

/// Closes the slits where a loop goes out to a vertex and straight back.
void FillBoundarySpikes(VekAdMfgSupportRegion& region, double negligible_area);

}  // namespace korvex::support
