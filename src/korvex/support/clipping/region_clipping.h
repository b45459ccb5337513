#pragma once

#include <vek/mesh/polygon_boolean.h>

#include "support/records/region.h"

namespace korvex::support {

/// Where a cutter cuts, by its height against the triangle that is clipped. kAboveOrLevelEarlier cuts where the cutter
/// is above, or level and earlier in its mesh, so that of two level triangles the earlier is kept.
enum class CutterHeight { kAny, kAboveOrTouching, kBelow, kAboveOrLevelEarlier };

/// The parts of `clipped` inside (intersection) or outside (difference) the shadow of `cutter`, as regions on a new
/// mesh.
Regions ClipRegionByRegion(const VekAdMfgSupportRegion& cutter, const VekAdMfgSupportRegion& clipped,
                           VekPolyBooleanCode code, CutterHeight height = CutterHeight::kAny);

/// The parts of up-facing triangles that lie under an overhang or touch it, as regions on a new mesh. They may still
/// hide one another.
Regions ComputeRegionFootprints(const VekAdMfgSupportRegion& overhang, Triangles candidates);

/// What is nearest below the overhang of footprints that share one mesh, as those of `ComputeRegionFootprints` do: each
/// triangle loses what another one hides, so that the shadows of those that are left do not overlap. The time goes with
/// the pairs of triangles whose shadows overlap, not with the pairs of footprints. A footprint that loses nothing stays
/// as it is; pieces that fail the filter are dropped.
Regions KeepNearestFootprints(Regions footprints, const SizeFilter& filter);

}  // namespace korvex::support
