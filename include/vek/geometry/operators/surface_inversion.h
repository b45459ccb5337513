#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

/// A surface that stands for another.
struct VekSurfaceSubstitute {
  VekSurface* surface = nullptr;
  VekSurParamMap map;    ///< From the (u, v) of the original to those of the same point on `surface`.
  double deviation = 0;  ///< 0 when the two coincide exactly.
};

/// A new, claimed surface of the same shape and kind with the opposite normal. A kind that has no exact inverse is
/// fitted over `box`.
VEK_API VekSurfaceSubstitute VekInvertSurface(VekSurface& surface, const VekSurLimits& box);

/// A new, claimed NURBS surface within the resolution of `surface` over `box`, with u and v exchanged.
VEK_API VekSurfaceSubstitute VekInvertSurfaceAsNurbs(const VekSurface& surface, const VekSurLimits& box);
