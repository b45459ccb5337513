#pragma once

#include "freeform/improvement/chain.h"

#include <vector>

namespace vek::freeform {

/// The curve that a group of segments becomes.
struct GroupCurve {
  Piece piece;
  /// The length along the group at which each segment starts, and the whole length.
  std::vector<double> starts;
  /// Lengths along the group that are close enough to show how a new curve departs from the given ones. Its parameter
  /// is about proportional to them. Empty when the piece is a stretch of a given curve.
  std::vector<double> stations;
};

/// New curves are claimed.
GroupCurve BuildGroupCurve(VekGeoFactory& factory, const Group& group, const ImprovementOptions& options);

/// The segment that holds a length along a group.
size_t SegmentAt(const std::vector<double>& starts, double length, bool from_left = false);

}  // namespace vek::freeform
