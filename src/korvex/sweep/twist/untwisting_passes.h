#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

/// Runs the topological sweep. With untwisting on, a pass that fails at corners is tried again with the guide cut
/// around those corners, and then around the corners of the master guide that were found before the run; the error
/// of the last pass is the one that is thrown.
VekBody& RunUntwistingPasses(RunData& run);

}  // namespace korvex::sweep
