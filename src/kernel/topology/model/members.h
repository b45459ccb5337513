#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <vector>

namespace vek::topology {

/// The curves of an edge's edge curve that were given for this edge, the reference first. Edges that share an edge
/// curve may each have brought curves that mean nothing along the others.
std::vector<VekCurve*> FindMembersAlong(const VekEdge& edge);

}  // namespace vek::topology
