#pragma once

#include <vek/topology/domain.h>
#include <vek/topology/edge.h>
#include <vek/topology/vertex.h>

#include <optional>

/// Edges in the order of travel: what wires and loops have in common. Edges have ranks 1 to n and vertices 0 to n,
/// vertex k ending edge k. While a chain is being built, consecutive edges need not touch.
class VEK_API VekEdgeChain : public VekDomain {
 public:
  VEK_GEOMETRY_CLASS(VekEdgeChain, VekDomain, kEdgeChain);

  /// Whether the last edge ends at the vertex where the first starts.
  bool IsClosed() const override;
  /// Whether each edge starts at the vertex where the one before ends.
  bool IsConnected() const;

  int GetNbEdges() const { return GetNbCells(); }
  VekEdge* GetEdge(int rank) const { return static_cast<VekEdge*>(GetCell(rank)); }
  VekOrientedEdge GetOrientedEdge(int rank) const { return {GetEdge(rank), GetOrientation(rank)}; }
  VekOrientedRange<VekEdge> GetOrientedEdges() const { return VekOrientedRange<VekEdge>(GetEntries()); }
  std::vector<VekEdge*> GetEdges() const { return GetOrientedEdges().ToCells(); }
  /// The edge's rank, 0 when it is not here. Constant time.
  int GetIndexOfEdge(const VekEdge& edge) const { return GetRank(edge); }

  VekVertex* GetVertex(int rank) const;
  VekVertex* GetStartVertex() const { return GetVertex(0); }
  VekVertex* GetEndVertex() const { return GetVertex(GetNbEdges()); }
  /// The vertices in order, each once: n of them when the chain is closed, n + 1 when it is open.
  std::vector<VekVertex*> GetVertices() const;
  /// The vertex's lowest rank, so 0 for the closure vertex; none when it is not here. Constant time.
  std::optional<int> GetIndexOfVertex(const VekVertex& vertex) const;

  /// The ends of the first and last curves, and the unit tangents there in the direction of travel.
  VekMathPoint GetStartPoint() const;
  VekMathPoint GetEndPoint() const;
  VekMathVector GetStartTangent() const;
  VekMathVector GetEndTangent() const;
  double GetLength() const;
  /// The largest distance between the end of an edge and the start of the next.
  double GetMaxGap() const;

  /// Makes a closed chain start at another of its vertices.
  void SetStartVertex(const VekVertex& vertex);

 protected:
  explicit VekEdgeChain(VekGeoFactory& factory) : VekDomain(factory, 1) {}
};
