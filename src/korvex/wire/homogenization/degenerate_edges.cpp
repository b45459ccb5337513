/*
 * Evens out the numbers of edges of the section results by leaving out degenerate edges. Each wire
 * is first described by a row of marks, and nothing is changed until the marks are known to make
 * all rows agree. First only the surplus edges are marked, then, if that fails, all degenerate
 * ones. The wires that lose edges are then rebuilt with joined vertices, and the changes are
 * reported to the journal if there is one.
 */
#include "wire/homogenization/degenerate_edges.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/modeling/wires/wire_measures.h>
#include <vek/topology/journal/journal.h>

#include <algorithm>

namespace korvex::homogenization {
namespace {

/// The edges of one result, from 0.
struct Row {
  // Filled from the back, since each run extends the one after it. The extra last element stays 0,
  // so that reading at the end of the row is valid and stops a run. Normal, degenerate,
  // degenerate, normal gives 2 for the second edge: 0 2 1 0 0.
  Row(const VekWire& wire, double tolerance) : runs(wire.GetNbEdges() + 1), is_marked(wire.GetNbEdges()) {
    for (int k = Size() - 1; k >= 0; --k) {
      if (IsEdgeDegenerate(*wire.GetEdge(k + 1), tolerance)) runs[k] = runs[k + 1] + 1;
    }
  }

  int Size() const { return static_cast<int>(is_marked.size()); }
  bool IsPassed() const { return position >= Size(); }
  int CountKept() const { return static_cast<int>(std::ranges::count(is_marked, false)); }

  std::vector<int> runs;  ///< how many degenerate edges follow each other from each edge on
  std::vector<bool> is_marked;
  int position = 0;
};

// A count of 0 does not pass, because EdgeRemover needs at least one edge to build a wire from.
// The list of rows must not be empty.
bool AgreeInCount(const std::vector<Row>& rows) {
  const int count = rows[0].CountKept();
  return count > 0 && std::ranges::all_of(rows, [&](const Row& row) { return row.CountKept() == count; });
}

/// Walks along all rows in step, and marks the degenerate edges that a row has more than another at the same place.
void MarkSurplus(std::vector<Row>& rows) {
  // For rows N D N and N N (D degenerate), the first round steps both over N. The second finds
  // runs 1 and 0 and marks D in the first row alone. The third steps both over the last N, and
  // each row keeps two.
  while (!std::ranges::all_of(rows, &Row::IsPassed)) {
    std::vector<int> runs;
    for (const Row& row : rows) {
      // A row that has ended no longer counts for the minimum. For N D and N, the D is compared
      // with itself alone and is kept, so the counts still differ and MarkAll has to settle it.
      if (!row.IsPassed()) runs.push_back(row.runs[row.position]);
    }
    const auto [shortest, longest] = std::ranges::minmax(runs);
    for (Row& row : rows) {
      if (row.IsPassed()) continue;
      // Each row keeps as many degenerate edges as the shortest run has, and the loop below marks
      // the rest. Where no row has one, all step over an ordinary edge, so every round moves at
      // least one row.
      row.position += longest == 0 ? 1 : shortest;
      while (longest > 0 && row.runs[row.position] > 0) row.is_marked[row.position++] = true;
    }
  }
}

void MarkAll(std::vector<Row>& rows) {
  for (Row& row : rows) {
    for (int k = 0; k < row.Size(); ++k) row.is_marked[k] = row.runs[k] > 0;
  }
}

/// Rebuilds a wire without some of its edges. Their neighbours meet at a vertex that bridges the gap.
class EdgeRemover {
 public:
  EdgeRemover(const Workspace& space, const VekWire& wire, const Row& row)
      : factory_(*space.factory), journal_(space.top_data.GetJournal()), wire_(wire) {
    for (int k = 0; k < row.Size(); ++k) {
      const auto [edge, sign] = wire.GetOrientedEdge(k + 1);
      if (row.is_marked[k]) continue;
      links_.push_back({edge, sign, edge->GetStartVertex(sign), edge->GetEndVertex(sign)});
    }
  }

