/*
 * Reads a sequence of oriented edges as one path and answers for its vertices, ends, length and
 * gaps. Each edge is seen through its orientation in the chain, so its start here may be its own
 * end. Edges are numbered from 1 and vertices from 0, with vertex k at the end of edge k.
 * Neighbours are joined by sharing a vertex object, not by lying at the same point.
 */
#include <vek/topology/edge_chain.h>

#include <vek/base/ordered_map.h>

#include "topology/model/checks.h"

using namespace vek::topology;

namespace {

VekVertex* StartOf(VekOrientedEdge edge) { return edge->GetStartVertex(edge.orientation); }

VekVertex* EndOf(VekOrientedEdge edge) { return edge->GetEndVertex(edge.orientation); }

}  // namespace

// An empty chain is not closed, nor is one whose end vertices are unset, although two nulls would
// compare equal.
bool VekEdgeChain::IsClosed() const {
  return GetNbEdges() > 0 && GetStartVertex() && GetStartVertex() == GetEndVertex();
}

// Chains of no or one edge count as connected. The joint from the last edge back to the first is
// not tested here; IsClosed covers it.
bool VekEdgeChain::IsConnected() const {
  const VekOrientedRange<VekEdge> edges = GetOrientedEdges();
  for (std::size_t i = 1; i < edges.size(); ++i) {
    if (!StartOf(edges[i]) || StartOf(edges[i]) != EndOf(edges[i - 1])) return false;
  }
  return true;
}

VekVertex* VekEdgeChain::GetVertex(int rank) const {
  return rank == 0 ? StartOf(GetOrientedEdge(1)) : EndOf(GetOrientedEdge(rank));
}

// Both ends of each edge are offered, so no vertex is lost where the chain is broken. The set
// keeps one of each: a closed chain of four edges with four corners lists four.
std::vector<VekVertex*> VekEdgeChain::GetVertices() const {
  VekOrderedSet<VekVertex*> vertices;
  for (const VekOrientedEdge edge : GetOrientedEdges()) {
    for (VekVertex* vertex : {StartOf(edge), EndOf(edge)}) {
      if (vertex) vertices.Insert(vertex);
    }
  }
  return vertices.Items();
}

// Searches from the vertex's edges instead of walking the chain. The start of a closed chain of
// four edges is found as 0 through edge 1 and as 4 through edge 4, and the lowest is returned.
std::optional<int> VekEdgeChain::GetIndexOfVertex(const VekVertex& vertex) const {
  std::optional<int> lowest;
  for (const VekEdge* edge : vertex.GetIncidentEdges()) {
    for (const auto [domain, rank] : edge->GetPlaces()) {
      if (domain != this) continue;
      const int index = StartOf(GetOrientedEdge(rank)) == &vertex ? rank - 1 : rank;
      lowest = std::min(index, lowest.value_or(index));
    }
  }
  return lowest;
}

VekMathPoint VekEdgeChain::GetStartPoint() const { return GetEdge(1)->GetStartPoint(GetOrientation(1)); }

VekMathPoint VekEdgeChain::GetEndPoint() const {
  const auto [edge, sign] = GetOrientedEdge(GetNbEdges());
  return edge->GetEndPoint(sign);
}

VekMathVector VekEdgeChain::GetStartTangent() const { return GetEdge(1)->GetStartTangent(GetOrientation(1)); }

VekMathVector VekEdgeChain::GetEndTangent() const {
  const auto [edge, sign] = GetOrientedEdge(GetNbEdges());
  return edge->GetEndTangent(sign);
}

double VekEdgeChain::GetLength() const {
  double length = 0;
  for (const VekOrientedEdge edge : GetOrientedEdges()) length += edge->GetLength();
  return length;
}

double VekEdgeChain::GetMaxGap() const {
  const VekOrientedRange<VekEdge> edges = GetOrientedEdges();
  // The ends of an open chain are meant to be apart and do not count. An empty chain is not
  // closed, so its missing ends are not asked for.
  double gap = IsClosed() ? GetEndPoint().DistanceTo(GetStartPoint()) : 0;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const VekMathPoint end = edges[i - 1]->GetEndPoint(edges[i - 1].orientation);
    gap = std::max(gap, end.DistanceTo(edges[i]->GetStartPoint(edges[i].orientation)));
  }
  return gap;
}

void VekEdgeChain::SetStartVertex(const VekVertex& vertex) {
  const std::optional<int> index = GetIndexOfVertex(vertex);
  if (!IsClosed() || !index) ThrowInvalid("only a closed chain can be restarted, and only at one of its vertices");
  std::vector<VekDomainEntry> entries(GetEntries().begin(), GetEntries().end());
  // Vertex k starts edge k + 1, which is the entry at offset k. Restarting four edges at vertex 2
  // gives the order 3, 4, 1, 2.
  std::ranges::rotate(entries, entries.begin() + *index);
  Splice(0, GetEntries().size(), std::move(entries));
}
