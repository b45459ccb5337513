/*
 * Records in the journal how the wires prepared for the sweep descend from their sources, so that
 * result cells can later be traced back. The wires of both bodies are flattened into lists of
 * edges, and the edges at equal index are taken as source and result. Both bodies must therefore
 * run through their edges in the same order, and differing edge counts are refused by throwing
 * before anything is reported. An implicit body has no source, so its cells are recorded as
 * creations.
 */
#include "sweep/report/journal/preparation_reports.h"

#include <korvex/sweep/sweep_report.h>
#include <vek/base/error.h>

namespace korvex::sweep {
namespace {

struct ListedEdge {
  VekEdge* edge;
  VekVertex* start;
  VekVertex* end;
  bool begins_wire;
  bool ends_wire;
  bool wire_is_closed;
  int position;  // Of its start among the vertices of all wires, from 1; a closed wire counts its closure twice.
};

[[noreturn]] void Refuse(const char* operation, const char* reason) {
  VekThrowInput(VekKorvexInputError::kBadInput, {operation, reason});
}

std::vector<VekRef<VekWire>> RequireWires(const VekBody& body, const char* operation) {
  for (const VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() != 1) Refuse(operation, "Not A Wire");
  }
  return CollectWires(body);
}

std::vector<ListedEdge> ListEdges(const std::vector<VekRef<VekWire>>& wires) {
  std::vector<ListedEdge> edges;
  int position = 0;
  for (const VekWire* wire : wires) {
    const int count = wire->GetNbEdges();
    for (int rank = 1; rank <= count; ++rank) {
      edges.push_back({wire->GetEdge(rank), wire->GetVertex(rank - 1), wire->GetVertex(rank), rank == 1, rank == count,
                       wire->IsClosed(), ++position});
    }
    // Steps over the end vertex of the wire. A wire of two edges takes positions 1 to 3, so the
    // first edge of the next wire starts at 4.
    ++position;
  }
  return edges;
}

// Reports modifications that carry on the number of their first origin.
class Reporter {
 public:
  Reporter(const VekNoxJournalList* tracking, VekNoxJournalList& target) : tracking_(tracking), target_(target) {}

  void operator()(const VekCell* origin, std::initializer_list<const VekGeometry*> further_origins,
                  const VekCell* result) const {
    std::vector<const VekGeometry*> origins = {origin};
    origins.insert(origins.end(), further_origins);
    // A cell that both bodies share is left out, as it would be reported as a modification of
    // itself.
    if (origin != result)
      target_.ReportModification(origins, result, tracking_ ? tracking_->TrackObjectInfo(*origin) : std::nullopt);
  }

 private:
  const VekNoxJournalList* tracking_;
  VekNoxJournalList& target_;
};

}  // namespace

void ReportCut(ReportData& data, const VekBody& source, const VekBody& broken, const VekRawCollint* kept_edges,
               const VekListPtrVekVertex* cut_vertices) {
  const std::vector<VekRef<VekWire>> source_wires = RequireWires(source, "ReportCutBody");
  const std::vector<VekRef<VekWire>> broken_wires = RequireWires(broken, "ReportCutBody");
  // With a selection of edges the wires may fall apart or vanish, so their number is compared only
  // without one.
  if (!kept_edges && source_wires.size() != broken_wires.size()) Refuse("ReportCutBody", "Wrong number of domains");
  std::vector<ListedEdge> from;
  for (int number = 0; const ListedEdge& edge : ListEdges(source_wires)) {
    // An edge past the end of the selection is kept: with entries 1, 0, 1 and four edges, edges 1,
    // 3 and 4 remain. They keep the positions they had in the full source, which is what the cut
    // vertices are indexed by.
    if (!kept_edges || ++number > kept_edges->Size() || (*kept_edges)[number] != 0) from.push_back(edge);
  }
  const std::vector<ListedEdge> to = ListEdges(broken_wires);
  if (from.size() != to.size()) Refuse("ReportCutBody", "Not the same number of edges in Wires");

  const auto cut_at = [&](int position) {
    return cut_vertices && position <= cut_vertices->Size() ? (*cut_vertices)[position] : nullptr;
  };
  const Reporter report(data.rules.follows_numbers ? data.prepro.get() : nullptr, *data.GetInternalPreproReport());
  for (std::size_t i = 0; i < to.size(); ++i) {
    const VekVertex* start_cut = cut_at(from[i].position);
    const VekVertex* end_cut = cut_at(from[i].position + 1);
    // A closed wire of four edges ends at position 5. When the cut vertices have only four
    // entries, the closing vertex takes the first, since it is the vertex where the wire starts.
    if (!end_cut && from[i].ends_wire && source_wires.front()->IsClosed()) end_cut = cut_at(1);
    report(from[i].edge, {start_cut, end_cut}, to[i].edge);
    // The start is reported only for the first edge of a wire, because any other start is the end
    // of the edge before.
    if (to[i].begins_wire) report(from[i].start, {start_cut}, to[i].start);
    if (to[i].ends_wire || data.rules.follows_numbers) report(from[i].end, {end_cut}, to[i].end);
  }
}