  VekBody& Run() {
    // All joints come before any rebuilding, because an edge may get a new vertex at both ends. In
    // a closed wire with one edge left, the last call joins that edge to itself.
    for (std::size_t k = 1; k < links_.size(); ++k) Join(links_[k - 1], links_[k]);
    if (wire_.IsClosed()) Join(links_.back(), links_.front());
    std::vector<VekOrientedEdge> edges;
    for (const Link& link : links_) edges.push_back({&Rebuild(link), link.sign});
    VekBody& result = *VekBody::Create(*VekWire::Create(factory_, edges));
    // Deletions are reported last: they depend on what the result contains and on what the journal
    // already holds as consumed.
    ReportLost(wire_.GetEdges(), result);
    ReportLost(wire_.GetVertices(), result);
    return result;
  }

 private:
  struct Link {
    VekEdge* edge;
    VekOrientation sign;
    VekVertex* start;
    VekVertex* end;
  };

  void Join(Link& before, Link& after) {
    // Neighbours that already share a vertex keep it, so only real gaps get a new one.
    if (before.end == after.start) return;
    VekVertex& joint = *VekVertex::Create(factory_, before.end->GetPosition());
    // The joint stands at the end of the earlier edge but takes the points of both vertices, and
    // so represents both sides of the gap.
    for (const VekVertex* end : {before.end, after.start}) {
      for (VekPoint* point : end->GetMacroPoint().GetPoints()) joint.AddPoint(*point);
    }
    ReportModification({before.end, after.start}, joint);
    before.end = after.start = &joint;
  }

  VekEdge& Rebuild(const Link& link) {
    VekEdge& old = *link.edge;
    // An edge whose vertices did not change is used again as it is, and needs no entry in the
    // journal.
    if (link.start == old.GetStartVertex(link.sign) && link.end == old.GetEndVertex(link.sign)) return old;
    // The link holds its vertices in the direction of the wire, whereas the new edge takes them in
    // that of its curve.
    const auto [start, end] = link.sign > 0 ? std::pair(link.start, link.end) : std::pair(link.end, link.start);
    VekEdge& edge = *VekEdge::Create(*old.GetCurve(), old.GetStartParam(), old.GetEndParam(), start, end);
    edge.SetJunctionStatus(old.GetJunctionStatus());
    ReportModification({&old}, edge);
    return edge;
  }

  /// The new cell takes over the supports of the old ones, and the number that the first of them has in the journal.
  void ReportModification(const std::vector<VekCell*>& replaced, VekCell& cell) {
    VekNoxJournalList::Info info;
    for (const VekCell* old : replaced) {
      for (VekCell* support : old->GetSupports()) cell.AddSupport(*support);
      if (journal_ && !info) info = journal_->TrackObjectInfo(*old);
    }
    if (journal_) journal_->ReportModification(replaced, &cell, info);
  }

  void ReportLost(const auto& cells, const VekBody& result) {
    for (const VekCell* cell : cells) {
      if (journal_ && !result.Contains(*cell) && !journal_->IsConsumed(*cell)) journal_->ReportDeletion(cell);
    }
  }

  VekGeoFactory& factory_;
  VekNoxJournalList* journal_;
  const VekWire& wire_;
  std::vector<Link> links_;
};

}  // namespace

void RemoveExtraneousDegenerateEdges(Workspace& space) {
  std::vector<const VekWire*> wires;
  for (const Section& section : space.sections) {
    const VekWire* wire = section.result->GetSingleWire();
    // One result that is not a single wire stops the whole step, for there would be no row to
    // compare the others with.
    if (!wire) return;
    wires.push_back(wire);
  }
  // Equal counts are left alone, whatever edges are degenerate; nor is any edge measured then.
  if (wires.empty() ||
      std::ranges::all_of(wires, [&](const VekWire* wire) { return wire->GetNbEdges() == wires[0]->GetNbEdges(); })) {
    return;
  }
  std::vector<Row> rows;
  for (const VekWire* wire : wires) rows.emplace_back(*wire, space.GetTolerance().CoarseLength());
  MarkSurplus(rows);
  if (!AgreeInCount(rows)) MarkAll(rows);
  // Up to here only marks were set, so the results are untouched if even removing all degenerate
  // edges does not help.
  if (!AgreeInCount(rows)) return;
  for (int i = 0; i < space.CountSections(); ++i) {
    VekRef<VekBody>& result = space.sections[i].result;
    if (rows[i].CountKept() < rows[i].Size()) result = &EdgeRemover(space, *result->GetSingleWire(), rows[i]).Run();
  }
}

}  // namespace korvex::homogenization
