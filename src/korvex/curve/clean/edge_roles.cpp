/*
 * Sorts the edges of a wire into fixed, junction, confused and fill edges, and measures the holes
 * that dropping the fill edges leaves. It works in two stages: FindEdgeRoles settles all but
 * `is_fill` from topology and shared curves, then SelectFillEdges needs those roles and one arc
 * per edge, because it also compares lengths and chords. The level flags and options in the
 * context choose between several rules at each stage. Edge ranks count from 1 and the role of an
 * edge is at rank - 1; a neighbour of rank 0 means that there is none.
 */
#include "curve/clean/edge_roles.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>

#include <algorithm>

#include "curve/clean/checks.h"
#include "curve/clean/wire_tool.h"

namespace korvex::clean {
namespace {

// The answer switches both the junction test and the fill test, so the two stages must see the
// same context.
bool FindsFillEdgesByFaces(const Context& context) {
  return context.levels.finds_fill_edges_by_faces || context.options.force_fill_edge_treatment != 0;
}

/// The edges on which an edge lies. An edge of the shell lies on itself.
std::vector<const VekEdge*> EdgesUnder(const VekEdge& edge, const VekBody* shell) {
  // The set keeps an edge that is found both among the general supports and among those on the
  // shell from being listed twice.
  VekOrderedSet<const VekCell*> cells;
  cells.InsertAll(edge.GetSupports());
  if (shell) cells.InsertAll(edge.GetSupports(*shell));
  std::vector<const VekEdge*> edges;
  for (const VekCell* cell : cells) {
    if (const auto* under = cell->As<VekEdge>()) edges.push_back(under);
  }
  return edges;
}

VekEdgeCurveIterator PCurvesOf(const VekEdge& edge) {
  return VekEdgeCurveIterator(*edge.GetCurve(), VekGeometricType::kPCurve);
}

// For an edge outside the shell, p-curves stand in for faces: two or more p-curves pass, one does
// not.
bool IsBetweenTwoFaces(const VekEdge& edge, const VekBody* shell) {
  if (shell && shell->Contains(edge)) return edge.GetFaces(*shell).size() >= 2;
  return std::ranges::distance(PCurvesOf(edge)) > 1;
}

/// How many of the curves of `under` are also curves of `edge`, and how many are not.
std::pair<int, int> CountSharedCurves(const VekEdge& edge, const VekEdge& under) {
  std::pair<int, int> counts;
  for (const VekCurve* curve : VekEdgeCurveIterator(*under.GetCurve())) {
    ++(edge.GetCurve()->Contains(*curve) ? counts.first : counts.second);
  }
  return counts;
}

bool IsJunctionEdge(const Context& context, const VekWire& wire, int rank) {
  const VekTopCleanCrvWireTool tool(wire);
  const VekEdge& edge = *wire.GetEdge(rank);
  // A missing neighbour rules the edge out, so the first and last edges of an open wire are no
  // junctions. The fill tests rely on this when they look up both neighbours.
  for (const int neighbour : {tool.PreviousEdge(rank), tool.NextEdge(rank)}) {
    if (neighbour == 0 || wire.GetEdge(neighbour)->GetCurve() == edge.GetCurve()) return false;
  }
  return std::ranges::any_of(EdgesUnder(edge, context.shell), [&](const VekEdge* under) {
    return FindsFillEdgesByFaces(context) ? IsBetweenTwoFaces(*under, context.shell)
                                          : CountSharedCurves(edge, *under).first > 0;
  });
}

/// Whether the edge curve of `edge` bundles that of `other`.
bool Bundles(const VekEdge& edge, const VekEdge& other) {
  // The relation has a direction, and two edges on the very same curve do not bundle each other.
  return edge.GetCurve() != other.GetCurve() && edge.GetCurve()->Contains(*other.GetCurve());
}

// Reads the confusion already found for the previous edge, so the edges must be handled in rising
// rank.
Confusion FindConfusion(const Context& context, const VekWire& wire, int rank, std::span<const EdgeRole> roles) {
  const VekEdge& edge = *wire.GetEdge(rank);
  if (EdgesUnder(edge, context.shell).empty()) return Confusion::kNone;
  const VekTopCleanCrvWireTool tool(wire);
  const int previous = tool.PreviousEdge(rank), next = tool.NextEdge(rank);
  // From the confusion-edge level on, an edge is confused with one neighbour only, and never across the closure.
  const bool wraps = !context.levels.confuses_one_neighbour;
  // In a closed wire of 5 edges, the edge before edge 1 is edge 5. As 5 < 1 is false, that
  // neighbour counts only when `wraps` is set.
  const bool on_previous = previous != 0 && (wraps || previous < rank) && Bundles(edge, *wire.GetEdge(previous));
  const bool on_next = next != 0 && (wraps || next > rank) && Bundles(edge, *wire.GetEdge(next));
  if (!on_previous) return on_next ? Confusion::kNext : Confusion::kNone;
  if (!on_next) return Confusion::kPrevious;

  const VekEdge &before = *wire.GetEdge(previous), &after = *wire.GetEdge(next);
  // Where neither neighbour bundles the other, the previous one is taken if it lies on no edge,
  // and the next one otherwise.
  if (!Bundles(before, after) && !Bundles(after, before)) {
    return EdgesUnder(before, context.shell).empty() ? Confusion::kPrevious : Confusion::kNext;
  }
  if (!context.levels.confuses_one_neighbour) return Confusion::kBoth;
  context.trace.Line(" VekTopCleanCrvOperatorCx6::IsOneConnexEdgeCurveInEdge : 3");
  // If edge 2 already goes with edge 3, edge 3 gets no confusion, or each of the two would be sent
  // into the other. The previous role is settled by now, since without `wraps` the previous rank
  // is the lower one.
  return roles[previous - 1].confusion == Confusion::kNext ? Confusion::kNone : Confusion::kNext;
}

// Keeps references and a view of the roles, which must outlive it. Through that view
// ComputeHoleSize sees the `is_fill` values that were written after construction.
class FillEdgeSelection {
 public:
  FillEdgeSelection(const Context& context, const VekWire& wire, std::span<const VekFrFArc> arcs,
                    std::span<const EdgeRole> roles)
      : context_(context), wire_(wire), tool_(wire, arcs), roles_(roles) {}

