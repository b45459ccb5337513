#pragma once

#include <vek/base/export.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

/// How a point of the scene is looked at. The outline of a surface is where its normal is normal to the view vector
/// w(P): the direction itself, the ray from the eye (P - eye), or the velocity L + W x P of a rotating motion.
struct VekReflectView {
  enum class Kind { kDirection = 1, kEyePoint = 2, kVelocityField = 3 };

  Kind kind = Kind::kDirection;
  VekMathVector direction{0, 0, 1};  ///< points away from the observer
  VekMathPoint eye;
  VekMathVector linear{0, 0, 0};   ///< L of the velocity field
  VekMathVector angular{0, 0, 0};  ///< W of the velocity field

  static VekReflectView Along(const VekMathVector& direction) { return {Kind::kDirection, direction, {}, {}, {}}; }
  static VekReflectView From(const VekMathPoint& eye) { return {Kind::kEyePoint, {0, 0, 1}, eye, {}, {}}; }
  static VekReflectView Moving(const VekMathVector& linear, const VekMathVector& angular) {
    return {Kind::kVelocityField, {0, 0, 1}, {}, linear, angular};
  }
};
