#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

namespace vek::freeform {

/// A position on a curve with its first two derivatives by arc length, in the direction of travel.
struct Jet {
  VekMathVector value;
  VekMathVector d1;
  VekMathVector d2;
};

/// The coordinates in which a curve is bent: those of space, or (u, v, 0) on a surface.
class Chart {
 public:
  explicit Chart(VekSurface* surface = nullptr) : surface_(surface) {}

  static VekMathVector Coordinates(const VekSurParam& param) { return {param.u, param.v, 0}; }
  static VekSurParam Param(const VekMathVector& coordinates) { return {coordinates.x, coordinates.y}; }

  /// Null in space.
  VekSurface* GetSurface() const { return surface_; }

  VekMathPoint InSpace(const VekMathVector& place) const;
  Jet InSpace(const Jet& jet) const;
  /// The change of coordinates at `place` that comes nearest to a vector of space.
  VekMathVector FromSpace(const VekMathVector& place, const VekMathVector& vector) const;
  /// The place nearest to a point, looked for from `seed`.
  VekMathVector Nearest(const VekMathPoint& point, const VekMathVector& seed) const;
  /// `place`, moved by whole periods as near to `target` as it can be.
  VekMathVector Unwrapped(const VekMathVector& place, const VekMathVector& target) const;

  bool operator==(const Chart&) const = default;

 private:
  VekSurface* surface_;
};

}  // namespace vek::freeform
