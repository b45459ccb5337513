#pragma once

#include "wire/direction/direction_run.h"

namespace korvex::wire {

/// What the shell has at a vertex of the wire. Either may be null.
struct ShellCells {
  VekEdge* edge = nullptr;  ///< carries the vertex, or leaves the wire there
  VekVertex* vertex = nullptr;
};

/// `is_open_end` lets the search pass over edges across which the shell is smooth.
ShellCells FindShellEdge(const DirectionRun& run, const VekEdge& wire_edge, const VekVertex& wire_vertex,
                         bool is_open_end);

/// Keeps the edge only if the caller named it; the newer levels then try the other edges at the vertex.
ShellCells KeepGivenEdge(const DirectionRun& run, const VekVertex& wire_vertex, ShellCells found);

}  // namespace korvex::wire
