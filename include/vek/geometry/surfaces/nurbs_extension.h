#pragma once

#include <vek/geometry/surfaces/nurbs_surface.h>

/// A copy of a NURBS surface that runs on by `fraction` of its knot span past both ends in one direction: the same
/// surface where the two overlap and with the same parameters, each end span carrying on its own polynomial. Null for a
/// periodic direction, a basis whose ends are not clamped, or where a weight of the extension would not be positive.
/// Throws VekInputError for a fraction that is negative or not finite.
VEK_API VekNurbsSurface* VekExtendNurbsSurface(const VekNurbsSurface& surface, VekSurDirection direction,
                                               double fraction);
