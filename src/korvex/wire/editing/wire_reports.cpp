/*
 * Reports wire edges and vertices to a journal, where a null journal simply means no report, and
 * releases an edge from the face that it was cut on.
 */
#include <korvex/wire/wire_reports.h>

#include <vek/base/error.h>
#include <vek/topology/topology.h>

void Report(VekNoxJournalList* journal, VekJournalItemType type, const VekGeometry* from, const VekGeometry* to,
            VekNoxJournalList::Info info) {
  if (journal && from) journal->Report(type, from, to, info);
}

// End 1 stands for the start vertex and any other value for the end vertex, so 1 and 2 link the
// start of one edge to the end of the other.
void ReportOnVertices(VekNoxJournalList* journal, const VekEdge* from, int from_end, const VekEdge* to, int to_end,
                      VekJournalItemType type) {
  if (!from || !to) return;
  const auto vertex = [](const VekEdge& edge, int end) {
    return end == 1 ? edge.GetStartVertex() : edge.GetEndVertex();
  };
  Report(journal, type, vertex(*from, from_end), vertex(*to, to_end));
}

void ReportWireCreation(VekNoxJournalList* journal, const VekBody* wire, const VekList<VekGeometry*>& sources,
                        VekNoxJournalList::Info info) {
  if (!journal) return;
  if (!wire) return VekNoxnull();
  for (const VekDomain* domain : wire->GetDomains()) {
    const auto* chain = domain->As<VekWire>();
    if (!chain || chain->GetNbEdges() == 0) return;
    for (const VekEdge* edge : chain->GetEdges()) journal->ReportCreation(sources, edge, info);
    // A closed wire has no free ends. On an open one, the infos 1 and 2 tell start from end.
    if (chain->IsClosed()) continue;
    journal->ReportCreation({}, chain->GetStartVertex(), VekNoxJournalInfo(1));
    journal->ReportCreation({}, chain->GetEndVertex(), VekNoxJournalInfo(2));
  }
}

void CleanerFace2(const VekFace* face, VekEdge* edge, const VekTopologicalOperator* splitter) {
  if (!face || !edge || !splitter) return VekNoxnull();
  std::vector<VekCell*> cells = edge->GetBoundingCells(0);
  // The edge joins its bounding cells, so that the loop drops supports within the face from both.
  cells.push_back(edge);
  for (VekCell* cell : cells) {
    for (const VekCell* support : cell->GetSupports()) {
      if (face->Includes(*support)) cell->UnsetCutting(*support);
    }
  }
}
