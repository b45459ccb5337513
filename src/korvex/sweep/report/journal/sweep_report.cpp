/*
 * Gathers what a sweep tells about its inputs, preparation and result, and writes from it the
 * origins of the result's cells into the caller's journal. The setters store their arguments in
 * `ReportData`, while preparation steps fill internal journals that are made on demand.
 * `BuildExternalReport` then merges these journals as they are under the old rules, or asks an
 * `OperandFinder` for the origins of each face and bounding edge. Version, inputs and result must
 * be set before it runs, and `Check` judges the journal that it leaves.
 */
#include <korvex/sweep/sweep_report.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/tools/top_tools.h>

#include <algorithm>

#include "sweep/report/journal/operand_finder.h"
#include "sweep/report/journal/preparation_reports.h"

using namespace korvex::sweep;

namespace {

// Positions count from 1. A null list, or one that is too short, yields `otherwise`, so callers
// may pass partial lists.
int At(const VekRawCollint* numbers, int position, int otherwise) {
  return numbers && position <= numbers->Size() ? (*numbers)[position] : otherwise;
}

std::vector<SweptWire> MakeSweptWires(const VekListPtrVekBody& bodies, const VekRawCollint* orientations,
                                      const VekRawCollint* ranks, const VekRawCollint* use) {
  std::vector<SweptWire> wires;
  // Three bodies with orientations {-1} and no other list get the orientations -1, 1, 1 and the
  // ranks 1, 2, 3, and all count as used. An orientation of 0 counts as 1.
  for (int i = 1; i <= bodies.Size(); ++i)
    wires.push_back({bodies[i], At(orientations, i, 1) < 0 ? -1 : 1, At(ranks, i, i), At(use, i, 1) != 0});
  return wires;
}

void ReportOrigins(VekNoxJournalList& journal, const VekCell& cell, const Operands& operands) {
  // A cell that the result shares with an input, such as an uncut face of a trim body, explains itself.
  if (operands.cells.Contains(const_cast<VekCell*>(&cell))) return;
  // The number 0 stands for none and is left out of the entry. A cell without any operand found is
  // still reported, with an empty list of origins.
  journal.ReportCreation(operands.cells.Items(), cell,
                         operands.number != 0 ? std::optional(VekNoxJournalInfo(operands.number)) : std::nullopt);
}

// Needs all four journals to exist, which holds at the end of `BuildExternalReport`.
void TraceJournals(const ReportData& data) {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  out << "* VekFrFTopologicalSweepReport version " << data.rules.version << " at level " << data.top_data.GetLevel()
      << '\n';
  const std::pair<const char*, const VekNoxJournalList*> journals[] = {{"preparation", data.preparation.get()},
                                                                       {"prepro", data.prepro.get()},
                                                                       {"extruder", data.extruder.get()},
                                                                       {"external", data.top_data.GetJournal()}};
  for (const auto& [name, journal] : journals) {
    out << "* " << name << " journal\n";
    journal->Dump(out);
  }
}

}  // namespace

VekFrFTopologicalSweepReport::VekFrFTopologicalSweepReport(const VekTopData* top_data)
    : data_(std::make_unique<ReportData>()) {
  // Refused at once, because the journal in the top data decides whether anything is reported.
  if (!top_data) VekThrow<VekTopOpInError>("TopOpInNull", "the report has no top data");
  data_->top_data = *top_data;
}

// Defined here because deleting `ReportData` through its `unique_ptr` needs the complete type.
VekFrFTopologicalSweepReport::~VekFrFTopologicalSweepReport() = default;

void VekFrFTopologicalSweepReport::SetReportVersion(int version) {
  if (ReportData::Traces())
    VekNoxOutput::GetOut() << "* VekFrFTopologicalSweepReport::SetReportVersion(" << version << ")\n";
  // A fresh object derives every flag from the new version: 7 turns on
  // `searches_functional_guides` but not `searches_upward`. A negative version becomes 0, the old
  // journal.
  data_->rules = ReportRules(std::max(version, 0));
}

