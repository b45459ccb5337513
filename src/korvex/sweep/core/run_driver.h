#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct Sweep;

/// Runs the sweep and writes the caller's journal. Returns the result; null when only the geometry was asked for.
VekBody* RunRun(Sweep& sweep);

}  // namespace korvex::sweep
