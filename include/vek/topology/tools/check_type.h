#pragma once

#include <vek/base/export.h>
#include <vek/math/plane.h>
#include <vek/topology/fwd.h>

#include <optional>

/// Checks of an operator's input bodies. A null body fails every one.
class VEK_API VekTopCheckType {
 public:
  /// Whether all domains have one dimension, between `lowest` and `highest`. With `must_hold`, a failure throws a
  /// `VekTopOpInError`: "TopOpInNull" for a null body, otherwise "TopOpInInvalidType".
  static bool IsBodyOneDimensionValid(const VekBody* body, int lowest, int highest, bool must_hold);
  /// The same, for a body that must also be made of a single cell.
  static bool IsBodyOneDimensionSingleCell(const VekBody* body, int lowest, int highest, bool must_hold);
  /// The plane of a body that is one shell of one planar face; its normal is the outward normal.
  static std::optional<VekMathPlane> IsBodyShellMonoPlanar(const VekBody* body);
};
