#pragma once

// The approximating offset: the free-form faces of an offset skin replaced by smooth B-spline faces within a
// tolerance.

#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopoDS_Shape.hxx>

namespace vek::thick {

/// What the skin's surfaces are approximated to: B-splines continuous to `continuity` (1 or 2) inside, within
/// `tolerance` of the exact offset.
struct SkinApproximation {
  int continuity = 1;
  double tolerance = 0;
};

/// `skin` with every free-form face put on a B-spline surface of the asked continuity within the tolerance of its own,
/// and its edges' curves approximated alike. The faces on elementary surfaces, on extrusions and revolutions of lines
/// and conics, and on offsets of these, are exact and smooth already and stay. `images` receives each
/// face of `skin` and its face in the result. Every new surface is checked at samples against the one it replaces: a
/// face that cannot be approximated within the tolerance, or not to the continuity asked, throws
/// "TopOpInThickApproximationFailed" naming it.
TopoDS_Shape ApproximateSkin(const TopoDS_Shape& skin, const SkinApproximation& approximation, double resolution,
                             TopTools_DataMapOfShapeShape& images);

}  // namespace vek::thick
