#include "sweep/twist/fill_journal.h"

#include <korvex/sweep/topological_sweep.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/laws/law.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/tools/top_tools.h>

#include <algorithm>
#include <memory>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

FillJournal::FillJournal(RunData& run, const std::vector<Border>& borders, int group_size)
    : run_(run), group_size_(group_size) {
  Open(borders);
}

VekNoxJournalList* FillJournal::RunJournal() const { return run_.sweep.owner.GetTopData().GetJournal(); }

bool FillJournal::DumpsJournals() {
  static const bool dumps = VekMathDebug::IsSet("NOXDUMPJOURNAL");
  return dumps;
}

void FillJournal::DumpJournal(VekNoxOutput& out, const char* title, const VekNoxJournalList* journal) {
  out << " ---- \n" << title << "\n ---- \n";
  if (journal) journal->Dump(out);
  out << " ---- \n";
}

void FillJournal::Open(const std::vector<Border>& borders) {
  const VekTopData& local = run_.sweep.owner.GetTopData();
  if (run_.levels.fill_twist_report_v2) {
    pass_journal_ = std::make_unique<VekNoxJournalList>(RunJournal());
    working_ = local.WithJournal(pass_journal_.get());
    guide_journal_ = run_.reporting.GetReport().GetPreproReport();
    return;
  }
  working_ = local;
  guide_journal_ = working_->GetJournal();
  const Bodies& profiles = run_.preprocessing.GetProfiles();
  if (profiles.empty()) return;
  for (const Border& border : borders) {
    // A border that does not run as the profile does, edge for edge, has no clone to report; its cells are still
    // the kept result's, which the run's journal knows.
    VekCatch([&] { run_.reporting.GetReport().ReportCloneBody(profiles.front().Get(), border.wire); });
  }
}

void FillJournal::Report(const VekBody& fill, const VekNoxJournalList& attempt) const {
  VekFrFTopologicalSweepReport& report = run_.reporting.GetReport();
  const VekNoxJournalList* prepro = report.GetPreproReport();
  if (!prepro || !pass_journal_) return;
  VekNoxOutput& out = VekNoxOutput::GetOut();
  const bool dumps = DumpsJournals();
  if (dumps) {
    DumpJournal(out, " Prepro report:", prepro);
    DumpJournal(out, " Fill   report:", &attempt);
  }
  VekNoxJournalList work;
  work.InsertJournal(*prepro);
  work.InsertJournal(attempt);
  std::vector<VekCell*> cells;
  for (VekFace* face : fill.GetFaces()) cells.push_back(face);
  for (VekCell* edge : VekTopBodyTools::GetDomainBoundingCells(fill, 1)) cells.push_back(edge);
  // A cell keeps the information that the fill gave it; at older levels it takes that of the first of its first
  // objects that carries one in the work journal.
  const bool keeps_info = run_.levels.fill_twist_v9;
  VekNoxJournalList final_report;
  for (VekCell* cell : cells) {
    if (dumps) {
      out << " result cell ";
      TraceCellWithTag(out, cell, false);
    }
    VekNoxJournalList::Info info = keeps_info ? attempt.TrackObjectInfo(*cell) : std::nullopt;
    std::vector<VekGeometry*> origins;
    for (VekGeometry* first : work.FindFirsts(*cell)) {
      const VekNoxJournalList::Info first_info = work.TrackObjectInfo(*first);
      VekListPtrVekCell initial;
      if (const auto* as_cell = dynamic_cast<const VekCell*>(first)) report.GetInitialCell(3, as_cell, &initial);
      if (dumps) {
        out << " (thru ";
        TraceCellWithTag(out, first, false);
        out << ":";
      }
      if (!info && first_info) {
        info = VekNoxJournalInfo(first_info->GetNumber());
        if (dumps) out << "(info " << info->GetNumber() << ")";
      }
      for (VekCell* found : initial) {
        if (dumps) TraceCellWithTag(out, found, true);
        if (std::ranges::find(origins, found) == origins.end()) origins.push_back(found);
      }
      if (dumps) out << ")";
    }
    final_report.ReportCreation(origins, {cell}, info);
    if (dumps) out << "\n";
  }
  if (dumps) DumpJournal(out, " Final report:", &final_report);
  pass_journal_->InsertJournal(final_report);
}

void FillJournal::ReportBorderAsSection(const Border& border) {
  const Bodies& profiles = run_.preprocessing.GetProfiles();
  if (border.domain == kNoKeptDomain || profiles.empty() || !sections_reported_.insert(border.wire).second) return;
  // The kept shells of a profile of several wires follow one another wire by wire along each kept stretch, so the
  // border of one stands for the section of its wire.
  VekBody* profile = profiles.front().Get();
  const std::vector<VekDomain*> wires = profile->GetDomains();
  if (group_size_ > 1 && std::ssize(wires) == group_size_)
    profile = run_.arena.Hold(VekBody::Create(*wires[border.domain % group_size_]));
  // A border that does not run as the profile does, edge for edge, has no clone to report.
  VekCatch([&] { run_.reporting.GetReport().ReportCloneBody(profile, border.wire); });
}

void FillJournal::CloseJournals() const {
  if (!pass_journal_) return;
  const bool dumps = DumpsJournals();
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (dumps) DumpJournal(out, "fill report avant tass", pass_journal_.get());
  pass_journal_->Tass();
  if (dumps) {
    DumpJournal(out, "fill report apres tass    ", pass_journal_.get());
    DumpJournal(out, "external report apres fill", RunJournal());
  }
  if (VekNoxJournalList* external = RunJournal()) {
    external->Tass();
    if (dumps) DumpJournal(out, "external report apres tass", external);
  }
}

}  // namespace korvex::sweep::refill