void VekFrFTopologicalSweepReport::SetExternalReport(VekNoxJournalList* journal) {
  data_->top_data.SetJournal(journal);
}

// Like the two getters below, this makes the internal journals if the caller has a journal by now,
// and returns null if there was never one.
VekNoxJournalList* VekFrFTopologicalSweepReport::GetPreparationReport() {
  data_->InitInternalReports();
  return data_->preparation.get();
}

VekNoxJournalList* VekFrFTopologicalSweepReport::GetPreproReport() {
  data_->InitInternalReports();
  return data_->prepro.get();
}

VekNoxJournalList* VekFrFTopologicalSweepReport::GetExtruderReport() {
  data_->InitInternalReports();
  return data_->extruder.get();
}

// Locks nest, and only the outermost makes the side journal. Until it is unlocked,
// `GetInternalPreproReport` hands out the side journal, while lookups and `GetPreproReport` still
// use the main one.
void VekFrFTopologicalSweepReport::LockPreproReport() {
  if (++data_->lock_count == 1 && data_->top_data.GetJournal())
    data_->locked_prepro = std::make_unique<VekNoxJournalList>();
}

void VekFrFTopologicalSweepReport::UnlockPreproReport() {
  // After two locks the first unlock only lowers the count from 2 to 1, and the second merges.
  // Locks and unlocks must pair, or the count no longer passes through 1 and 0 at the right calls.
  if (--data_->lock_count != 0 || !data_->locked_prepro) return;
  // Moving the side journal out ends the redirection before the merge, and frees it on return.
  const std::unique_ptr<VekNoxJournalList> locked = std::move(data_->locked_prepro);
  GetPreproReport()->InsertJournal(*locked);
}

void VekFrFTopologicalSweepReport::ReportCloneBody(const VekBody* source, const VekBody* clone) {
  const bool follows_numbers = data_->rules.follows_numbers;
  // The two journals are the same object unless a lock is held.
  ReportCloneBodyInJournals(GetPreproReport(), data_->GetInternalPreproReport(), source, clone, follows_numbers,
                            follows_numbers, false);
}

void VekFrFTopologicalSweepReport::ReportCutBody(const VekBody* source, const VekBody* broken,
                                                 const VekRawCollint* kept_edges,
                                                 const VekListPtrVekVertex* cut_vertices) {
  for (VekVertex* vertex : cut_vertices ? cut_vertices->Items() : std::vector<VekVertex*>()) {
    // Done even without a journal. The set stores bare pointers, so a reference is held beside it
    // to keep each vertex alive; a duplicate is held only once.
    if (vertex && data_->cut_vertices.Insert(vertex)) data_->held_cut_vertices.emplace_back(vertex);
  }
  if (GetPreproReport() && source && broken) ReportCut(*data_, *source, *broken, kept_edges, cut_vertices);
}

void VekFrFTopologicalSweepReport::ReportOnImplicitProfile(VekBody* profile, int sign) {
  if (profile) ReportOnImplicitBody(*data_, *profile, sign);
  // A null profile reports nothing, but still clears the one kept before.
  data_->implicit_profile = profile;
}

void VekFrFTopologicalSweepReport::ReportOnImplicitSpine(VekBody* spine) {
  // Unlike a profile, the spine has a fixed sign and is not kept for later.
  if (spine) ReportOnImplicitBody(*data_, *spine, 1);
}

VekCell* VekFrFTopologicalSweepReport::GetInitialCell(int kind, const VekCell* cell, VekListPtrVekCell* cells) {
  if (!cell) data_->Warning();
  const std::vector<VekCell*> found = cell ? data_->FindInitialCells(kind, *cell) : std::vector<VekCell*>();
  // Appends to what the caller's list already holds, whereas the return value is just the first
  // cell of this search.
  if (cells) cells->Append(found);
  return found.empty() ? nullptr : found.front();
}

