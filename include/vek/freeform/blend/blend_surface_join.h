#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>

#include <span>

/// One polynomial NURBS surface from surfaces that follow each other along u, each starting where the one before ends
/// (its low-u border on the other's high-u border, within `tolerance`): they are written in one degree and on one
/// basis across, and joined with point continuity. The parameter along u runs on from one to the next. A plane, a
/// cylinder or a cone is first written as a polynomial NURBS within half the tolerance. Throws an input error for a
/// rational surface, another one that is no NURBS or is trimmed inside its basis, and for borders that do not meet. The
/// new surface is claimed for the caller.
VEK_API VekNurbsSurface* VekJoinBlendSurfaces(VekGeoFactory& factory, std::span<VekSurface* const> surfaces,
                                              double tolerance);
