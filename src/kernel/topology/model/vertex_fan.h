#pragma once

#include <vek/topology/cell.h>

namespace vek::topology {

/// Faces that follow each other round a vertex, counter-clockwise seen from outside. Face k lies between edges k and
/// k + 1. There is one more edge than there are faces: a closed fan ends with the edge that it starts with.
struct VertexFan {
  std::vector<VekEdge*> edges;
  std::vector<VekFace*> faces;
};

/// The fans at a vertex: one on a manifold skin, none in a wire. Pole edges are passed over.
std::vector<VertexFan> FindFans(const VekVertex& vertex, const VekTopContext& context);

}  // namespace vek::topology
