#pragma once

#include <vek/geometry/fwd.h>

#include <algorithm>
#include <cmath>

/// A range of one parameter. It always runs from low to high: a direction of travel is a separate sign.
struct VekCrvLimits {
  double low = 0;
  double high = 0;

  /// The range between two values given in any order.
  static constexpr VekCrvLimits Between(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

  constexpr double Span() const { return high - low; }
  constexpr double Middle() const { return (low + high) / 2; }
  /// The parameter at a fraction of the range: exactly `low` at 0 and `high` at 1.
  constexpr double At(double fraction) const { return fraction == 1 ? high : low + fraction * (high - low); }
  constexpr double FractionOf(double param) const { return (param - low) / (high - low); }
  constexpr double Clamp(double param) const { return std::min(std::max(param, low), high); }
  constexpr bool Contains(double param, double tolerance = 0) const {
    return param >= low - tolerance && param <= high + tolerance;
  }
  constexpr bool Contains(const VekCrvLimits& other, double tolerance = 0) const {
    return Contains(other.low, tolerance) && Contains(other.high, tolerance);
  }
  constexpr VekCrvLimits Union(const VekCrvLimits& other) const {
    return {std::min(low, other.low), std::max(high, other.high)};
  }
  /// The common part; its span is negative when there is none.
  constexpr VekCrvLimits Intersection(const VekCrvLimits& other) const {
    return {std::max(low, other.low), std::min(high, other.high)};
  }
  constexpr VekCrvLimits Inflated(double margin) const { return {low - margin, high + margin}; }
  /// True for finite bounds with low < high.
  bool IsValid() const { return std::isfinite(high - low) && low < high; }

  bool operator==(const VekCrvLimits&) const = default;
};

/// One of the two parameters of a surface.
enum class VekSurDirection { kU = 1, kV = 2 };

constexpr VekSurDirection VekOtherDirection(VekSurDirection direction) {
  return direction == VekSurDirection::kU ? VekSurDirection::kV : VekSurDirection::kU;
}

/// A position, or a vector, in the parameter plane of a surface.
struct VekSurParam {
  double u = 0;
  double v = 0;

  constexpr double& operator[](VekSurDirection direction) { return direction == VekSurDirection::kU ? u : v; }
  constexpr double operator[](VekSurDirection direction) const { return direction == VekSurDirection::kU ? u : v; }

  constexpr VekSurParam operator+(const VekSurParam& other) const { return {u + other.u, v + other.v}; }
  constexpr VekSurParam operator-(const VekSurParam& other) const { return {u - other.u, v - other.v}; }
  constexpr VekSurParam operator-() const { return {-u, -v}; }
  constexpr VekSurParam operator*(double factor) const { return {u * factor, v * factor}; }
  constexpr VekSurParam operator/(double divisor) const { return {u / divisor, v / divisor}; }
  friend constexpr VekSurParam operator*(double factor, const VekSurParam& param) { return param * factor; }

  constexpr double Dot(const VekSurParam& other) const { return u * other.u + v * other.v; }
  constexpr double Cross(const VekSurParam& other) const { return u * other.v - v * other.u; }
  double Norm() const { return std::sqrt(Dot(*this)); }
  double DistanceTo(const VekSurParam& other) const { return (*this - other).Norm(); }
  bool IsFinite() const { return std::isfinite(u) && std::isfinite(v); }

  bool operator==(const VekSurParam&) const = default;
};

/// A rectangle in the parameter plane of a surface.
struct VekSurLimits {
  VekCrvLimits u;
  VekCrvLimits v;

  /// The rectangle with two opposite corners given in any order.
  static constexpr VekSurLimits Between(const VekSurParam& a, const VekSurParam& b) {
    return {VekCrvLimits::Between(a.u, b.u), VekCrvLimits::Between(a.v, b.v)};
  }

  constexpr VekCrvLimits& operator[](VekSurDirection direction) { return direction == VekSurDirection::kU ? u : v; }
  constexpr const VekCrvLimits& operator[](VekSurDirection direction) const {
    return direction == VekSurDirection::kU ? u : v;
  }

  constexpr VekSurParam Low() const { return {u.low, v.low}; }
  constexpr VekSurParam High() const { return {u.high, v.high}; }
  constexpr VekSurParam Middle() const { return {u.Middle(), v.Middle()}; }
  constexpr VekSurParam At(double u_fraction, double v_fraction) const { return {u.At(u_fraction), v.At(v_fraction)}; }
  constexpr VekSurParam Clamp(const VekSurParam& param) const { return {u.Clamp(param.u), v.Clamp(param.v)}; }
  constexpr bool Contains(const VekSurParam& param, double tolerance = 0) const {
    return u.Contains(param.u, tolerance) && v.Contains(param.v, tolerance);
  }
  constexpr bool Contains(const VekSurLimits& other, double tolerance = 0) const {
    return u.Contains(other.u, tolerance) && v.Contains(other.v, tolerance);
  }
  constexpr VekSurLimits Union(const VekSurLimits& other) const { return {u.Union(other.u), v.Union(other.v)}; }
  constexpr VekSurLimits Union(const VekSurParam& param) const { return Union(Between(param, param)); }
  constexpr VekSurLimits Intersection(const VekSurLimits& other) const {
    return {u.Intersection(other.u), v.Intersection(other.v)};
  }
  constexpr VekSurLimits Inflated(double margin) const { return {u.Inflated(margin), v.Inflated(margin)}; }
  bool IsValid() const { return u.IsValid() && v.IsValid(); }

  bool operator==(const VekSurLimits&) const = default;
};

/// An affine map of the parameter plane: (u, v) goes to origin + u * u_image + v * v_image.
struct VekSurParamMap {
  VekSurParam origin;
  VekSurParam u_image = {1, 0};
  VekSurParam v_image = {0, 1};

  constexpr VekSurParam MapVector(const VekSurParam& vector) const { return u_image * vector.u + v_image * vector.v; }
  constexpr VekSurParam Map(const VekSurParam& param) const { return origin + MapVector(param); }
  constexpr double Determinant() const { return u_image.Cross(v_image); }
  /// The map must not be singular.
  constexpr VekSurParamMap Inverse() const {
    VekSurParamMap inverse{
        {}, VekSurParam{v_image.v, -u_image.v} / Determinant(), VekSurParam{-v_image.u, u_image.u} / Determinant()};
    inverse.origin = -inverse.MapVector(origin);
    return inverse;
  }
  /// The smallest rectangle that holds the image of `limits`.
  constexpr VekSurLimits MapLimits(const VekSurLimits& limits) const {
    return VekSurLimits::Between(Map(limits.Low()), Map(limits.High()))
        .Union(VekSurLimits::Between(Map(limits.At(0, 1)), Map(limits.At(1, 0))));
  }
};

/// Which of two arcs that meet at a knot is evaluated there.
enum class VekKnotSide {
  kInside,  ///< the arc after the knot, but the one before it at the high end of the current limits
  kBefore,
  kAfter,
};

/// A parameter at which two arcs of a curve, or two rows of patches of a surface, meet.
struct VekKnot {
  double param = 0;
  int continuity = 0;  ///< the highest order of derivative that is continuous there
};

/// Asks for every knot, however smooth.
inline constexpr int kVekAllKnots = 1000;

/// The value that differs from `param` by whole periods and is nearest to `target`.
inline double VekNearestPeriodic(double param, double target, double period) {
  return param + period * std::round((target - param) / period);
}
