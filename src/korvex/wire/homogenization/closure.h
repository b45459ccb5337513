#pragma once

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Where the wires will be trimmed, starts the closed ones opposite the start of an open one, or of the first, and
/// makes them run its way: the common range then lies in one piece between 0 and 1.
void AlignClosurePointsBeforeStart(Workspace& space);

/// Where closed sections are coupled by length from their starts alone, starts each one that has another number of
/// vertices than the one before it where it best follows that one, so that the coupling does not turn it against its
/// neighbour and fold the faces between them.
void AlignClosuresByShape(Workspace& space);

/// Starts the closed results at their closure marks.
void AlignClosurePoints(Workspace& space);

}  // namespace korvex::homogenization
