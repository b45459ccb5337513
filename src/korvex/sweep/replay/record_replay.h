#pragma once

#include <memory>

#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/replay/record.h"

namespace korvex::sweep {

/// Makes the sweep that a record describes, by the calls that a caller would make, which check the record's values.
/// Lengths are multiplied by `scale_ratio`. Null for a kind of sweep that does not exist.
std::unique_ptr<VekFrFTopologicalSweepCx2> RebuildSweep(VekGeoFactory& factory, const VekTopData& top_data,
                                                        Record& record, double scale_ratio);

}  // namespace korvex::sweep
