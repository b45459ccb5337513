#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <functional>
#include <vector>

namespace vek::geometry {

/// Something that a curve may meet, known by its nearest points.
struct Obstacle {
  std::function<VekMathPoint(const VekMathPoint&)> nearest;
  /// A length over which it has no more than one bend.
  double feature_size;
};

struct Contacts {
  std::vector<double> points;
  std::vector<VekCrvLimits> overlaps;
};

/// Where a curve comes within `tolerance` of an obstacle, in the order of the curve.
Contacts FindContacts(const VekCurve& curve, const VekCrvLimits& limits, const Obstacle& obstacle, double tolerance);

}  // namespace vek::geometry
