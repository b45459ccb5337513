#pragma once

#include <vek/math/transformation.h>

/// Where one instance of a part goes: the part's index and the rigid motion that takes its unturned contour there.
struct KORVEX_API VekNestingPlacement {
  VekNestingPlacement() = default;
  VekNestingPlacement(int part_index, const VekMathTransformation& motion) : part(part_index), transformation(motion) {}
  /// A turn about +Z by `angle` (radians), then the move.
  VekNestingPlacement(int part_index, double angle, const VekMathVector& translation);
  /// The placement followed by the move.
  VekNestingPlacement(const VekNestingPlacement& placement, const VekMathVector& translation);
  VekNestingPlacement(const VekNestingPlacement&) = default;
  VekNestingPlacement& operator=(const VekNestingPlacement&) = default;

  int part = 0;
  VekMathTransformation transformation;
};
