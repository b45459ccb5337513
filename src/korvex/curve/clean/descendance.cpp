/*
 * Works out what became of each edge and vertex of an input wire and checks that the answer fits
 * the result. The maps of the improvement are validated first, because following them uses their
 * entries as indices without further tests. Edges are settled before vertices, whose fate is read
 * from the surviving edges around them. A halved closed wire and the C3 mode do not follow the
 * maps edge by edge and fill their own tables. Edge ranks start at 1, vertex ranks at 0.
 */
#include "curve/clean/descendance.h"

#include <vek/base/error.h>

#include <algorithm>
#include <string>

namespace korvex::clean {
namespace {

using enum Descent::Type;
using Cleaned = VekCurvesImprovement::Result;

// Holds when each input curve went to result curve 1 and each is marked as merged; empty maps pass
// as well.
bool IsOneMergedCurve(const Cleaned& cleaned) {
  const auto is_one = [](int entry) { return entry == 1; };
  return std::ranges::all_of(cleaned.target_map, is_one) && std::ranges::all_of(cleaned.merge_map, is_one);
}

/// A vertex goes to the start of the next edge that survives or, at the end of an open wire, to the end of the last.
void FollowEdges(bool is_closed, Descendance& descendance) {
  const std::vector<Descent>& edges = descendance.edges;
  const int count = static_cast<int>(edges.size()) - 1;
  const int last_result = std::ranges::max(edges, {}, &Descent::index).index;

  // For each vertex, the result edge of the nearest survivor on either side; 0 for none.
  std::vector<int> before(count + 1, is_closed ? last_result : 0), after(count + 1, is_closed ? 1 : 0);
  // On a closed wire the starting values wrap round: the last result edge comes before vertex 0,
  // and result edge 1 follows the last vertex.
  for (int v = 1; v <= count; ++v) before[v] = edges[v].Survives() ? edges[v].index : before[v - 1];
  for (int v = count - 1; v >= 0; --v) after[v] = edges[v + 1].Survives() ? edges[v + 1].index : after[v + 1];

  const auto is_deleted = [&](int edge) {
    // Past either end, a closed wire continues with its last or first edge, while an open one has
    // nothing there that could have been deleted.
    if (edge < 1 || edge > count) return is_closed && !edges[edge < 1 ? count : 1].Survives();
    return !edges[edge].Survives();
  };
  // If both sides lead to the same result edge, the vertex lies inside it and is gone. Take an
  // open wire whose edges go to 1, deleted, 2, 2: vertices 0 and 4 are alone at 0 and 2, vertices
  // 1 and 2 merge into 1 around the deleted edge, and vertex 3 is deleted.
  for (int v = 0; v <= count; ++v) {
    const Descent::Type type = is_deleted(v) || is_deleted(v + 1) ? kMerged : kAlone;
    descendance.vertices[v] =
        before[v] == after[v] ? Descent{kDeleted} : Descent{type, after[v] != 0 ? after[v] - 1 : before[v]};
  }
}

/// The ranks of the cells whose descent does not fit results from `lowest` to `highest`, each after a blank.
std::string ListMisfits(const std::vector<Descent>& cells, int lowest, int highest) {
  std::string ranks;
  for (std::size_t rank = 0; rank < cells.size(); ++rank) {
    const Descent& cell = cells[rank];
    // Deleted cells have no place in the result, so their index is not tested.
    if (cell.Survives() && (cell.index < lowest || cell.index > highest)) ranks += VekText(" ", rank);
  }
  return ranks;
}

}  // namespace

void AnalyzeCurveDescendance(const Context& context, const Extraction& extraction, const Cleaned& cleaned) {
  const std::size_t count = extraction.pieces.size();
  std::string fault;
  // The sizes are tested first because the loop below reads the target map once for each piece.
  if (cleaned.target_map.size() != count || cleaned.merge_map.size() != count) {
    fault = "(ANALYZECD_ERR_INCOHERENCE) wrong curve descendance (INCOHERENCE) consistency";
  } else {
    std::string ranks;
    for (std::size_t i = 0; i < count; ++i) {
      const int target = cleaned.target_map[i];
      // Targets count from 1, so the number of result pieces is itself a valid target; kRemoved is
      // the one value accepted outside that range.
      const bool is_piece = target >= 1 && target <= std::ssize(cleaned.pieces);
      if (!is_piece && target != VekCurvesImprovement::kRemoved) ranks += VekText(" ", i + 1);
    }
    if (!ranks.empty()) {
      fault = "(ANALYZECD_ERR_OUTOFBOUNDS) Wrong curve descendance (OUTOFBOUNDS) on input curve(s) :" + ranks;
    }
  }
  // The trace is written before the throw, so that the fault also shows in the output.
  if (context.trace.Header("AnalyzeCurveDescendance")) {
    context.trace.Line(fault.empty() ? VekText(" (OK) : CurveOutUnique = ", static_cast<int>(IsOneMergedCurve(cleaned)))
                                     : "ANALYZEKO : " + fault);
  }
  if (!fault.empty()) VekThrow<VekTopOpIntError>("TopOpIntCleanCrvCurveDescendance_ERR_6503", fault);
}

Descendance FollowCurveMaps(const VekWire& wire, const Extraction& extraction, const Cleaned& cleaned) {
  Descendance descendance(wire.GetNbEdges());
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    const std::optional<int> piece = extraction.piece_of_edge[rank - 1];
    // An edge without a piece was not given to the improvement and counts as deleted. This test
    // must stay first, since the map is read through the piece.
    if (!piece || cleaned.target_map[*piece] == VekCurvesImprovement::kRemoved) {
      descendance.edges[rank] = {kDeleted};
    } else {
      descendance.edges[rank] = {cleaned.merge_map[*piece] != 0 ? kMerged : kAlone, cleaned.target_map[*piece]};
    }
  }
  // Needs the complete edge table, so it cannot move into the loop.
  FollowEdges(wire.IsClosed(), descendance);
  return descendance;
}

