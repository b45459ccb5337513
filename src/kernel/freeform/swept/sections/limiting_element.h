#pragma once

#include <vek/geometry/geometry.h>
#include <vek/math/line.h>
#include <vek/math/plane.h>
#include <vek/math/tolerance.h>

#include <functional>
#include <optional>

namespace vek::freeform {

/// A surface, a face or a body on which sections end. A plane has no bounds, and a face stands for its surface.
class LimitingElement {
 public:
  explicit LimitingElement(const VekGeometry& geometry);
  LimitingElement(const VekMathPlane& plane, const VekTolerance& tolerance);

  /// The parameter at which a line of unit scale first meets the element: ahead of its origin, or else behind it.
  std::optional<double> FindFirstHit(const VekMathLine& line) const;
  /// The parameter of the crossing that is reached from `seed`.
  std::optional<double> FollowHit(const VekMathLine& line, double seed) const;
  /// The nearest point of the curve along which `plane` cuts the element, for a point of that plane.
  std::optional<VekMathPoint> FindNearestInPlane(const VekMathPoint& point, const VekMathVector& plane_normal) const;
  /// Whether a line touches the element at its origin, which lies on it.
  bool IsTangent(const VekMathLine& line) const;

 private:
  void SetPlane(const VekMathPlane& plane);
  std::optional<double> March(const VekMathLine& line, double sense) const;

  VekTolerance tolerance_;
  std::optional<VekMathPlane> plane_;
  std::function<VekMathPoint(const VekMathPoint&)> nearest_;
};

}  // namespace vek::freeform
