#pragma once

#include "support/records/region.h"
#include "support/records/triangle_grid.h"

namespace korvex::support {

/// The up-facing triangles, grouped into surfaces, so that an overhang meets only the surfaces that can lie nearest
/// below it: surfaces lower than others that together cover its whole shadow, and lie wholly between it and them, are
/// hidden and left out. In a stack of layers, an overhang then meets the layer under it and no other.
class VekAdMfgNearestSurfaces {
 public:
  explicit VekAdMfgNearestSurfaces(const Triangles& up_facing);

  /// The triangles that may hold the overhang: those of every surface that is not hidden, whose boxes meet its own.
  Triangles FindCandidates(const VekAdMfgSupportRegion& overhang) const;

 private:
  struct Surface {
    VekAdMfgSupportRegion region;
    VekAdMfgTriangleGrid grid;
  };

  std::vector<Surface> surfaces_;
};

}  // namespace korvex::support
