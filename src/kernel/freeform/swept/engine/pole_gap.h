#pragma once

#include <vek/base/orientation.h>
#include <vek/geometry/nurbs_data.h>

#include <optional>

namespace vek::freeform {

/// A stretch of a polynomial B-spline curve, run in a sense.
struct SplineStretch {
  const VekNurbsCurveData& data;
  VekCrvLimits limits;
  VekOrientation orientation = kVekPositive;
};

/// A bound of the distance between two stretches at every fraction of their travel, from their poles: once both are
/// written on [0, 1], in one degree and on one knot vector, a point of either is an affine combination of its poles
/// with the same non-negative weights as the facing point of the other, so the two lie no farther apart than the
/// farthest pair of facing poles. Nothing when a stretch is not polynomial, is periodic, runs beyond its curve, or
/// when the two cannot share their knots without a span too thin to be written soundly.
std::optional<double> BoundGapByPoles(const SplineStretch& first, const SplineStretch& second);

}  // namespace vek::freeform
