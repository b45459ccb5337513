#pragma once

#include <vek/math/transformation.h>

/// Where one instance of a part goes: the part's index and the rigid motion that takes its contour there.
struct VekNestingPlacement {
  int part = 0;
  VekMathTransformation transformation;
};
