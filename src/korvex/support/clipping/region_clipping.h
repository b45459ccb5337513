#pragma once

#include <vek/mesh/polygon_boolean.h>

#include "support/records/region.h"

namespace korvex::support {

/// Where a cutter cuts, by its height against the triangle that is clipped.
enum class CutterHeight { kAny, kAboveOrTouching, kBelow };

/// The parts of `clipped` inside (intersection) or outside (difference) the shadow of `cutter`, as regions on a new
/// mesh.
Regions ClipRegionByRegion(const VekAdMfgSupportRegion& cutter, const VekAdMfgSupportRegion& clipped,
                           VekPolyBooleanCode code, CutterHeight height = CutterHeight::kAny);

/// The parts of up-facing triangles that lie under an overhang or touch it, as regions on a new mesh. They may still
/// hide one another.
Regions ComputeRegionFootprints(const VekAdMfgSupportRegion& overhang, Triangles candidates);

}  // namespace korvex::support
