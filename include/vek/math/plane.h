#pragma once

#include <vek/math/line.h>
#include <vek/math/point2d.h>

#include <optional>

/// An unbounded plane with an origin and two orthonormal directions. The normal is first x second.
class VEK_API VekMathPlane {
 public:
  /// The xy plane.
  constexpr VekMathPlane() = default;
  /// The first direction is `normal.Orthogonal()`.
  VekMathPlane(const VekMathPoint& origin, const VekMathVector& normal);
  /// As `Set`, but parallel vectors give some plane that holds them.
  VekMathPlane(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second);

  /// The plane at A with first direction AB and normal AB x AC; nothing when the points are aligned.
  static std::optional<VekMathPlane> Through(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c);
  /// Takes directions that are known to be orthonormal, bit for bit.
  static VekMathPlane FromOrthonormal(const VekMathPoint& origin, const VekMathDirection& first,
                                      const VekMathDirection& second);

  /// Keeps the first direction and orthonormalises the second. Changes nothing and fails when they are parallel.
  [[nodiscard]] bool Set(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second);
  void SetOrigin(const VekMathPoint& origin) { origin_ = origin; }

  const VekMathPoint& GetOrigin() const { return origin_; }
  const VekMathDirection& GetFirstDirection() const { return first_; }
  const VekMathDirection& GetSecondDirection() const { return second_; }
  VekMathDirection GetNormal() const { return VekMathDirection::FromUnit(first_.Cross(second_)); }

  VekMathPoint EvalPoint(double u, double v) const { return origin_ + u * first_ + v * second_; }
  VekMathPoint EvalPoint(const VekMathPoint2D& uv) const { return EvalPoint(uv.x, uv.y); }
  VekMathVector EvalVector(const VekMathVector2D& uv) const { return uv.x * first_ + uv.y * second_; }
  /// The plane coordinates of a projection.
  VekMathPoint2D GetCoordinates(const VekMathPoint& point) const {
    return VekMathPoint2D(GetComponents(point - origin_));
  }
  VekMathVector2D GetComponents(const VekMathVector& vector) const { return {vector.Dot(first_), vector.Dot(second_)}; }

  /// Positive on the side of the normal.
  double SignedDistanceTo(const VekMathPoint& point) const { return (point - origin_).Dot(GetNormal()); }
  double DistanceTo(const VekMathPoint& point) const { return std::abs(SignedDistanceTo(point)); }
  VekMathPoint Project(const VekMathPoint& point) const { return point - SignedDistanceTo(point) * GetNormal(); }
  VekMathVector Project(const VekMathVector& vector) const { return vector.Rejection(GetNormal()); }

  /// The line's parameter at the crossing; nothing when it is parallel to the plane.
  std::optional<double> Intersect(const VekMathLine& line) const;
  /// The common line, along this normal x the other's; nothing when the planes are parallel.
  std::optional<VekMathLine> Intersect(const VekMathPlane& other) const;

 private:
  VekMathPoint origin_;
  VekMathDirection first_ = VekMathI;
  VekMathDirection second_ = VekMathJ;
};

inline constexpr VekMathPlane VekMathOIJ;
