#pragma once

#include <optional>

#include "support/records/region.h"

namespace korvex::support {

/// A loop of a footprint and the loop of the overhang above it, from a place where both have a vertex. The top loop is
/// turned round, so that the two run the same way, and each ends with its first vertex again.
struct LoopPair {
  struct Side {
    std::vector<int> vertices;
    std::vector<VekMathPoint2D> points;
  };

  Side bottom;
  Side top;
};

/// The first hole of `other` with the same box in XY as a hole of `region`, or null.
const Loop* FindPartnerHole(const VekAdMfgSupportRegion& region, const Loop& hole, const VekAdMfgSupportRegion& other);

/// Outer loop with outer loop and hole with hole; nothing unless all of them pair off.
std::optional<std::vector<LoopPair>> PairLoops(const VekAdMfgSupportRegion& top, const VekAdMfgSupportRegion& bottom);

/// One advance of the walk, by positions in a LoopPair. A step opens by advancing on both loops; then the loop that is
/// behind catches up until both have come equally far.
struct Move {
  enum class Kind { kOpen, kTopCatchesUp, kBottomCatchesUp };

  Kind kind;
  int bottom;  ///< After the move.
  int top;
  int step_start;  ///< Where on the bottom loop the step opened.
};

struct Walk {
  std::vector<Move> moves;
  /// Whether both loops came back to their start together. The walk stops where one would step past it.
  bool is_closed = false;
};

Walk WalkLoops(const LoopPair& pair);

}  // namespace korvex::support
