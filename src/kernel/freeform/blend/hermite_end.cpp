#include "freeform/blend/hermite_end.h"

#include <algorithm>
#include <iterator>

namespace vek::freeform {

std::vector<VekMathPoint> GetHermitePoles(const HermiteEnd& end, int degree) {
  // The derivatives of a Bezier arc at its start: n (P1 - P0) and n (n - 1) (P2 - 2 P1 + P0).
  if (end.continuity < 1) return {end.point};
  const VekMathVector step = end.velocity / degree;
  if (end.continuity < 2) return {end.point, end.point + step};
  return {end.point, end.point + step, end.point + 2 * step + end.acceleration / (degree * (degree - 1))};
}

std::vector<VekMathPoint> GetHermiteArc(const HermiteEnd& first, const HermiteEnd& second) {
  const int degree = 1 + first.continuity + second.continuity;
  std::vector<VekMathPoint> poles = GetHermitePoles(first, degree);
  std::ranges::reverse_copy(GetHermitePoles(second, degree), std::back_inserter(poles));
  return poles;
}

VekMathVector GetAccelerationFor(const VekMathVector& velocity, const VekMathVector& curvature, double along) {
  const double speed = velocity.Norm();
  return speed * speed * curvature + along * (velocity / speed);
}

}  // namespace vek::freeform
