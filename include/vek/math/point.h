/*
 * Keeps positions apart from displacements: two points subtract to a vector, and a vector moves a
 * point. Distances and interpolation go through AsVector to use the vector arithmetic, and the
 * explicit constructor turns a result back into a point. The free operators take their point by
 * value and apply the compound ones to that copy.
 */
#pragma once

#include <vek/math/vector.h>

/// A position in space.
struct VekMathPoint {
  double x = 0;
  double y = 0;
  double z = 0;

  constexpr VekMathPoint() = default;
  constexpr VekMathPoint(double x, double y, double z) : x(x), y(y), z(z) {}
  constexpr explicit VekMathPoint(const VekMathVector& from_origin)
      : x(from_origin.x), y(from_origin.y), z(from_origin.z) {}

  /// The coordinate along axis 0, 1 or 2.
  constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
  // An axis other than 0 and 1 selects z.
  constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }

  /// The vector from the origin to this point.
  constexpr VekMathVector AsVector() const { return {x, y, z}; }
  constexpr double SquareDistanceTo(const VekMathPoint& other) const {
    return (AsVector() - other.AsVector()).SquareNorm();
  }
  double DistanceTo(const VekMathPoint& other) const { return std::sqrt(SquareDistanceTo(other)); }
  bool IsFinite() const { return AsVector().IsFinite(); }

  /// The point at a fraction of the way to another; exactly the ends at 0 and 1.
  constexpr VekMathPoint Lerp(const VekMathPoint& other, double fraction) const {
    // Weighting both ends avoids the rounding of a difference at fraction 1. From x = 2 to x = 10,
    // 0.25 gives 0.75 * 2 + 0.25 * 10 = 4; fractions outside [0, 1] extrapolate.
    return VekMathPoint((1 - fraction) * AsVector() + fraction * other.AsVector());
  }
  constexpr VekMathPoint Midpoint(const VekMathPoint& other) const { return Lerp(other, 0.5); }

  constexpr VekMathPoint& operator+=(const VekMathVector& v) { return *this = {x + v.x, y + v.y, z + v.z}; }
  constexpr VekMathPoint& operator-=(const VekMathVector& v) { return *this = {x - v.x, y - v.y, z - v.z}; }
  // Exact, without a tolerance; a NaN coordinate makes a point unequal to itself.
  friend constexpr bool operator==(const VekMathPoint&, const VekMathPoint&) = default;
};

constexpr VekMathVector operator-(const VekMathPoint& a, const VekMathPoint& b) { return a.AsVector() - b.AsVector(); }
constexpr VekMathPoint operator+(VekMathPoint p, const VekMathVector& v) { return p += v; }
constexpr VekMathPoint operator-(VekMathPoint p, const VekMathVector& v) { return p -= v; }

inline constexpr VekMathPoint VekMathO;
