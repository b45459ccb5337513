#pragma once

#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/oriented.h>

#include <vector>

namespace vek::modeling {

/// The one, two or four faces that cover a rectangle of a surface without a seam (see `VekTopSkin`).
std::vector<VekOrientedFace> MakeRectangleFaces(VekSurface& surface, const VekSurLimits& limits);

}  // namespace vek::modeling
