#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/edge.h>

namespace vek::modeling {

/// Whether a stretch of a curve stays within `tolerance` of its start.
bool IsPointLike(const VekCurve& curve, const VekCrvLimits& limits, double tolerance);

/// A new edge curve with all that `curve` has, on the same parameter. Adding to it leaves `curve` as it is.
VekEdgeCurve& WrapEdgeCurve(VekEdgeCurve& curve);

/// Adds to an edge curve its projection on a surface between `limits`; returns the largest distance between the two.
double AddProjection(VekEdgeCurve& curve, const VekCrvLimits& limits, VekSurface& surface,
                     const VekSurLimits& surface_limits, const VekSurParam& seed);

/// The same on a plane.
double AddProjection(VekEdgeCurve& curve, const VekCrvLimits& limits, VekPlane& plane);

/// Gives an edge the p-curve on `copy` that it has on `original`, a surface with the same points along the edge.
void CopyPCurve(VekEdge& edge, const VekSurface& original, VekSurface& copy);

/// Makes a cell that stands for part of `original` lie on it, and on all that it lies on.
void InheritSupports(VekCell& cell, const VekCell& original);

}  // namespace vek::modeling
