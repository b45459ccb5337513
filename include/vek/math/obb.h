#pragma once

#include <vek/math/axis.h>

#include <span>

/// A tight oriented box round points. It is never larger than their box along the absolute axes.
class VEK_API VekMathOBB {
 public:
  VekMathOBB() = default;
  /// Of no size without any point.
  explicit VekMathOBB(std::span<const VekMathPoint> points);

  /// At the centre of the box; orthonormal and right-handed.
  const VekMathAxis& GetAxis() const { return axis_; }
  const VekMathPoint& GetCenter() const { return axis_.GetOrigin(); }
  /// Along the three directions.
  const VekMathVector& GetHalfExtents() const { return half_extents_; }
  double Volume() const { return 8 * half_extents_.x * half_extents_.y * half_extents_.z; }

 private:
  VekMathAxis axis_;
  VekMathVector half_extents_;
};
