#pragma once

#include <vek/topology/fwd.h>

class VekTopCleanCrvOperator;

namespace korvex::curve {

/// What a clean did to the junctions of a wire.
struct CleanDeviations {
  double max_g0 = 0;
  double max_g1 = 0;
  double max_g2 = 0;
  double max_merged_vertex_gap = 0;
  int nb_removed_edges = 0;
  /// A gap has grown, or is about as wide as an edge that was removed there.
  bool is_degraded = false;
};

/// Compares the junctions of the wire that `clean` was given with those of its result.
CleanDeviations CompareJunctions(VekTopCleanCrvOperator& clean, const VekWire& input, const VekWire& result);

}  // namespace korvex::curve
