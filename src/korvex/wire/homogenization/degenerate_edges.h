#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Where the results differ in their numbers of edges, removes degenerate edges if that makes the numbers agree.
void RemoveExtraneousDegenerateEdges(Workspace& space);

}  // namespace korvex::homogenization
