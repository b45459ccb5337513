#include "topology/model/vertex_fan.h"

#include <vek/topology/topology.h>

#include <unordered_map>

namespace vek::topology {
namespace {

/// The corner of a face at the vertex. Turning counter-clockwise through it leads from one edge to the other.
struct Corner {
  VekFace* face;
  VekEdge* from;
  VekEdge* to;
  bool taken = false;
};

/// The edge before a rank of a loop, pole edges aside.
VekEdge* EdgeBefore(const VekLoop& loop, int rank) {
  int before = rank;
  do {
    before = before == 1 ? loop.GetNbEdges() : before - 1;
  } while (before != rank && loop.GetEdge(before)->IsPole());
  return loop.GetEdge(before);
}

/// A loop has its face on the left, so a corner opens from the edge that leaves the vertex to the one that arrives.
std::vector<Corner> FindCorners(const VekVertex& vertex, const VekTopContext& context) {
  std::vector<Corner> corners;
  for (VekCell* cell : vertex.GetBoundedCells(1, context)) {
    auto* edge = static_cast<VekEdge*>(cell);
    if (edge->IsPole()) continue;
    for (VekFace* face : edge->GetFaces(context)) {
      for (const auto [domain, rank] : edge->GetPlaces()) {
        const auto* loop = domain->As<VekLoop>();
        if (!loop || loop->GetFace() != face || edge->GetStartVertex(loop->GetOrientation(rank)) != &vertex) continue;
        Corner corner{face, edge, EdgeBefore(*loop, rank)};
        if (face->GetOrientationIn(context) == kVekNegative) std::swap(corner.from, corner.to);
        corners.push_back(corner);
      }
    }
  }
  return corners;
}

class FanBuilder {
 public:
  explicit FanBuilder(std::vector<Corner> corners) : corners_(std::move(corners)) {
    for (Corner& corner : corners_) {
      at_edge_[corner.from].push_back(&corner);
      at_edge_[corner.to].push_back(&corner);
    }
  }

  /// Open fans are started at their free edge; what is left then is closed.
  std::vector<VertexFan> Build() {
    std::vector<VertexFan> fans;
    for (const bool open : {true, false}) {
      for (Corner& corner : corners_) {
        if (!corner.taken && (!open || IsEnd(corner.from))) fans.push_back(Walk(corner, corner.from));
      }
      for (Corner& corner : corners_) {
        if (!corner.taken && IsEnd(corner.to)) fans.push_back(Walk(corner, corner.to));
      }
    }
    return fans;
  }

 private:
  bool IsEnd(VekEdge* edge) { return at_edge_[edge].size() == 1; }

  VertexFan Walk(Corner& first, VekEdge* edge) {
    VertexFan fan{{edge}, {}};
    for (Corner* corner = &first; corner; corner = FindUntaken(edge)) {
      corner->taken = true;
      edge = corner->from == edge ? corner->to : corner->from;
      fan.faces.push_back(corner->face);
      fan.edges.push_back(edge);
    }
    return fan;
  }

  Corner* FindUntaken(VekEdge* edge) {
    const std::vector<Corner*>& candidates = at_edge_[edge];
    const auto found = std::ranges::find(candidates, false, &Corner::taken);
    return found == candidates.end() ? nullptr : *found;
  }

  std::vector<Corner> corners_;
  std::unordered_map<VekEdge*, std::vector<Corner*>> at_edge_;
};

}  // namespace

std::vector<VertexFan> FindFans(const VekVertex& vertex, const VekTopContext& context) {
  return FanBuilder(FindCorners(vertex, context)).Build();
}

}  // namespace vek::topology
