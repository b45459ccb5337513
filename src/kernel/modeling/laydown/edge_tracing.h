#pragma once

#include <vector>

#include "modeling/laydown/support_locator.h"

namespace vek::modeling {

/// A range of an edge's curve with the face or edge of a support that carries it; without a cell, it is off the
/// support.
struct Stretch {
  VekCrvLimits limits;
  VekCell* cell = nullptr;
};

/// Divides an edge, from its low to its high parameter, wherever the cell that carries it changes.
std::vector<Stretch> TraceEdge(const VekEdge& edge, SupportLocator& locator);

}  // namespace vek::modeling
