#pragma once

#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/spline_fitting.h>

#include <functional>

// NURBS data for the geometry that one side of the bridge has and the other lacks, on the same parameters.

namespace vek::geometry {

template <class Data>
struct Approximated {
  Data data;
  double error = 0;
};

/// A thousandth of the resolution of a factory, or of the default one when that is closed.
double BridgeTolerance(const VekGeoFactory* factory);

/// `breaks` are where the function is not C2.
Approximated<VekNurbsCurveData> Approximate(const std::function<VekMathPoint(double)>& function,
                                            const VekCrvLimits& limits, std::vector<double> breaks, double tolerance);
Approximated<VekNurbsSurfaceData> Approximate(const VekSurface& surface, const VekSurLimits& limits);

}  // namespace vek::geometry
