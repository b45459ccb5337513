#pragma once

#include "modeling/analysis/fault_list.h"

namespace vek::modeling {

/// Checks how the loops of a face lie on its surface. The face is known to have closed loops of complete edges.
void CheckFaceGeometry(const VekFace& face, double max_gap, FaultList& faults);

}  // namespace vek::modeling
