#pragma once

#include <korvex/parting/parting_line.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <optional>

class VekNoxOutput;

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
  /// The field of a view as it is set: along its direction, or from its eye point; nothing without a view.
  static std::optional<ViewField> Of(const ViewSettings& view) {
    if (view.mode == ViewMode::kCylindrical) return Along(view.direction);
    if (view.mode == ViewMode::kConical) return FromEye(view.point);
    return std::nullopt;
  }
};

/// The view in the input dumps of the parting line and the silhouette: "\n  View Mode = ", the mode's name and, on
/// its own line, the direction or the eye point.
void DumpView(VekNoxOutput& output, const ViewSettings& view);

}  // namespace korvex::parting
