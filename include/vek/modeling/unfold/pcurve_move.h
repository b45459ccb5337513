#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/transformation2d.h>

/// A copy of `curve`, limited to `limits`, moved onto `surface` by the affine map `transformation` of the parameter
/// plane (the identity when null): a new, claimed p-curve whose (u, v) at each parameter is the map's image of the
/// source's, so that a curve drawn on a face goes through the face's plane transformation onto the face's image. Lines
/// stay lines and B-splines keep their knots. Before it is handed back, the copy is checked against the surface's
/// points at the mapped parameters: it must keep within `tolerance` (at least the factory's resolution), else it is
/// removed and "TopOpIntInvalidResult" is thrown. A map that is singular throws "TopOpIntInvalidInput", and limits
/// outside the curve's "TopOpIntInvalidInput" too; nothing is left behind.
VEK_API VekPCurve* VekCloneAndMovePCurve(VekGeoFactory& factory, const VekPCurve& curve, const VekCrvLimits& limits,
                                         VekSurface& surface, const VekMathTransformation2D* transformation,
                                         double tolerance);
