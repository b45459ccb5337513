#pragma once

#include <vek/base/export.h>
#include <vek/math/point2d.h>

#include <array>

/// A rectangle along the axes of a plane. It starts empty; a flat box or a single point is not empty. Touching counts
/// as meeting and as containing.
class VEK_API VekMathBox2D {
 public:
  constexpr VekMathBox2D() = default;
  /// Empty when a minimum exceeds its maximum.
  VekMathBox2D(double x_min, double x_max, double y_min, double y_max) {
    if (x_min <= x_max && y_min <= y_max) Extend({x_min, y_min}, {x_max, y_max});
  }
  /// The box of two opposite corners, in any order.
  VekMathBox2D(const VekMathPoint2D& corner, const VekMathPoint2D& opposite) {
    AddInside(corner);
    AddInside(opposite);
  }

  bool IsEmpty() const { return low_.x > high_.x; }
  const VekMathPoint2D& GetLow() const { return low_; }
  const VekMathPoint2D& GetHigh() const { return high_; }
  /// In the order x_min, x_max, y_min, y_max.
  std::array<double, 4> GetLimits() const { return {low_.x, high_.x, low_.y, high_.y}; }
  /// Counter-clockwise from the low corner.
  std::array<VekMathPoint2D, 4> GetCorners() const { return {{low_, {high_.x, low_.y}, high_, {low_.x, high_.y}}}; }
  VekMathPoint2D GetCenter() const { return low_.Midpoint(high_); }
  /// The two side lengths; null when empty.
  VekMathVector2D GetSize() const { return IsEmpty() ? VekMathVector2D() : high_ - low_; }
  double Diagonal() const { return GetSize().Norm(); }
  double Area() const { return GetSize().x * GetSize().y; }

  void AddInside(const VekMathPoint2D& point) { Extend(point, point); }
  void AddInside(const VekMathBox2D& box) { Extend(box.low_, box.high_); }
  /// This box with every side moved out by a margin. An empty box stays empty.
  VekMathBox2D Inflated(double margin) const {
    return {low_.x - margin, high_.x + margin, low_.y - margin, high_.y + margin};
  }
  VekMathBox2D Intersection(const VekMathBox2D& other) const;

  bool IsContaining(const VekMathPoint2D& point, double tolerance = 0) const { return Meets(point, point, tolerance); }
  /// An empty box is contained in any other.
  bool IsContaining(const VekMathBox2D& other, double tolerance = 0) const {
    return other.IsEmpty() || (IsContaining(other.low_, tolerance) && IsContaining(other.high_, tolerance));
  }
  bool IsIntersecting(const VekMathBox2D& other, double tolerance = 0) const {
    return !other.IsEmpty() && Meets(other.low_, other.high_, tolerance);
  }
  /// Whether the segment between two points meets the box.
  bool IsIntersecting(const VekMathPoint2D& start, const VekMathPoint2D& end, double tolerance = 0) const;
  /// 0 inside the box; beyond any real distance when it is empty.
  double DistanceTo(const VekMathPoint2D& point) const;

  friend bool operator==(const VekMathBox2D&, const VekMathBox2D&) = default;

 private:
  static constexpr double kFar = 1e150;

  void Extend(const VekMathPoint2D& low, const VekMathPoint2D& high) {
    low_ = {low.x < low_.x ? low.x : low_.x, low.y < low_.y ? low.y : low_.y};
    high_ = {high.x > high_.x ? high.x : high_.x, high.y > high_.y ? high.y : high_.y};
  }
  bool Meets(const VekMathPoint2D& low, const VekMathPoint2D& high, double tolerance) const {
    return low.x <= high_.x + tolerance && high.x >= low_.x - tolerance && low.y <= high_.y + tolerance &&
           high.y >= low_.y - tolerance;
  }

  VekMathPoint2D low_{kFar, kFar};
  VekMathPoint2D high_{-kFar, -kFar};
};