Descendance HalveClosedWire(int edge_count) {
  Descendance descendance(edge_count);
  for (int rank = 1; rank <= edge_count; ++rank) {
    // The division rounds down: of 5 edges, 1 and 2 go to result edge 1, and 3 to 5 go to result
    // edge 2. With 2 edges each keeps its own, and a single edge retains its default descent.
    if (edge_count >= 2) descendance.edges[rank] = {edge_count == 2 ? kAlone : kMerged, rank > edge_count / 2 ? 2 : 1};
    descendance.vertices[rank] = {kDeleted};
  }
  // The loop also marks the last vertex as deleted, so both ends must be set after it. They become
  // vertices 0 and 2, the two ends of a result of two edges.
  descendance.vertices.front() = {kAlone, 0};
  descendance.vertices.back() = {kAlone, 2};
  return descendance;
}

Descendance DescendanceInC3Mode(int edge_count, const Cleaned& cleaned) {
  Descendance descendance(edge_count);
  // Entry 0 belongs to no edge and is left out. If the curves were not all merged into one, the
  // default table is returned unchanged.
  if (IsOneMergedCurve(cleaned)) std::fill(descendance.edges.begin() + 1, descendance.edges.end(), Descent{kDeleted});
  return descendance;
}

void AnalyzeDescendance(const Context& context, const Descendance& descendance, const VekWire& result) {
  const auto analyze = [&](const char* header, const char* cell, const char* key, const std::string& misfits) {
    const std::string fault = VekText("ANALYZEKO : (ANALYZEED_ERR_NOTINOUT) : output ", cell,
                                      " is not in output wire\nANALYZEKO : ", cell, " KO", misfits);
    if (context.trace.Header(header)) context.trace.Line(misfits.empty() ? " (OK)" : fault);
    if (!misfits.empty()) VekThrow<VekTopOpIntError>(key, fault);
  };
  // Whether an index of 0 passes for a surviving edge depends on the level flag. A fault here
  // throws, so the vertices are then not analyzed.
  analyze("AnalyzeEdgeDescendance", "Edge", "TopOpIntCleanCrvEdgeDescendance_ERR_6504",
          ListMisfits(descendance.edges, context.levels.checks_edge_descendance ? 1 : 0, result.GetNbEdges()));
  // A wire of n edges has vertex ranks 0 to n, hence the lower bound of 0 and the number of edges
  // as the upper one.
  analyze("AnalyzeVertexDescendance", "Vertex", "TopOpIntCleanCrvVertexDescendance_ERR_6505",
          ListMisfits(descendance.vertices, 0, result.GetNbEdges()));
}

}  // namespace korvex::clean