  bool IsFillEdge(int rank) const {
    const EdgeRole& role = roles_[rank - 1];
    if (role.is_fixed) return false;
    // Without the face-based treatment the junction status of the edge is not consulted, and
    // geometry alone decides.
    if (!FindsFillEdgesByFaces(context_)) return role.is_junction && IsShort(rank) && !HasSmallNeighbour(rank);

    const LevelFlags& levels = context_.levels;
    const VekJunctionStatus status = wire_.GetEdge(rank)->GetJunctionStatus();
    // An edge marked as a plug skips the length tests, and can be a fill edge without being a
    // junction if the level or the option says so.
    if (status == VekJunctionStatus::kPlugsGap) {
      return role.is_junction || levels.fills_every_plugging_edge || context_.options.force_fill_edge_treatment != 0;
    }
    if (!role.is_junction) return false;
    if (status == VekJunctionStatus::kFunctional && levels.knows_functional_junctions)
      return !levels.keeps_functional_edges;
    // Other statuses, and functional ones at a level that does not know them, must pass all the
    // geometric tests.
    return IsShort(rank) && IsPluggingEdge(rank) && !HasSmallNeighbour(rank);
  }

  // Two fill edges in a row with chords 0.2 and 0.3 and gaps of 0.01 at their three vertices give
  // 0.22, then 0.22 + 0.3 + 0.01 = 0.53 when joined, so the shared gap counts once. Unjoined, the
  // second gives 0.32, which is then the widest. A run is not joined across the closure, as rank 1
  // starts afresh.
  double ComputeHoleSize() const {
    const LevelFlags& levels = context_.levels;
    const auto gap = [&](int vertex) {
      return levels.counts_gaps_in_holes ? tool_.GetVertexGap(vertex).value_or(0) : 0;
    };
    double widest = -1, hole = 0;
    for (int rank = 1; rank <= tool_.GetNbEdges(); ++rank) {
      if (!roles_[rank - 1].is_fill) continue;
      const bool extends_hole = levels.joins_consecutive_fill_edges && rank > 1 && roles_[rank - 2].is_fill;
      hole = (extends_hole ? hole : gap(rank - 1)) + tool_.GetEdgeChord(rank) + gap(rank);
      widest = std::max(widest, hole);
    }
    // The resolution is added only to a real hole, so that -1 still means that no edge is filled.
    return widest < 0 ? widest : widest + context_.factory.GetResolution();
  }

