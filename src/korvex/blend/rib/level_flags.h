#pragma once

#include <vek/base/levels.h>

namespace korvex::blend {

/// The changes of behaviour of the ribs and the variable fillet's spine that a kernel level has reached.
struct RibLevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The spine's cleaning smooths a wire of a single edge too.
  bool forces_smooth_one_edge = level >= VekNoxVersionLevel_VariableFilletSpine_ForceOneEdgeImprov;
};

}  // namespace korvex::blend
