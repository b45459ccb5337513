#pragma once

#include <vek/base/export.h>
#include <vek/math/point2d.h>

#include <span>
#include <vector>

/// The corners of the convex hull, counter-clockwise from the one of lowest x, without aligned or repeated points.
VEK_API std::vector<VekMathPoint2D> VekComputeConvexHull(std::span<const VekMathPoint2D> points);

/// An oriented rectangle. Its second axis is a quarter turn to the left of the first.
class VEK_API VekMathOBB2D {
 public:
  VekMathOBB2D() = default;
  explicit VekMathOBB2D(std::span<const VekMathPoint2D> points) { DefineOBB(points); }

  /// Becomes the rectangle of least area round the points; of no size without any.
  void DefineOBB(std::span<const VekMathPoint2D> points);

  const VekMathPoint2D& GetCenter() const { return center_; }
  const VekMathDirection2D& GetFirstAxis() const { return axis_; }
  VekMathDirection2D GetSecondAxis() const { return axis_.Orthogonal(); }
  /// Along the first and the second axis.
  const VekMathVector2D& GetHalfSizes() const { return half_sizes_; }
  double Area() const { return 4 * half_sizes_.x * half_sizes_.y; }

 private:
  VekMathPoint2D center_;
  VekMathDirection2D axis_;
  VekMathVector2D half_sizes_;
};
