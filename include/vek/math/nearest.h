#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

/// The point of the triangle (a, b, c) nearest to p, found by the region of the triangle's corners and sides that holds
/// p's foot. A degenerate triangle gives the nearest point of its sides.
VEK_API VekMathPoint VekMathNearestOnTriangle(const VekMathPoint& p, const VekMathPoint& a, const VekMathPoint& b,
                                              const VekMathPoint& c);

/// The distance between the segments [p1, q1] and [p2, q2] of space; a segment of length 0 is a point.
VEK_API double VekMathSegmentDistance(const VekMathPoint& p1, const VekMathPoint& q1, const VekMathPoint& p2,
                                      const VekMathPoint& q2);
