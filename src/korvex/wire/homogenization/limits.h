#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Finds the range of w that all wires cover, within the limiting wires and the forced range, and marks on each wire
/// the stretch that is kept.
void LimitWires(Workspace& space);

}  // namespace korvex::homogenization