void ReportOnImplicitBody(ReportData& data, const VekBody& body, int sign) {
  VekNoxJournalList* journal = data.GetInternalPreproReport();
  const VekWire* wire = body.GetSingleWire();
  if (!journal || !wire) return;
  for (const VekEdge* edge : wire->GetEdges()) journal->ReportCreation({}, edge);
  if (wire->IsClosed()) return;
  // The start gets 1 and the end 2, or -1 and -2 when the rules sign them and `sign` is negative.
  // A closed wire has no ends to tell apart and has returned already.
  const int unit = data.rules.signs_implicit_ends && sign < 0 ? -1 : 1;
  journal->ReportCreation({}, wire->GetStartVertex(), VekNoxJournalInfo(unit));
  journal->ReportCreation({}, wire->GetEndVertex(), VekNoxJournalInfo(2 * unit));
}

}  // namespace korvex::sweep

void ReportCloneBodyInJournals(const VekNoxJournalList* tracking, VekNoxJournalList* target, const VekBody* source,
                               const VekBody* clone, bool all_vertices, bool copy_information,
                               bool allow_other_domain_count) {
  using namespace korvex::sweep;
  if (!tracking || !target || !source || !clone) return;
  const std::vector<VekRef<VekWire>> source_wires = RequireWires(*source, "ReportCloneBody");
  const std::vector<VekRef<VekWire>> clone_wires = RequireWires(*clone, "ReportCloneBody");
  if (!allow_other_domain_count && source_wires.size() != clone_wires.size())
    Refuse("ReportCloneBody", "Wrong number of domains");
  const std::vector<ListedEdge> from = ListEdges(source_wires);
  const std::vector<ListedEdge> to = ListEdges(clone_wires);
  if (from.size() != to.size()) Refuse("ReportCloneBody", "Not the same number of edges in Wires");

  const Reporter report(copy_information ? tracking : nullptr, *target);
  for (std::size_t i = 0; i < to.size(); ++i) report(from[i].edge, {}, to[i].edge);
  for (std::size_t i = 0; i < to.size(); ++i) {
    const bool both_open = !from[i].wire_is_closed && !to[i].wire_is_closed;
    // The closing vertex of a closed clone is left to the end of its last edge, so that it is not
    // reported from both sides.
    const bool reports_start = all_vertices ? !to[i].wire_is_closed : from[i].begins_wire && both_open;
    if (to[i].begins_wire && reports_start) report(from[i].start, {}, to[i].start);
    if (!all_vertices && !(from[i].ends_wire && to[i].ends_wire && both_open)) continue;
    const bool wires_merge = from[i].ends_wire && !to[i].ends_wire;
    // Where two source wires were joined in the clone, the vertex between them comes from the end
    // of one and the start of the next. Reading entry i + 1 stays in range: the clone's wire goes
    // on after this edge, and both lists have the same length.
    report(from[i].end, {wires_merge ? from[i + 1].start : nullptr}, to[i].end);
  }
}
