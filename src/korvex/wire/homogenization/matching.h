#pragma once

// The phases that mark, on every wire, the places coupled with something that asks for a vertex.

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Marks the places of the breaks of the laws and, if the type asks for it, of the vertices of the other wires; and on
/// closed wires the place of their common start.
void MatchWires(Workspace& space);

/// Appends the breaks of the laws, and notes the first as the start of closed wires if the options ask for that.
void ComputeLawCuttings(Workspace& space, std::vector<double>& cuttings);

/// Marks the places of the cutting vertices of the options, and returns their values of w.
std::vector<double> MarkCuttingVertices(Workspace& space);

}  // namespace korvex::homogenization
