#pragma once

#include <vek/base/levels.h>

namespace vek::thick {

/// The changes of the thickening's side walls that a kernel level has brought. Build it as `ThickLevelFlags{level}`.
struct ThickLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The canonical curve of a side is sought for its p-curve on its skin face rather than for its 3-D curve.
  bool simplifies_pcurve = level >= VekNoxVersionLevel_ThickenOp_CleverPCurveSelection;
};

}  // namespace vek::thick
