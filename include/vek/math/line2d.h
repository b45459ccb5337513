#pragma once

#include <vek/math/line.h>
#include <vek/math/point2d.h>

#include <optional>

/// An unbounded straight line of a plane, with parameter 0 and 1 at its two points (or at point and point + vector).
class VekMathLine2D {
 public:
  /// The x axis.
  VekMathLine2D() = default;
  VekMathLine2D(const VekMathPoint2D& origin, const VekMathVector2D& vector) : origin_(origin), vector_(vector) {}
  VekMathLine2D(const VekMathPoint2D& first, const VekMathPoint2D& second) : VekMathLine2D(first, second - first) {}

  const VekMathPoint2D& GetOrigin() const { return origin_; }
  VekMathDirection2D GetDirection() const { return vector_; }
  /// The length of one unit of parameter.
  double GetScale() const { return vector_.Norm(); }

  VekMathPoint2D EvalPoint(double param) const { return origin_ + param * vector_; }
  /// The parameter of a point's projection.
  double GetParam(const VekMathPoint2D& point) const {
    return vector_.SquareNorm() == 0 ? 0 : (point - origin_).Dot(vector_) / vector_.SquareNorm();
  }
  VekMathPoint2D Project(const VekMathPoint2D& point) const { return EvalPoint(GetParam(point)); }
  /// Positive on the left.
  double SignedDistanceTo(const VekMathPoint2D& point) const { return GetDirection().Cross(point - origin_); }
  double DistanceTo(const VekMathPoint2D& point) const { return std::abs(SignedDistanceTo(point)); }

  /// Where the two lines cross; nothing when they are parallel.
  std::optional<VekMathLineParams> Intersect(const VekMathLine2D& other) const {
    const double cross = vector_.Cross(other.vector_);
    if (cross * cross <= VekMathSquareEpsilon * vector_.SquareNorm() * other.vector_.SquareNorm()) return std::nullopt;
    const VekMathVector2D offset = other.origin_ - origin_;
    return VekMathLineParams{offset.Cross(other.vector_) / cross, offset.Cross(vector_) / cross};
  }

 private:
  VekMathPoint2D origin_;
  VekMathVector2D vector_{1, 0};
};
