#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <span>
#include <unordered_map>
#include <vector>

namespace vek::topology {

/// The curves of an edge's edge curve that were given for this edge, the reference first. Edges that share an edge
/// curve may each have brought curves that mean nothing along the others.
std::vector<VekCurve*> FindMembersAlong(const VekEdge& edge);

/// `FindMembersAlong` for each edge asked, found once: a check over a body meets each edge again at its other vertex.
class MembersAlong {
 public:
  std::span<VekCurve* const> Of(const VekEdge& edge);

 private:
  std::unordered_map<const VekEdge*, std::vector<VekCurve*>> members_;  ///< looked up only, never walked
};

/// `VekVertex::GetGap`, with the members of the edges taken from `known` where given.
double GapAt(const VekVertex& vertex, const VekTopContext& context, MembersAlong* known);

}  // namespace vek::topology
