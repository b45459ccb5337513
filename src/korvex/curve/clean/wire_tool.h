#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/topology/topology.h>

#include <optional>
#include <span>

namespace korvex::clean {

/// Neighbours in a wire of n edges, by rank: edges 1 to n, vertices 0 to n. Edge 0 is none.
class VekTopCleanCrvWireTool {
 public:
  explicit VekTopCleanCrvWireTool(const VekWire& wire) : count_(wire.GetNbEdges()), is_closed_(wire.IsClosed()) {}

  int GetNbEdges() const { return count_; }
  bool IsClosed() const { return is_closed_; }

  int EdgeBefore(int vertex) const { return vertex == 0 && is_closed_ ? count_ : vertex; }
  int EdgeAfter(int vertex) const { return vertex < count_ ? vertex + 1 : is_closed_ ? 1 : 0; }
  int PreviousEdge(int edge) const { return EdgeBefore(edge - 1); }
  int NextEdge(int edge) const { return EdgeAfter(edge); }

 private:
  int count_;
  bool is_closed_;
};

/// Also measures the wire, on one arc for each edge: its curve in space, or its p-curve on a support.
class VekTopCleanCrvWireCurvesTool : public VekTopCleanCrvWireTool {
 public:
  VekTopCleanCrvWireCurvesTool(const VekWire& wire, std::span<const VekFrFArc> arcs)
      : VekTopCleanCrvWireTool(wire), arcs_(arcs) {}

  double GetEdgeChord(int edge) const { return Arc(edge).GetStartPoint().DistanceTo(Arc(edge).GetEndPoint()); }

  /// Nothing at the ends of an open wire.
  std::optional<double> GetVertexGap(int vertex) const {
    const int before = EdgeBefore(vertex), after = EdgeAfter(vertex);
    if (before == 0 || after == 0) return std::nullopt;
    return Arc(before).GetEndPoint().DistanceTo(Arc(after).GetStartPoint());
  }

 private:
  const VekFrFArc& Arc(int edge) const { return arcs_[edge - 1]; }

  std::span<const VekFrFArc> arcs_;
};

}  // namespace korvex::clean
