#pragma once

#include <vek/base/export.h>
#include <vek/math/constants.h>

#include <cmath>

struct VekMathDirection;

/// A vector in spherical coordinates, in radians.
struct VekMathSphericalCoord {
  double length = 0;
  double azimuth = 0;    ///< about z from the x axis, in [0, 2 pi); 0 along z
  double elevation = 0;  ///< above the xy plane, in [-pi/2, pi/2]
};

/// A displacement in space.
struct VEK_API VekMathVector {
  double x = 0;
  double y = 0;
  double z = 0;

  constexpr VekMathVector() = default;
  constexpr VekMathVector(double x, double y, double z) : x(x), y(y), z(z) {}

  /// The coordinate along axis 0, 1 or 2.
  constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
  constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }

  constexpr double Dot(const VekMathVector& other) const { return x * other.x + y * other.y + z * other.z; }
  constexpr VekMathVector Cross(const VekMathVector& other) const {
    return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
  }
  constexpr double SquareNorm() const { return Dot(*this); }
  double Norm() const { return std::sqrt(SquareNorm()); }
  bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  /// The unit vector of the same direction. A null vector stays null.
  VekMathVector Normalized() const {
    const double norm = Norm();
    return norm == 0 ? VekMathVector() : VekMathVector(x / norm, y / norm, z / norm);
  }
  void Normalize() { *this = Normalized(); }

  /// What is left of this vector without its component along a unit vector.
  constexpr VekMathVector Rejection(const VekMathVector& unit) const {
    const double along = Dot(unit);
    return {x - along * unit.x, y - along * unit.y, z - along * unit.z};
  }
  /// Some direction normal to this vector: x for z, y for x and z for y.
  VekMathDirection Orthogonal() const;
  /// This vector turned by an angle in radians about a direction, right-handed.
  VekMathVector Rotated(const VekMathDirection& axis, double angle) const;

  /// In radians, in [0, pi]; 0 with a null vector.
  double GetAngleTo(const VekMathVector& other) const;
  /// In radians, in [0, 2 pi), counter-clockwise seen from the tip of `about`.
  double GetAngleTo(const VekMathVector& other, const VekMathVector& about) const;
  /// In degrees, in [0, 180].
  double AngleTo(const VekMathVector& other) const { return VekRadiansToDegrees(GetAngleTo(other)); }

  /// Whether the two lie along one line, in either sense, within an angle. A null vector is parallel to all.
  bool IsParallel(const VekMathVector& other, double angle = VekMathEpsilon) const;
  /// Whether the two are normal to each other, within an angle. A null vector is orthogonal to all.
  bool IsOrthogonal(const VekMathVector& other, double angle = VekMathEpsilon) const;

  VekMathSphericalCoord GetSphericalCoord() const;

  constexpr VekMathVector& operator+=(const VekMathVector& v) { return *this = {x + v.x, y + v.y, z + v.z}; }
  constexpr VekMathVector& operator-=(const VekMathVector& v) { return *this = {x - v.x, y - v.y, z - v.z}; }
  constexpr VekMathVector& operator*=(double k) { return *this = {x * k, y * k, z * k}; }
  constexpr VekMathVector& operator/=(double k) { return *this = {x / k, y / k, z / k}; }
  friend constexpr bool operator==(const VekMathVector&, const VekMathVector&) = default;
};

constexpr VekMathVector operator-(const VekMathVector& v) { return {-v.x, -v.y, -v.z}; }
constexpr VekMathVector operator+(VekMathVector a, const VekMathVector& b) { return a += b; }
constexpr VekMathVector operator-(VekMathVector a, const VekMathVector& b) { return a -= b; }
constexpr VekMathVector operator*(VekMathVector v, double k) { return v *= k; }
constexpr VekMathVector operator*(double k, VekMathVector v) { return v *= k; }
constexpr VekMathVector operator/(VekMathVector v, double k) { return v /= k; }

/// A unit vector. Any vector converts to its direction; a null one gives (1, 0, 0), and the direction remembers that
/// it stands for no direction at all.
struct VEK_API VekMathDirection : VekMathVector {
  constexpr VekMathDirection() : VekMathVector(1, 0, 0) {}
  VekMathDirection(const VekMathVector& vector)
      : VekMathVector(vector.SquareNorm() == 0 ? VekMathVector(1, 0, 0) : vector.Normalized()),
        from_null_vector_(vector.SquareNorm() == 0) {}
  VekMathDirection(double x, double y, double z) : VekMathDirection(VekMathVector(x, y, z)) {}

  /// Takes a vector that is known to be of unit length, bit for bit.
  static constexpr VekMathDirection FromUnit(const VekMathVector& unit) {
    VekMathDirection direction;
    static_cast<VekMathVector&>(direction) = unit;
    return direction;
  }

  /// Whether this was made from a null vector, so that a caller that needs a true direction can refuse it.
  constexpr bool IsFromNullVector() const { return from_null_vector_; }

 private:
  bool from_null_vector_ = false;
};

constexpr VekMathDirection operator-(const VekMathDirection& d) {
  return VekMathDirection::FromUnit({-d.x, -d.y, -d.z});
}

inline constexpr VekMathDirection VekMathI = VekMathDirection::FromUnit({1, 0, 0});
inline constexpr VekMathDirection VekMathJ = VekMathDirection::FromUnit({0, 1, 0});
inline constexpr VekMathDirection VekMathK = VekMathDirection::FromUnit({0, 0, 1});
