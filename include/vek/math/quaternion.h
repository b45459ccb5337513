#pragma once

#include <vek/math/matrix.h>

/// A right-handed turn about a direction, in radians.
struct VekMathRotationData {
  double angle = 0;
  VekMathDirection axis = VekMathK;
};

/// A rotation as a unit quaternion; the identity by default. `A * B` applies B first.
class VEK_API VekMathQuaternion {
 public:
  constexpr VekMathQuaternion() = default;
  VekMathQuaternion(const VekMathDirection& axis, double angle)
      : scalar_(std::cos(angle / 2)), vector_(std::sin(angle / 2) * axis) {}
  /// The matrix must be a rotation.
  static VekMathQuaternion RotMatrixToQuaternion(const VekMath3x3Matrix& rotation);

  double GetScalar() const { return scalar_; }
  const VekMathVector& GetVector() const { return vector_; }
  VekMath3x3Matrix GetMatrix() const;
  /// The angle is in [0, 2 pi) and the largest coordinate of the axis is positive, so a turn about z comes back about
  /// +z whatever its size.
  VekMathRotationData GetRotationData() const;

  VekMathQuaternion Inverse() const { return FromParts(scalar_, -vector_); }
  /// The rotation at a fraction of the shortest way to another, at constant speed.
  VekMathQuaternion Slerp(const VekMathQuaternion& other, double fraction) const;

  VekMathQuaternion operator*(const VekMathQuaternion& first) const;
  VekMathVector operator*(const VekMathVector& v) const {
    return v + 2 * vector_.Cross(scalar_ * v + vector_.Cross(v));
  }

 private:
  static VekMathQuaternion FromParts(double scalar, const VekMathVector& vector);

  double scalar_ = 1;
  VekMathVector vector_;
};
