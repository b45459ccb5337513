#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

/// Warns of what is doubtful in a result: gaps, tiny edges, the checker's findings, misplaced profiles, and options
/// that could not be honoured.
void ComputeAndRaiseWarning(RunData& run, const VekBody& result);

}  // namespace korvex::sweep
