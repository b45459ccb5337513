/*
 * Fits B-splines to a curve function or a surface and returns them as NURBS data with the
 * deviation that the fit reports. The fitter knows only spans of doubles, so Store writes each
 * point as three values and ToPoints gathers the coefficients in threes again.
 */
#include "geometry/occt/approximation.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>

namespace vek::geometry {
namespace {

// `value` must have room for three doubles.
void Store(const VekMathPoint& point, std::span<double> value) {
  for (int axis = 0; axis < 3; ++axis) value[axis] = point[axis];
}

std::vector<VekMathPoint> ToPoints(const std::vector<double>& coordinates) {
  std::vector<VekMathPoint> points;
  // Six coordinates give two points; the count must be a multiple of three, or the last step reads
  // past the end.
  for (std::size_t i = 0; i < coordinates.size(); i += 3)
    points.emplace_back(coordinates[i], coordinates[i + 1], coordinates[i + 2]);
  return points;
}

}  // namespace

double BridgeTolerance(const VekGeoFactory* factory) {
  return (factory ? factory->GetTolerance() : VekGetDefaultTolerance()).SmallLength();
}

Approximated<VekNurbsCurveData> Approximate(const std::function<VekMathPoint(double)>& function,
                                            const VekCrvLimits& limits, std::vector<double> breaks, double tolerance) {
  const auto [spline, deviation] =
      VekApproximateSpline([&](double param, std::span<double> value) { Store(function(param), value); }, 3, limits.low,
                           limits.high, {.tolerance = tolerance, .breaks = std::move(breaks)});
  // The weights stay empty, which marks the curve as non-rational.
  return {{VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots()), ToPoints(spline.GetCoefficients())},
          deviation};
}

Approximated<VekNurbsSurfaceData> Approximate(const VekSurface& surface, const VekSurLimits& limits) {
  const auto along = [&](VekSurDirection direction) {
    const VekCrvLimits& range = limits[direction];
    return VekSplineDirection{range.low, range.high, surface.GetKnots(direction, range, 2)};
  };
  const auto [spline, deviation] = VekApproximateSplineSurface(
      [&](double u, double v, std::span<double> value) {
        Store(surface.EvalPoint({u, v}), value);
      },
      3, along(VekSurDirection::kU), along(VekSurDirection::kV), BridgeTolerance(surface.GetContainer()));
  // ToPoints keeps the order of the coefficients, and ToOcct reads surface points with v running
  // fastest.
  return {{VekKnotVector::FromSequence(spline.u_degree, spline.u_knots),
           VekKnotVector::FromSequence(spline.v_degree, spline.v_knots), ToPoints(spline.coefficients)},
          deviation};
}

}  // namespace vek::geometry
