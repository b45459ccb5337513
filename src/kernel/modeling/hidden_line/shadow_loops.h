#pragma once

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

/// Chains the fragments with matter on one side into loops that keep the shadow on their left, each turning as
/// tightly as it can at a node, and nests the holes in the smallest outer loop around them. With `external_only` the
/// holes and the regions inside other regions go. Throws a kernel error when a loop does not close.
std::vector<ShadowRegion> ShadowRegions(ScreenArrangement& arrangement, bool external_only);

}  // namespace vek::hidden_line
