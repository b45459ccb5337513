/*
 * Reports to the journal which input cells each cell of the cleaned wire comes from, and which
 * edges were deleted. Edges are reported either from the descendance or all to all, vertices from
 * the descendance with the input edges as a fallback. CompactJournal then trims the journal
 * against the input and result bodies.
 */
#include "curve/clean/history.h"

#include <vek/topology/journal/journal_tools.h>

#include <algorithm>

namespace korvex::clean {

void ReportEdgesFromRecords(VekNoxJournalList& journal, const VekWire& wire, const Descendance& descendance,
                            const VekWire& result) {
  std::vector<std::vector<const VekEdge*>> origins(result.GetNbEdges() + 1);
  std::vector<const VekEdge*> deleted;
  for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
    // An undefined edge counts as deleted. If edges 1 and 2 merged into result edge 1 and edge 3
    // is gone, `origins[1]` holds two edges and `deleted` one.
    const Descent& descent = descendance.edges[rank];
    (descent.Survives() ? origins[descent.index] : deleted).push_back(wire.GetEdge(rank));
  }
  for (int rank = 1; rank <= result.GetNbEdges(); ++rank) journal.ReportCreation(origins[rank], result.GetEdge(rank));
  journal.ReportDeletion(deleted);
}

// Needs no descendance: each result edge is said to come from all the input edges, and no deletion
// is reported.
void ReportEdgesAllToAll(VekNoxJournalList& journal, const VekWire& wire, const VekWire& result) {
  const std::vector<VekEdge*> edges = wire.GetEdges();
  for (const VekEdge* edge : result.GetEdges()) journal.ReportCreation(edges, edge);
}

void ReportVertices(VekNoxJournalList& journal, const VekWire& wire, const Descendance& descendance,
                    const VekWire& result) {
  // In a closed wire rank n is the start vertex again, so the ranks stop at n - 1.
  const auto last_vertex = [](const VekWire& of) { return of.GetNbEdges() - (of.IsClosed() ? 1 : 0); };
  std::vector<std::vector<const VekGeometry*>> origins(last_vertex(result) + 1);
  for (int rank = 0; rank <= last_vertex(wire); ++rank) {
    const Descent& descent = descendance.vertices[rank];
    // For a closed result of 3 edges there are 3 slots, and index 3 wraps to 0. An open one has 4
    // slots, so index 3 stays.
    if (descent.Survives()) origins[descent.index % origins.size()].push_back(wire.GetVertex(rank));
  }
  // An end comes from the end alone, even where small edges were dropped beside it.
  if (!result.IsClosed()) {
    origins.front() = {wire.GetStartVertex()};
    origins.back() = {wire.GetEndVertex()};
  }
  for (int rank = 0; rank <= last_vertex(result); ++rank) {
    // A result vertex that no input vertex became is reported as coming from all the input edges.
    if (origins[rank].empty()) std::ranges::copy(wire.GetEdges(), std::back_inserter(origins[rank]));
    journal.ReportCreation(origins[rank], result.GetVertex(rank), InfoOfVertex(result, rank));
  }
}

VekNoxJournalList::Info InfoOfVertex(const VekWire& wire, int rank) {
  if (wire.IsClosed() || (rank != 0 && rank != wire.GetNbEdges())) return std::nullopt;
  return VekNoxJournalInfo(static_cast<int>(rank == 0 ? EndInfo::kStart : EndInfo::kEnd));
}

void CompactJournal(VekNoxJournalList& journal, const VekBody& input, const VekBody& result) {
  VekTopJournalTools tools(journal, result);
  tools.AddInputBody(&input);
  tools.TrimJournal();

  // An edge whose every copy was dropped on the way must not look untouched.
  std::vector<VekEdge*> lost = input.GetEdges();
  // Keeps only the edges that are neither in the result nor mentioned in the trimmed journal, so
  // the trim must come first.
  std::erase_if(
      lost, [&](const VekEdge* edge) { return result.Contains(*edge) || !journal.SearchReportsAbout(*edge).empty(); });
  journal.ReportDeletion(lost);
}

}  // namespace korvex::clean
