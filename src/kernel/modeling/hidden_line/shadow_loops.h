#pragma once

#include <functional>
#include <vector>

#include "modeling/hidden_line/screen_arrangement.h"

namespace vek::hidden_line {

/// A fragment of a loop, run forward or backward.
struct LoopStep {
  int fragment;
  bool reversed;
};

/// One region of a shadow: its outer loop counterclockwise, then its holes clockwise.
struct ShadowRegion {
  std::vector<std::vector<LoopStep>> loops;
};

/// Finds the faces of the arrangement, asks `covers` whether matter lies in each, and chains the fragments between a
/// covered face and an uncovered one into loops that keep the shadow on their left; the holes go into the smallest
/// outer loop around them. Gives each fragment its side. With `external_only` the holes and the regions inside other
/// regions go. Throws a kernel error when a loop does not close.
std::vector<ShadowRegion> ShadowRegions(ScreenArrangement& arrangement,
                                        const std::function<bool(const gp_Pnt2d&)>& covers, bool external_only);

}  // namespace vek::hidden_line
