#pragma once

#include <memory>

#include "services/traced_fields.h"
#include "sweep/replay/record.h"

namespace korvex::sweep {

/// Stands in for a solver that a recording names and that cannot be rebuilt. It gives no section.
std::unique_ptr<VekSectionSolverEngine> CreateDebugSolver();

void WriteSolverBlock(services::TracedWriter& fields, VekSweepSolverEngine& engine);
/// Rebuilds the solver through the loader that a library, already loaded, exports for its id.
void ReadSolverBlock(services::TracedReader& fields, VekGeoFactory& factory, Record& record);

}  // namespace korvex::sweep
