#pragma once

#include <vek/math/tolerance.h>
#include <vek/mesh/polygon2d.h>
#include <vek/topology/fwd.h>

namespace korvex::hatching {

/// The face as one polygon face in (u, v), whose bars stay within `sag` of the edges once they are laid on the surface.
/// Throws for a face without loop and for an edge without p-curve.
VekPolyPolygon2D BuildPolygonFace(VekFace& face, double sag, const VekTolerance& tolerance);

}  // namespace korvex::hatching
