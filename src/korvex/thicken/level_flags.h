#pragma once

#include <vek/base/levels.h>

namespace korvex::thicken {

/// The changes of the thicken that a kernel level has brought. Build it as `LevelFlags{level}`.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// Offsets within the resolution count as 0, and a shell thinner than the resolution is refused.
  bool checks_thinness = level >= VekNoxVersionLevel_Offset_ThinThicknessError;
};

}  // namespace korvex::thicken
