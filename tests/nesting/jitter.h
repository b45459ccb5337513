#pragma once

#include <vek/math/point.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

/// The points moved by up to four units in the last place in x and y, as the contours of real bodies come.
inline std::vector<VekMathPoint> JitterInTheLastPlace(std::vector<VekMathPoint> points, std::mt19937& random) {
  std::uniform_int_distribution<int> ulps(-4, 4);
  for (VekMathPoint& p : points) {
    p.x += ulps(random) * 4e-16 * std::max(1.0, std::abs(p.x));
    p.y += ulps(random) * 4e-16 * std::max(1.0, std::abs(p.y));
  }
  return points;
}
