#pragma once

#include <vek/geometry/surfaces/surface.h>
#include <vek/math/point.h>

#include <optional>
#include <string>

class VekGeoFactory;

namespace korvex::blend {

/// Where a blend meets its support with curvature continuity, the blend's normal curvature across the wire is the
/// support's there, within 1e-3 per unit of length at scale 1, as for the fill's curvature-continuous borders.
/// `on` and `on_support` are the wire's point on the blend and on the support, `tangent` the wire's tangent there.
/// Returns what differs, or nothing when the curvatures agree.
std::optional<std::string> FindCurvatureBreak(const VekGeoFactory& factory, const VekSurface& blend,
                                              const VekSurParam& on, const VekSurface& support,
                                              const VekSurParam& on_support, const VekMathVector& tangent);

}  // namespace korvex::blend
