#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Makes the result of every section: its wire cut at its marks, trimmed, and running the way of the input.
void SegmentWires(Workspace& space);

/// The closed wire of a body, from a mark on; null if it is open.
VekBody* StartAt(const Workspace& space, const VekBody& wire, const Mark& mark);
VekBody& Invert(const VekBody& wire);

}  // namespace korvex::homogenization
