#pragma once

#include <vector>

#include "curve/clean/context.h"

namespace korvex::clean {

/// How two edges meet at a vertex.
struct VertexMeasure {
  int order = -1;
  double gap = 0;
  double angle = 0;  ///< in degrees
  double curvature_ratio = 1;
};

/// The measures of a body of one wire; entry 0 is that of vertex 1, and a closed wire ends with its closure.
std::vector<VertexMeasure> ComputeWireContinuity(const Context& context, const VekBody& body);

/// The rank of the vertex at which a closed wire should start, because no merge would pass it anyway.
int FindClosureStartVertex(const Context& context, const VekWire& wire, const FixedCells& fixed,
                           const std::vector<VertexMeasure>& measures);

/// A new wire on the edges of a closed one that starts at another of its vertices.
VekWire& RestartWire(const VekWire& wire, int start_vertex);

}  // namespace korvex::clean
