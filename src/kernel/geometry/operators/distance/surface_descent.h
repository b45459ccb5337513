#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

namespace vek::geometry {

/// Goes downhill in the distance from `point`, starting at `seed` and staying within `bounds`, and returns where that
/// ends. `turn` is the range to look round in on reaching a pole.
VekSurParam DescendOnSurface(const VekSurface& surface, const VekMathPoint& point, const VekSurParam& seed,
                             const VekSurLimits& bounds, const VekSurLimits& turn);

}  // namespace vek::geometry
