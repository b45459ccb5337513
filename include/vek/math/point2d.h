/*
 * Gives positions in a plane their own type, so that a difference of points is a vector and only a
 * vector can shift a point. Measuring and blending work on the vectors from the origin, and the
 * result of a blend is converted back explicitly.
 */
#pragma once

#include <vek/math/vector2d.h>

/// A position in a plane.
struct VekMathPoint2D {
  double x = 0;
  double y = 0;

  constexpr VekMathPoint2D() = default;
  constexpr VekMathPoint2D(double x, double y) : x(x), y(y) {}
  constexpr explicit VekMathPoint2D(const VekMathVector2D& from_origin) : x(from_origin.x), y(from_origin.y) {}

  /// The coordinate along axis 0 or 1.
  constexpr double operator[](int axis) const { return axis == 0 ? x : y; }
  // An axis other than 0 selects y.
  constexpr double& operator[](int axis) { return axis == 0 ? x : y; }

  /// The vector from the origin to this point.
  constexpr VekMathVector2D AsVector() const { return {x, y}; }
  // Needs no root, so compare it with a squared tolerance: (1, 2) and (4, 6) give 9 + 16 = 25, for
  // a distance of 5.
  constexpr double SquareDistanceTo(const VekMathPoint2D& other) const {
    return (AsVector() - other.AsVector()).SquareNorm();
  }
  double DistanceTo(const VekMathPoint2D& other) const { return std::sqrt(SquareDistanceTo(other)); }
  bool IsFinite() const { return AsVector().IsFinite(); }

  /// The point at a fraction of the way to another; exactly the ends at 0 and 1.
  constexpr VekMathPoint2D Lerp(const VekMathPoint2D& other, double fraction) const {
    return VekMathPoint2D((1 - fraction) * AsVector() + fraction * other.AsVector());
  }
  // Each end is halved before the sum, so two coordinates near the largest double do not overflow.
  constexpr VekMathPoint2D Midpoint(const VekMathPoint2D& other) const { return Lerp(other, 0.5); }

  // Both sums are formed before the assignment, which replaces the whole point.
  constexpr VekMathPoint2D& operator+=(const VekMathVector2D& v) { return *this = {x + v.x, y + v.y}; }
  constexpr VekMathPoint2D& operator-=(const VekMathVector2D& v) { return *this = {x - v.x, y - v.y}; }
  friend constexpr bool operator==(const VekMathPoint2D&, const VekMathPoint2D&) = default;
};

constexpr VekMathVector2D operator-(const VekMathPoint2D& a, const VekMathPoint2D& b) { return {a.x - b.x, a.y - b.y}; }
constexpr VekMathPoint2D operator+(VekMathPoint2D p, const VekMathVector2D& v) { return p += v; }
constexpr VekMathPoint2D operator-(VekMathPoint2D p, const VekMathVector2D& v) { return p -= v; }