void VekFrFTopologicalSweepReport::SetInitialGuides(const VekListPtrVekBody& guides) {
  data_->initial_guides.assign(guides.begin(), guides.end());
  // The cached cells were collected from the previous bodies; without this reset
  // `FindInitialCells` would go on matching against them.
  data_->initial_cells = {};
}

void VekFrFTopologicalSweepReport::SetInitialProfiles(const VekListPtrVekBody& profiles) {
  data_->initial_profiles.assign(profiles.begin(), profiles.end());
  data_->initial_cells = {};
}

void VekFrFTopologicalSweepReport::SetFinalGuides(const VekListPtrVekBody& guides, const VekRawCollint* orientations,
                                                  const VekRawCollint* ranks) {
  data_->final_guides = MakeSweptWires(guides, orientations, ranks, nullptr);
}

void VekFrFTopologicalSweepReport::SetFinalProfiles(const VekListPtrVekBody& profiles,
                                                    const VekRawCollint* orientations, const VekRawCollint* use) {
  data_->final_profiles = MakeSweptWires(profiles, orientations, nullptr, use);
}

void VekFrFTopologicalSweepReport::SetFunctionalGuides(const VekListPtrVekBody& guides,
                                                       const VekRawCollint* orientations) {
  data_->functional_guides = MakeSweptWires(guides, orientations, nullptr, nullptr);
}

void VekFrFTopologicalSweepReport::SetMasterGuide(VekBody* guide, bool reverse_profile_order) {
  data_->master_guide = guide;
  data_->reverse_profile_order = reverse_profile_order;
}

void VekFrFTopologicalSweepReport::SetMasterProfile(VekBody* profile) { data_->master_profile = profile; }
void VekFrFTopologicalSweepReport::SetLoftCase(bool is_loft) { data_->is_loft = is_loft; }
// `limits` must have two entries, either of which may be null.
void VekFrFTopologicalSweepReport::SetLimits(VekGeometry* const limits[2]) { data_->limits = {limits[0], limits[1]}; }
void VekFrFTopologicalSweepReport::SetResult(VekBody* result) { data_->result = result; }

void VekFrFTopologicalSweepReport::BuildExternalReport() {
  VekNoxJournalList* journal = data_->top_data.GetJournal();
  if (!journal || !data_->result) return;
  // This goes first for another reason than order of entries: the getter makes all three internal
  // journals if needed, and the code below dereferences `prepro` and `extruder` without a test.
  journal->InsertJournal(*GetPreparationReport());
  // The old rules hand over the raw journals and stop, with no search for operands and no copy
  // entries.
  if (data_->rules.old_journal) {
    journal->InsertJournal(*data_->prepro);
    journal->InsertJournal(*data_->extruder);
    return;
  }
  OperandFinder finder(*data_);
  for (const VekFace* face : data_->result->GetFaces()) ReportOrigins(*journal, *face, finder.FindFOperands(*face));
  // Edges that bound no domain, such as those between two faces of a shell, get no entry of their
  // own.
  for (VekCell* edge : VekTopBodyTools::GetDomainBoundingCells(*data_->result, 1))
    ReportOrigins(*journal, *edge, finder.FindEOperands(*edge->As<VekEdge>()));
  for (const auto* bodies : {&data_->initial_guides, &data_->initial_profiles}) {
    for (const VekBody* body : *bodies) journal->ReportCopy(body, data_->result);
  }
  if (ReportData::Traces()) TraceJournals(*data_);
}

bool VekFrFTopologicalSweepReport::Check(bool force) {
  // With nothing to check the answer is true. `force` overrides only the switch: a journal and a
  // result are needed in any case.
  if ((!force && !VekTopCheckJournal::CheckOn()) || !data_->top_data.GetJournal() || !data_->result) return true;
  VekTopCheckJournal check(data_->top_data, data_->result);
  for (const auto* bodies : {&data_->initial_guides, &data_->initial_profiles}) {
    for (const VekBody* body : *bodies) check.AddInputObject(body);
  }
  return check.Check();
}
