#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/curves/param_map.h>

// Finds the points that face each other on two curves that follow one path.

namespace vek::geometry {

/// Two curves, and the map from the parameter of the first to that of the second.
struct FacingCurves {
  const VekCurve& first;
  const VekCurve& second;
  const VekParamMap& map;

  /// The map, refined by projection between the pairs of a table.
  double Forward(double param) const;
  double Backward(double second_param) const;
  /// The largest distance between facing points, sampled on a range of the first curve.
  double MeasureGap(const VekCrvLimits& range) const;
};

/// The map that takes `start` and `end` as given and pairs the points between them by projection. It is affine where
/// that keeps facing points within `tolerance`, or nearly as close as a table would.
VekParamMap PairByProjection(const VekCurve& first, const VekCurve& second, const VekParamMap::Pair& start,
                             const VekParamMap::Pair& end, double tolerance);

}  // namespace vek::geometry
