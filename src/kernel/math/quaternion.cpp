/*
 * Represents rotations as unit quaternions. Results built from a scalar and a vector pass through
 * FromParts, which divides by the norm, so callers may hand it any non-zero multiple and rounding
 * does not build up over products. Slerp combines the product with the angle and axis form.
 */
#include <vek/math/quaternion.h>

VekMathQuaternion VekMathQuaternion::FromParts(double scalar, const VekMathVector& vector) {
  const double norm = std::sqrt(scalar * scalar + vector.SquareNorm());
  VekMathQuaternion result;
  result.scalar_ = scalar / norm;
  result.vector_ = vector / norm;
  return result;
}

VekMathQuaternion VekMathQuaternion::RotMatrixToQuaternion(const VekMath3x3Matrix& rotation) {
  // Each branch gives the quaternion times its own largest component.
  const VekMath3x3Matrix& m = rotation;
  const VekMathVector skew(m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1));
  const double trace = m(0, 0) + m(1, 1) + m(2, 2);
  if (trace > 0) return FromParts(1 + trace, skew);
  // With no positive trace the scalar part may be near zero, so the largest diagonal entry leads.
  // A half turn about z has the diagonal -1, -1, 1 and trace -1: the vector becomes (0, 0, 4), the
  // scalar 0.
  int largest = m(1, 1) > m(0, 0) ? 1 : 0;
  if (m(2, 2) > m(largest, largest)) largest = 2;
  VekMathVector vector = m.GetRow(largest) + m.GetColumn(largest);
  vector[largest] += 1 - trace;
  return FromParts(skew[largest], vector);
}

VekMath3x3Matrix VekMathQuaternion::GetMatrix() const {
  return VekMath3x3Matrix::FromColumns(*this * VekMathI, *this * VekMathJ, *this * VekMathK);
}

VekMathRotationData VekMathQuaternion::GetRotationData() const {
  const double sine = vector_.Norm();
  if (sine <= VekMathEpsilon) return {};
  int largest = std::abs(vector_.y) > std::abs(vector_.x) ? 1 : 0;
  if (std::abs(vector_.z) >= std::abs(vector_[largest])) largest = 2;
  // A quaternion and its negative are the same rotation; the sign is chosen to make the axis's
  // largest component positive. A quarter turn about -z comes out as 270 degrees about +z.
  const double sign = vector_[largest] < 0 ? -1 : 1;
  return {2 * std::atan2(sine, sign * scalar_), sign * vector_};
}

VekMathQuaternion VekMathQuaternion::Slerp(const VekMathQuaternion& other, double fraction) const {
  const auto [angle, axis] = (other * Inverse()).GetRotationData();
  // The remainder takes the shorter way round: 270 degrees becomes -90.
  return VekMathQuaternion(axis, fraction * std::remainder(angle, Vek2PI)) * *this;
}

VekMathQuaternion VekMathQuaternion::operator*(const VekMathQuaternion& first) const {
  return FromParts(scalar_ * first.scalar_ - vector_.Dot(first.vector_),
                   scalar_ * first.vector_ + first.scalar_ * vector_ + vector_.Cross(first.vector_));
}
