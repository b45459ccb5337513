#pragma once

#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <optional>

namespace korvex::parting {

/// The direction in which a point of a body is seen or moves: along a fixed direction, along the ray from an eye, or
/// at the velocity L + W x P of a rigid motion. It points away from the observer, or ahead of the motion.
struct ViewField {
  enum class Kind { kDirection, kEye, kMotion };

  Kind kind = Kind::kDirection;
  VekMathVector direction{1, 0, 0};
  VekMathPoint eye{};
  VekMathVector linear{};
  VekMathVector angular{};

  static ViewField Along(const VekMathVector& direction) { return {Kind::kDirection, direction}; }
  static ViewField FromEye(const VekMathPoint& eye) { return {Kind::kEye, {}, eye}; }
  static ViewField Motion(const VekMathVector& linear, const VekMathVector& angular) {
    return {Kind::kMotion, {}, {}, linear, angular};
  }
  /// The view of an operator's view mode, as the silhouette and the parting line keep it: 1 along `direction`, 2 from
  /// the eye `point`; nothing for any other mode.
  static std::optional<ViewField> OfViewMode(int mode, const VekMathPoint& point, const VekMathVector& direction) {
    if (mode == 1) return Along(direction);
    if (mode == 2) return FromEye(point);
    return std::nullopt;
  }
};

}  // namespace korvex::parting
