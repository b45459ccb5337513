#pragma once

#include "support/records/region.h"

namespace korvex::support {

/// The volume between a piece of an overhang and its footprint: copies of both, joined loop by loop with walls. Null
/// when the loops do not correspond, or when a wall would lean, fold over or have no height.
VekRef<VekIPolyMesh> StitchRegionVolume(const VekAdMfgSupportRegion& top, const VekAdMfgSupportRegion& bottom);

/// For regions that do not stitch as they are. Fills triangular holes without a partner and mends small flaws of the
/// top boundary; if the loops still differ, cuts the footprint to the top's outline. Then stitches. The edits stay in
/// the regions even when the result is null.
VekRef<VekIPolyMesh> MatchRegionLoops(VekAdMfgSupportRegion& top, VekAdMfgSupportRegion& bottom,
                                      double negligible_area);

}  // namespace korvex::support
