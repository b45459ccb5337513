#pragma once

#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <optional>

/// A place on each of two lines.
struct VekMathLineParams {
  double on_this = 0;
  double on_other = 0;
};

/// An unbounded straight line, with parameter 0 and 1 at its two points (or at point and point + vector).
class VEK_API VekMathLine {
 public:
  /// The x axis.
  VekMathLine() = default;
  VekMathLine(const VekMathPoint& origin, const VekMathVector& vector)
      : origin_(origin), direction_(vector), scale_(vector.Norm()) {}
  VekMathLine(const VekMathPoint& first, const VekMathPoint& second) : VekMathLine(first, second - first) {}
  VekMathLine(const VekMathPoint& origin, const VekMathDirection& direction, double scale)
      : origin_(origin), direction_(direction), scale_(scale) {}

  const VekMathPoint& GetOrigin() const { return origin_; }
  const VekMathDirection& GetDirection() const { return direction_; }
  /// The length of one unit of parameter.
  double GetScale() const { return scale_; }

  VekMathPoint EvalPoint(double param) const { return origin_ + param * scale_ * direction_; }
  /// The parameter of a point's projection.
  double GetParam(const VekMathPoint& point) const {
    return scale_ == 0 ? 0 : (point - origin_).Dot(direction_) / scale_;
  }
  VekMathPoint Project(const VekMathPoint& point) const { return point - (point - origin_).Rejection(direction_); }
  double DistanceTo(const VekMathPoint& point) const { return (point - origin_).Cross(direction_).Norm(); }
  double DistanceTo(const VekMathLine& other) const;

  /// Where the two lines come nearest; nothing when they are parallel.
  std::optional<VekMathLineParams> GetNearestParams(const VekMathLine& other) const;
  /// Where two segments come nearest; one such place when they are parallel.
  VekMathLineParams GetNearestParams(const VekMathInterval& range, const VekMathLine& other,
                                     const VekMathInterval& other_range) const;
  /// Where the two lines cross within a distance; nothing when they are parallel.
  std::optional<VekMathLineParams> Intersect(const VekMathLine& other, double tolerance) const;
  /// Where two segments meet within a distance; one common point when they overlap.
  std::optional<VekMathLineParams> Intersect(const VekMathInterval& range, const VekMathLine& other,
                                             const VekMathInterval& other_range, double tolerance) const;

 private:
  VekMathPoint origin_;
  VekMathDirection direction_;
  double scale_ = 1;
};
