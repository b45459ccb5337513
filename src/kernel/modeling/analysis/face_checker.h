#pragma once

#include "modeling/analysis/fault_list.h"

namespace vek::modeling {

/// Checks how the loops of a face of `body` lie on its surface. The face is known to have closed loops of complete
/// edges.
void CheckFaceGeometry(const VekFace& face, const VekBody& body, double max_gap, FaultList& faults);

}  // namespace vek::modeling
