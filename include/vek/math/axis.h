#pragma once

#include <vek/math/plane.h>

/// An axis system: an origin and three directions. They are kept as given, so it may be left-handed.
class VEK_API VekMathAxis {
 public:
  /// The absolute axes.
  constexpr VekMathAxis() = default;
  constexpr explicit VekMathAxis(const VekMathPoint& origin) : origin_(origin) {}
  constexpr VekMathAxis(const VekMathPoint& origin, const VekMathDirection& first, const VekMathDirection& second,
                        const VekMathDirection& third)
      : origin_(origin), first_(first), second_(second), third_(third) {}
  /// Right-handed; the third direction is the plane's normal.
  explicit VekMathAxis(const VekMathPlane& plane)
      : VekMathAxis(plane.GetOrigin(), plane.GetFirstDirection(), plane.GetSecondDirection(), plane.GetNormal()) {}

  /// Right-handed and orthonormal about a third direction, with the first as near to a hint as it can be.
  static VekMathAxis FromThird(const VekMathPoint& origin, const VekMathDirection& third,
                               const VekMathVector& first_hint = {});

  const VekMathPoint& GetOrigin() const { return origin_; }
  const VekMathDirection& GetFirstDirection() const { return first_; }
  const VekMathDirection& GetSecondDirection() const { return second_; }
  const VekMathDirection& GetThirdDirection() const { return third_; }
  /// The plane of the first two directions.
  VekMathPlane GetPlane() const { return {origin_, first_, second_}; }
  bool IsRightHanded() const { return first_.Cross(second_).Dot(third_) > 0; }

  void SetOrigin(const VekMathPoint& origin) { origin_ = origin; }
  void SetDirections(const VekMathDirection& first, const VekMathDirection& second, const VekMathDirection& third) {
    *this = {origin_, first, second, third};
  }

  /// From this system's coordinates to absolute ones.
  VekMathVector ToGlobal(const VekMathVector& local) const {
    return local.x * first_ + local.y * second_ + local.z * third_;
  }
  VekMathPoint ToGlobal(const VekMathPoint& local) const { return origin_ + ToGlobal(local.AsVector()); }
  /// From absolute coordinates to those of this system, which must be orthogonal.
  VekMathVector ToLocal(const VekMathVector& v) const { return {v.Dot(first_), v.Dot(second_), v.Dot(third_)}; }
  VekMathPoint ToLocal(const VekMathPoint& point) const { return VekMathPoint(ToLocal(point - origin_)); }

 private:
  VekMathPoint origin_;
  VekMathDirection first_ = VekMathI;
  VekMathDirection second_ = VekMathJ;
  VekMathDirection third_ = VekMathK;
};

inline constexpr VekMathAxis VekMathOIJK;
