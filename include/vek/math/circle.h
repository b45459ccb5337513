#pragma once

#include <vek/math/plane.h>

#include <optional>
#include <vector>

/// A full circle in space, centred at the origin of its plane. Angles are in radians from the plane's first direction
/// towards its second.
class VEK_API VekMathCircle {
 public:
  VekMathCircle() = default;
  VekMathCircle(const VekMathPlane& plane, double radius) : plane_(plane), radius_(radius) {}
  /// The circle that starts at a and meets b before c; nothing when the points are aligned.
  static std::optional<VekMathCircle> Through(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c);

  const VekMathPlane& GetPlane() const { return plane_; }
  const VekMathPoint& GetCenter() const { return plane_.GetOrigin(); }
  double GetRadius() const { return radius_; }

  VekMathPoint EvalPoint(double angle) const {
    return plane_.EvalPoint(radius_ * std::cos(angle), radius_ * std::sin(angle));
  }
  VekMathDirection EvalTangent(double angle) const { return plane_.EvalVector({-std::sin(angle), std::cos(angle)}); }
  /// The angle of the nearest point of the circle, in [0, 2 pi).
  double GetAngle(const VekMathPoint& point) const;
  double DistanceTo(const VekMathPoint& point) const { return point.DistanceTo(EvalPoint(GetAngle(point))); }

  /// The angles on this circle, increasing, at which it meets the other shape within a distance. A tangency gives one;
  /// a circle that lies in the plane, or coincides with the other circle, gives none.
  std::vector<double> Intersect(const VekMathPlane& plane, double tolerance) const;
  std::vector<double> Intersect(const VekMathLine& line, double tolerance) const;
  std::vector<double> Intersect(const VekMathCircle& other, double tolerance) const;

 private:
  VekMathPlane plane_;
  double radius_ = 1;
};
