#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

/// Warns of what is doubtful in a result: gaps, tiny edges, the checker's findings, misplaced profiles, and options
/// that could not be honoured.
void ComputeAndRaiseWarning(RunData& run, const VekBody& result);

/// Warns of the deviations that the sweep checker finds on the surfaces. Where the checker fails, its error is a
/// warning too, located on the result, so that a result left unmeasured is never passed over in silence.
void WarnOfCheckerFindings(RunData& run, const VekBody& result);

/// Refuses a result that is not what the caller asked for, whatever the warning mode: a body that is not sound or that
/// runs through itself, or surfaces that leave a guide or a profile that the kind of sweep makes them hold, or the
/// tangency asked along it. The error is located on copies of what is at fault.
void CheckResult(RunData& run, const VekBody& result);

}  // namespace korvex::sweep
