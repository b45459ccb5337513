#pragma once

#include "support/records/region.h"

namespace korvex::support {

struct Classification {
  /// Large enough, and each without a fold in its shadow.
  Regions overhangs;
  /// What a support can stand on.
  Triangles up_facing;
};

/// A triangle overhangs when the angle from straight down to its normal is within `limits`, in degrees. The triangles
/// are in index order.
Classification ClassifyTriangles(TriangleSpan triangles, const VekMathInterval& limits, const SizeFilter& filter);

}  // namespace korvex::support
