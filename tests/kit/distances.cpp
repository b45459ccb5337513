/*
 * Measures how far bodies lie apart by sampling points on one and taking their distances to the
 * other.
 */
#include <vek/modeling/analysis/body_distance.h>

#include <algorithm>

#include "kit/measures.h"

double Distance(const VekMathPoint& point, const VekBody& body) { return VekDistanceMinPtBody(body).DistanceTo(point); }

double MaxDistance(const VekBody& from, const VekBody& to, int density) {
  const VekDistanceMinPtBody target(to);
  double largest = 0;
  for (const VekMathPoint& point : SamplePoints(from, density)) largest = std::max(largest, target.DistanceTo(point));
  return largest;
}

// One direction is not enough: the first 4 of a straight wire of length 10 lie at 0 from the
// whole, but the whole reaches 6 beyond them.
double ShapeDistance(const VekBody& a, const VekBody& b, int density) {
  return std::max(MaxDistance(a, b, density), MaxDistance(b, a, density));
}
