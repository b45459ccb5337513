#pragma once

#include <span>

#include "modeling/laydown/edge_tracing.h"

namespace vek::modeling {

/// A new edge, without vertices, for a stretch of `original`, with its geometry on the cell that carries it and linked
/// to that cell. Null when the stretch turns out to leave the support, or has no extent along it.
VekEdge* LayStretch(const VekEdge& original, const Stretch& stretch, SupportLocator& locator);

/// Gives a new vertex its points on the support, and links it to the cell at `position`: one that is part of each of
/// the `carriers`, which are those of the edges that end there. Returns that cell, or null when the point is off the
/// support.
VekCell* LayVertex(VekVertex& vertex, const VekMathPoint& position, std::span<VekCell* const> carriers,
                   SupportLocator& locator);

}  // namespace vek::modeling
