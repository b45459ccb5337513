#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_data.h>

#include "curve/most_continuous/run_curve.h"

namespace korvex::curve {

/// Rebuilds a wire with one edge for each run of edges that share a p-curve of the shell, or of both shells. `result`
/// is the wire itself when there is nothing to gather. The top data must have a journal.
ReductionStatus WireEdgesLogicalReduction(VekGeoFactory& factory, const VekTopData& top_data, VekBody& wire,
                                          const VekBody& shell, const VekBody* second_shell, VekBody*& result);

}  // namespace korvex::curve
