#pragma once

#include <array>
#include <optional>
#include <vector>

#include "support/records/region.h"

namespace korvex::support {

/// The meshes of one support, all facing out of its volume. The surfaces are null unless they were asked for.
struct SupportMeshes {
  VekRef<VekIPolyMesh> volume;
  VekRef<VekIPolyMesh> top;
  VekRef<VekIPolyMesh> bottom;
  /// The triangles of the footprint on the part that the volume was built to stand on; none for the build plane.
  std::vector<std::array<VekMathPoint, 3>> footprint = {};
};

enum class Surfaces { kNone, kTopAndBottom };

// A column hangs from overhanging triangles down to a floor that has a height under each of their vertices. It is
// closed whatever the triangles are. Triangles that rest on the floor need no support and are left out; where its edge
// touches the floor, the column has no wall.

/// The column down to a horizontal plane; nothing when the whole region lies in that plane.
std::optional<SupportMeshes> ExtrudeRegionToFloor(const VekAdMfgSupportRegion& region, double floor, Surfaces surfaces);

/// The column between an overhang and a footprint, over the overlay of their triangles. It needs no correspondence of
/// their loops. Nothing when there is no room between them.
std::optional<SupportMeshes> ExtrudeRegionToFootprint(const VekAdMfgSupportRegion& top,
                                                      const VekAdMfgSupportRegion& bottom, Surfaces surfaces);

}  // namespace korvex::support
