#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

#include <vector>

/// The outer outline, counter-clockwise and without a repeated closing point, of two simple polygons of the XY plane
/// that touch without overlapping. The boundaries are cut at every point where one meets the other, points closer than
/// `tolerance` are one, and the outline follows the outermost piece at every junction. When the two do not touch, so
/// that no outline holds both, the result is their convex hull. Nothing when either has fewer than two points. The
/// points carry z = 0.
KORVEX_API std::vector<VekMathPoint> ComputePlacedPairContour(const std::vector<VekMathPoint>& first,
                                                              const std::vector<VekMathPoint>& second,
                                                              double tolerance);
