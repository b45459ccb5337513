#pragma once

#include <vek/modeling/geodesic/geodesic_path.h>

#include <optional>

class VekSurface;

namespace vek::modeling {

/// The node of the geodesic that leaves a point of a surface along the tangent part of a direction.
VekGeodesicNode StartNode(const VekSurface& surface, const VekSurParam& uv, const VekMathVector& direction,
                          double length);

/// The quintic through two nodes, in (u, v) only.
VekSurParam InterpolateUV(const VekGeodesicNode& from, const VekGeodesicNode& to, double length);
VekGeodesicNode Interpolate(const VekSurface& surface, const VekGeodesicNode& from, const VekGeodesicNode& to,
                            double length);

/// Advances along a geodesic by at most `step`, which becomes the length to try next. Nothing where the surface is so
/// degenerate that no step stays within the tolerance.
std::optional<VekGeodesicNode> Advance(const VekSurface& surface, const VekGeodesicNode& from, double& step,
                                       double tolerance);

}  // namespace vek::modeling
