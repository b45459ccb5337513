#pragma once

#include "occt/shape_graph.h"

namespace vek::occt {

/// Cuts every face that meets itself along a seam, or spans a whole period, about half-way, until no face does.
void CutSeams(ShapeGraph& graph);

}  // namespace vek::occt