 private:
  /// An edge that nobody marked as a plug is part of the shape when it is longer than any gap.
  bool IsShort(int rank) const {
    return wire_.GetEdge(rank)->GetLength() <=
           std::max(context_.options.max_gap, context_.factory.GetTolerance().CoarseLength());
  }

  // Called for junction edges only, which have both neighbours, so neither rank is 0 here. The
  // same holds for the lookups in IsPluggingEdge.
  bool HasSmallNeighbour(int rank) const {
    const auto is_small = [&](int other) { return tool_.GetEdgeChord(other) <= context_.options.min_edge_length; };
    return is_small(tool_.PreviousEdge(rank)) || is_small(tool_.NextEdge(rank));
  }

  /// A lone junction edge that is on the very curve of the edge beneath it, or on that and on another surface.
  bool IsPluggingEdge(int rank) const {
    if (roles_[tool_.PreviousEdge(rank) - 1].is_junction || roles_[tool_.NextEdge(rank) - 1].is_junction) return false;
    const VekEdge& edge = *wire_.GetEdge(rank);
    return std::ranges::any_of(EdgesUnder(edge, context_.shell), [&](const VekEdge* under) {
      if (under->GetCurve() == edge.GetCurve()) return true;
      const auto is_on_other_surface = [&](const VekCurve* curve) {
        // No p-curve of the edge beneath on that surface means that this edge has brought in
        // another surface. It counts only if the edge also holds all the curves of the one
        // beneath.
        return !under->GetCurve()->GetPCurve(curve->As<VekPCurve>()->GetSurface());
      };
      return CountSharedCurves(edge, *under).second == 0 && std::ranges::any_of(PCurvesOf(edge), is_on_other_surface);
    });
  }

  const Context& context_;
  const VekWire& wire_;
  VekTopCleanCrvWireCurvesTool tool_;
  std::span<const EdgeRole> roles_;
};

}  // namespace

std::vector<EdgeRole> FindEdgeRoles(const Context& context, const VekWire& wire, const FixedCells& fixed) {
  std::vector<EdgeRole> roles(wire.GetNbEdges());
  for (const VekEdge* edge : fixed.edges) {
    const int rank = wire.GetIndexOfEdge(*edge);
    if (rank == 0) ThrowInternalError("a fixed edge is not in the wire that is cleaned");
    roles[rank - 1].is_fixed = true;
  }
  // The order matters: FindConfusion looks back at the roles of lower ranks.
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    EdgeRole& role = roles[rank - 1];
    role.is_junction = context.options.finds_junction_edges && IsJunctionEdge(context, wire, rank);
    if (context.options.finds_confusion_edges) role.confusion = FindConfusion(context, wire, rank, roles);
  }
  return roles;
}

double SelectFillEdges(const Context& context, const VekWire& wire, std::span<const VekFrFArc> arcs,
                       std::vector<EdgeRole>& roles) {
  const FillEdgeSelection selection(context, wire, arcs, roles);
  // Every flag must be written before the holes are measured. With junction edges switched off,
  // all are false and the result is -1.
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    roles[rank - 1].is_fill = context.options.finds_junction_edges && selection.IsFillEdge(rank);
  }
  return selection.ComputeHoleSize();
}

}  // namespace korvex::clean
