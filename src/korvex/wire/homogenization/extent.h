#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// The range of w that a wire covers. It is infinite on a side where the wire runs on beyond the coupling.
struct Extent {
  VekMathInterval range{-VekMathInfinite, VekMathInfinite};
  bool runs_backwards = false;  ///< Whether the curve starts at the high end.
};

/// `limits` is the range that is wanted; ends outside it are not examined closely.
Extent MeasureExtent(const Workspace& space, int section, const VekMathInterval& limits);

}  // namespace korvex::homogenization
