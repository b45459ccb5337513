#pragma once

#include <vek/math/constants.h>

/// How fine a tessellation is.
struct VekNoxTessellateParam {
  /// The largest distance from a segment or a triangle to the exact shape. 0 stands for a thousandth of the body's
  /// size.
  double sag = 0;
  /// The longest segment or side of a triangle.
  double step = VekMathInfinite;
  /// The most that an edge turns along one segment, in radians.
  double angle = VekPI / 6;
};
