#pragma once

#include "support/recording/recorded_inputs.h"

namespace korvex::support {

/// Runs a new generator on recorded inputs, checks the part and the supports, and compares the supports with the
/// reference in the set. Fails when any of these does; the findings go to the trace stream.
VekStatus CheckReplay(const RecordedInputs& inputs, const VekechSet& set);

}  // namespace korvex::support
