#pragma once

#include <vek/topology/face.h>

#include <Geom_Plane.hxx>

#include "geometry/occt/to_occt.h"

namespace vek::occt {

/// The p-curve of a trim as Open CASCADE needs it: in the parameter plane of `surface`, and on the very parameter of
/// `curve`, which stands for the edge curve.
Handle(Geom2d_Curve)
    SameParameterPCurve(const VekTrim& trim, const geometry::OcctCurve& curve, const geometry::OcctSurface& surface);

/// The orthogonal projection of `curve` onto `plane`, in the plane's parameters and on the curve's own parameter,
/// over at least [first, last]; null where that range projects to a point.
Handle(Geom2d_Curve) ProjectedOnPlane(Handle(Geom_Curve) curve, double first, double last, const Geom_Plane& plane);

/// The largest distance between a curve and a p-curve at equal parameters of `range`.
double MeasureGap(const Handle(Geom_Curve) & curve, const Handle(Geom2d_Curve) & pcurve,
                  const Handle(Geom_Surface) & surface, const VekCrvLimits& range);

}  // namespace vek::occt
