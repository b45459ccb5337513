#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

enum class AssemblyMode {
  kResult = 0,     ///< Every face must be made, and is journalled.
  kDiagnosis = 1,  ///< What cannot be made or sewn is left out or left loose.
};

/// Makes a skin of each swept surface and sews them, without the topological sweep.
VekBody& RunAssembly(RunData& run, AssemblyMode mode);

}  // namespace korvex::sweep
