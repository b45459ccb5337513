#pragma once

#include <vek/geometry/curves/curve.h>

#include <functional>
#include <span>
#include <vector>

namespace vek::geometry {

struct CurveSample {
  double param = 0;
  VekMathPoint point;
};

/// A point with its first derivative.
using CurveFunction = std::function<VekCrvEvalResult(double param, VekKnotSide side)>;

/// Points of a curve, in order, between which every coordinate is monotone. The curve is smooth between `knots`.
std::vector<CurveSample> SampleMonotone(const CurveFunction& curve, std::span<const double> knots);

}  // namespace vek::geometry
