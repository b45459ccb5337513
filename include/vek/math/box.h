#pragma once

#include <vek/math/point.h>

#include <array>

/// A box along the absolute axes. It starts empty; a flat box or a single point is not empty. Touching counts as
/// meeting and as containing.
class VEK_API VekMathBox {
 public:
  constexpr VekMathBox() = default;
  /// Empty when a minimum exceeds its maximum.
  VekMathBox(double x_min, double x_max, double y_min, double y_max, double z_min, double z_max);
  /// The box of two opposite corners, in any order.
  VekMathBox(const VekMathPoint& corner, const VekMathPoint& opposite) {
    AddInside(corner);
    AddInside(opposite);
  }

  bool IsEmpty() const { return low_.x > high_.x; }
  const VekMathPoint& GetLow() const { return low_; }
  const VekMathPoint& GetHigh() const { return high_; }
  /// In the order x_min, x_max, y_min, y_max, z_min, z_max.
  std::array<double, 6> GetLimits() const { return {low_.x, high_.x, low_.y, high_.y, low_.z, high_.z}; }
  /// Bits 0, 1 and 2 of a corner's index choose the high x, y and z.
  std::array<VekMathPoint, 8> GetCorners() const;
  VekMathPoint GetCenter() const { return low_.Midpoint(high_); }
  /// The three side lengths; null when empty.
  VekMathVector GetSize() const { return IsEmpty() ? VekMathVector() : high_ - low_; }
  double Diagonal() const { return GetSize().Norm(); }
  double Volume() const {
    const VekMathVector size = GetSize();
    return size.x * size.y * size.z;
  }

  void AddInside(const VekMathPoint& point) { Extend(point, point); }
  void AddInside(const VekMathBox& box) { Extend(box.low_, box.high_); }
  /// This box with every side moved out by a margin. An empty box stays empty.
  VekMathBox Inflated(double margin) const;
  VekMathBox Intersection(const VekMathBox& other) const;

  bool IsContaining(const VekMathPoint& point, double tolerance = 0) const { return Meets(point, point, tolerance); }
  /// An empty box is contained in any other.
  bool IsContaining(const VekMathBox& other, double tolerance = 0) const {
    return other.IsEmpty() || (IsContaining(other.low_, tolerance) && IsContaining(other.high_, tolerance));
  }
  bool IsIntersecting(const VekMathBox& other, double tolerance = 0) const {
    return !other.IsEmpty() && Meets(other.low_, other.high_, tolerance);
  }
  /// Whether the segment between two points meets the box.
  bool IsIntersecting(const VekMathPoint& start, const VekMathPoint& end, double tolerance = 0) const;
  /// 0 inside the box; beyond any real distance when a box is empty.
  double DistanceTo(const VekMathPoint& point) const { return GapTo(point, point); }
  double DistanceTo(const VekMathBox& other) const { return GapTo(other.low_, other.high_); }

  friend bool operator==(const VekMathBox&, const VekMathBox&) = default;

 private:
  static constexpr double kFar = 1e150;

  void Extend(const VekMathPoint& low, const VekMathPoint& high) {
    low_ = {low.x < low_.x ? low.x : low_.x, low.y < low_.y ? low.y : low_.y, low.z < low_.z ? low.z : low_.z};
    high_ = {high.x > high_.x ? high.x : high_.x, high.y > high_.y ? high.y : high_.y,
             high.z > high_.z ? high.z : high_.z};
  }
  bool Meets(const VekMathPoint& low, const VekMathPoint& high, double tolerance) const {
    return low.x <= high_.x + tolerance && high.x >= low_.x - tolerance && low.y <= high_.y + tolerance &&
           high.y >= low_.y - tolerance && low.z <= high_.z + tolerance && high.z >= low_.z - tolerance;
  }
  double GapTo(const VekMathPoint& low, const VekMathPoint& high) const;

  VekMathPoint low_{kFar, kFar, kFar};
  VekMathPoint high_{-kFar, -kFar, -kFar};
};
