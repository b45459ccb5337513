/*
 * Computes angles, rotations and perpendiculars of 3D vectors, mostly from cross and dot products
 * through atan2, which stays accurate near 0 and pi where an arc cosine does not.
 */
#include <vek/math/vector.h>

#include <initializer_list>

namespace {

/// Brings an angle of [-pi, pi] into [0, 2 pi).
double ToFullTurn(double angle) {
  if (angle >= 0) return angle;
  // A tiny negative angle such as -1e-20 plus a full turn rounds to the full turn itself, which is
  // outside the range, so it becomes 0.
  return angle + Vek2PI < Vek2PI ? angle + Vek2PI : 0;
}

}  // namespace

VekMathDirection VekMathVector::Orthogonal() const {
  // The axis after the dominant one is at least 45 degrees away.
  int dominant = 2;
  for (int axis : {0, 1}) {
    if (std::abs((*this)[axis]) > std::abs((*this)[dominant])) dominant = axis;
  }
  VekMathVector next;
  next[(dominant + 1) % 3] = 1;
  return next.Rejection(Normalized());
}

VekMathVector VekMathVector::Rotated(const VekMathDirection& axis, double angle) const {
  // Only the part across the axis turns; the part along it is kept. An angle of 0 makes both added
  // terms vanish.
  return *this + (std::cos(angle) - 1) * Rejection(axis) + std::sin(angle) * axis.Cross(*this);
}

double VekMathVector::GetAngleTo(const VekMathVector& other) const {
  const double sine = Cross(other).Norm();
  if (sine == 0) return Dot(other) < 0 ? VekPI : 0;
  return std::atan2(sine, Dot(other));
}

double VekMathVector::GetAngleTo(const VekMathVector& other, const VekMathVector& about) const {
  const double angle = GetAngleTo(other);
  // Seen against `about`, the angle runs the other way round: from x to -y about z it is 3 pi / 2,
  // not pi / 2.
  return Cross(other).Dot(about) < 0 ? ToFullTurn(-angle) : angle;
}

bool VekMathVector::IsParallel(const VekMathVector& other, double angle) const {
  return std::atan2(Cross(other).Norm(), std::abs(Dot(other))) <= angle;
}

bool VekMathVector::IsOrthogonal(const VekMathVector& other, double angle) const {
  return std::atan2(std::abs(Dot(other)), Cross(other).Norm()) <= angle;
}

VekMathSphericalCoord VekMathVector::GetSphericalCoord() const {
  const double across = std::hypot(x, y);
  // The last angle is the elevation above the xy plane. On the z axis the angle around it is
  // undefined and set to 0.
  return {Norm(), across == 0 ? 0 : ToFullTurn(std::atan2(y, x)), std::atan2(z, across)};
}
