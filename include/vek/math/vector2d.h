#pragma once

#include <vek/math/constants.h>

#include <cmath>

/// A displacement in a plane.
struct VekMathVector2D {
  double x = 0;
  double y = 0;

  constexpr VekMathVector2D() = default;
  constexpr VekMathVector2D(double x, double y) : x(x), y(y) {}

  /// The coordinate along axis 0 or 1.
  constexpr double operator[](int axis) const { return axis == 0 ? x : y; }
  constexpr double& operator[](int axis) { return axis == 0 ? x : y; }

  constexpr double Dot(const VekMathVector2D& other) const { return x * other.x + y * other.y; }
  /// Positive when the other vector points to the left of this one.
  constexpr double Cross(const VekMathVector2D& other) const { return x * other.y - y * other.x; }
  constexpr double SquareNorm() const { return Dot(*this); }
  double Norm() const { return std::sqrt(SquareNorm()); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y); }

  /// The unit vector of the same direction. A null vector stays null.
  VekMathVector2D Normalized() const {
    const double norm = Norm();
    return norm == 0 ? VekMathVector2D() : VekMathVector2D(x / norm, y / norm);
  }
  void Normalize() { *this = Normalized(); }

  /// This vector turned a quarter turn to the left.
  constexpr VekMathVector2D Orthogonal() const { return {-y, x}; }

  /// Signed, in radians, in (-pi, pi]; 0 with a null vector.
  double GetAngleTo(const VekMathVector2D& other) const {
    const double sine = Cross(other);
    if (sine == 0) return Dot(other) < 0 ? VekPI : 0;
    return std::atan2(sine, Dot(other));
  }

  /// Whether the two lie along one line, in either sense, within an angle. A null vector is parallel to all.
  bool IsParallel(const VekMathVector2D& other, double angle = VekMathEpsilon) const {
    return std::atan2(std::abs(Cross(other)), std::abs(Dot(other))) <= angle;
  }

  constexpr VekMathVector2D& operator+=(const VekMathVector2D& v) { return *this = {x + v.x, y + v.y}; }
  constexpr VekMathVector2D& operator-=(const VekMathVector2D& v) { return *this = {x - v.x, y - v.y}; }
  constexpr VekMathVector2D& operator*=(double k) { return *this = {x * k, y * k}; }
  constexpr VekMathVector2D& operator/=(double k) { return *this = {x / k, y / k}; }
  friend constexpr bool operator==(const VekMathVector2D&, const VekMathVector2D&) = default;
};

constexpr VekMathVector2D operator-(const VekMathVector2D& v) { return {-v.x, -v.y}; }
constexpr VekMathVector2D operator+(VekMathVector2D a, const VekMathVector2D& b) { return a += b; }
constexpr VekMathVector2D operator-(VekMathVector2D a, const VekMathVector2D& b) { return a -= b; }
constexpr VekMathVector2D operator*(VekMathVector2D v, double k) { return v *= k; }
constexpr VekMathVector2D operator*(double k, VekMathVector2D v) { return v *= k; }
constexpr VekMathVector2D operator/(VekMathVector2D v, double k) { return v /= k; }

/// A unit vector in a plane. Any vector converts to its direction; a null one gives (1, 0).
struct VekMathDirection2D : VekMathVector2D {
  constexpr VekMathDirection2D() : VekMathVector2D(1, 0) {}
  VekMathDirection2D(const VekMathVector2D& vector)
      : VekMathVector2D(vector.SquareNorm() == 0 ? VekMathVector2D(1, 0) : vector.Normalized()) {}
  VekMathDirection2D(double x, double y) : VekMathDirection2D(VekMathVector2D(x, y)) {}
};
