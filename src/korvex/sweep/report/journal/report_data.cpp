/*
 * Answers the report's questions about single cells and bodies: which of the caller's cells a
 * prepared cell comes from, which number it carries, and which wires a body has. Cells are traced
 * backwards through the prepro journal, which exists only once the caller has a journal; before
 * that they lead to nothing. Wires and initial cells are gathered on first use and then kept.
 */
#include "sweep/report/journal/report_data.h"

#include <korvex/sweep/sweep_report.h>
#include <vek/base/environment.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/topology/tools/top_tools.h>

namespace korvex::sweep {
namespace {

VekOrderedSet<const VekCell*> CollectInitialCells(const std::vector<VekRef<VekBody>>& bodies) {
  VekOrderedSet<const VekCell*> cells;
  for (const VekBody* body : bodies) {
    if (!body) continue;
    cells.InsertAll(body->GetEdges());
    // A body of dimension 0 gives its vertices themselves; any other gives only the vertices that
    // bound its domains, so inner vertices of a wire do not count.
    cells.InsertAll(body->GetDimension() == 0 ? body->GetCells(0) : VekTopBodyTools::GetDomainBoundingCells(*body, 0));
  }
  return cells;
}

}  // namespace

std::vector<VekRef<VekWire>> CollectWires(const VekBody& body) {
  std::vector<VekRef<VekWire>> wires;
  for (VekDomain* domain : body.GetDomains()) {
    if (VekWire* wire = domain->As<VekWire>()) wires.emplace_back(wire);
    if (domain->GetDimension() != 2) continue;
    const VekFactoryScope scope(body.GetFactory());
    for (VekWire* border :
         VekCreateTopBoundary(body.GetFactory(), VekTopData(), body, domain)->RunForResult().GetWires())
      wires.emplace_back(border);
  }
  return wires;
}

const std::vector<VekRef<VekWire>>& ReportData::GetWires(const VekBody& body) {
  WiresOfBody& known = wires_[&body];
  // A null body marks an entry that `operator[]` has just made. The entry then holds the body, so
  // that its address, which is the key, stays taken. References handed out earlier survive later
  // insertions, as an unordered map does not move its elements.
  if (!known.body) known = {&body, CollectWires(body)};
  return known.wires;
}

std::vector<VekCell*> ReportData::FindInitialCells(int kind, const VekCell& cell) {
  using Report = VekFrFTopologicalSweepReport;
  // `kind` is a bit mask: each searched value less one is also its slot in `initial_cells`, and
  // the combined kind searches both slots.
  if (!prepro || kind < Report::kGuide || kind > Report::kGuideOrProfile) return {};
  const std::vector<VekCell*> firsts = prepro->FindFirsts<VekCell>(cell);
  VekOrderedSet<VekCell*> found;
  for (const int searched : {Report::kGuide, Report::kProfile}) {
    if (!(kind & searched)) continue;
    auto& initial = initial_cells[searched - 1];
    if (!initial) initial = CollectInitialCells(searched == Report::kGuide ? initial_guides : initial_profiles);
    for (VekCell* first : firsts) {
      // A vertex made by a cut is in none of the caller's bodies, so it is accepted for either
      // kind.
      if (initial->Contains(first) || cut_vertices.Contains(first)) found.Insert(first);
    }
  }
  return found.Items();
}

int ReportData::NumberOf(const VekCell& cell) const {
  const VekNoxJournalList::Info info = prepro ? prepro->TrackObjectInfo(cell) : std::nullopt;
  return info ? info->GetNumber() : 0;
}

void ReportData::InitInternalReports() {
  if (!top_data.GetJournal()) return;
  // Journals that exist are kept, so this may be called before each use.
  for (std::unique_ptr<VekNoxJournalList>* journal : {&preparation, &prepro, &extruder}) {
    if (!*journal) *journal = std::make_unique<VekNoxJournalList>();
  }
}

VekNoxJournalList* ReportData::GetInternalPreproReport() {
  InitInternalReports();
  return locked_prepro ? locked_prepro.get() : prepro.get();
}

bool ReportData::Traces() {
  // Read once per process; later changes of the variable have no effect.
  static const bool traces = VekMathDebug::IsSet("NOXDUMPJOURNAL");
  return traces;
}

void ReportData::Warning() const {
  if (Traces())
    VekNoxOutput::GetOut() << " -- VekFrFTopologicalSweepReport Warning---(report version=" << rules.version << ")\n";
}

}  // namespace korvex::sweep
