#pragma once

#include <vek/topology/face.h>

#include "geometry/occt/to_occt.h"

namespace vek::occt {

/// The p-curve of a trim as Open CASCADE needs it: in the parameter plane of `surface`, and on the very parameter of
/// `curve`, which stands for the edge curve.
Handle(Geom2d_Curve)
    SameParameterPCurve(const VekTrim& trim, const geometry::OcctCurve& curve, const geometry::OcctSurface& surface);

/// The largest distance between a curve and a p-curve at equal parameters of `range`.
double MeasureGap(const Handle(Geom_Curve) & curve, const Handle(Geom2d_Curve) & pcurve,
                  const Handle(Geom_Surface) & surface, const VekCrvLimits& range);

}  // namespace vek::occt
