#pragma once

#include <vek/modeling/parallel/parallel.h>

/// A parallel that first has its wires smoothed and their edges merged by this library's simplify tool, so that the
/// result has as few edges as the shape allows. The caller deletes it. Null for a null tool or body.
KORVEX_API VekTopParallel* VekCreateTopParallelMostContinuous(const VekExtrapolParallelTool* tool, VekBody* wires);
