#pragma once

#include <vek/geometry/parameters.h>

#include <vector>

namespace vek::geometry {

/// The ends of `limits` and, between them, those of the sorted `inner` knots at which the derivative of `order` may
/// jump.
inline std::vector<double> ArcBounds(const VekCrvLimits& limits, const std::vector<VekKnot>& inner, int order) {
  std::vector<double> bounds = {limits.low};
  for (const VekKnot& knot : inner) {
    if (knot.continuity < order) bounds.push_back(knot.param);
  }
  bounds.push_back(limits.high);
  return bounds;
}

/// Parameters in `limits` that are nearer to each other than this are the same knot.
inline double KnotTolerance(const VekCrvLimits& limits) {
  return 1e-10 * limits.Span() + 1e-14 * std::max(std::abs(limits.low), std::abs(limits.high));
}

inline VekKnotSide SideOf(bool before) { return before ? VekKnotSide::kBefore : VekKnotSide::kAfter; }

}  // namespace vek::geometry
