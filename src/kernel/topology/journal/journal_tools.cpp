#include <vek/base/ordered_map.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace {

std::vector<const VekCell*> FacesEdgesAndVertices(const VekBody& body) {
  std::vector<const VekCell*> cells;
  for (int dimension = 2; dimension >= 0; --dimension) {
    for (const VekCell* cell : body.GetCells(dimension)) cells.push_back(cell);
  }
  return cells;
}

}  // namespace

VekTopJournalTools::VekTopJournalTools(VekNoxJournalList& journal, const VekBody& result)
    : journal_(journal), result_(&result) {}

VekTopJournalTools::~VekTopJournalTools() = default;

void VekTopJournalTools::AddInputBody(const VekBody* body) {
  if (body) inputs_.emplace_back(body);
}

bool VekTopJournalTools::IsInBody(const VekGeometry& object, const VekBody& body) {
  if (const auto* cell = dynamic_cast<const VekCell*>(&object)) return body.Contains(*cell);
  if (const auto* domain = dynamic_cast<const VekDomain*>(&object)) return VekTopContext(body).Contains(*domain);
  return &object == &body;
}

bool VekTopJournalTools::IsInput(const VekGeometry* object) const {
  return object && std::ranges::any_of(inputs_, [&](const VekBody* input) { return IsInBody(*object, *input); });
}

std::vector<const VekGeometry*> VekTopJournalTools::InputsBehind(const VekCell& cell) const {
  std::vector<const VekGeometry*> inputs;
  for (const VekGeometry* first : journal_.FindFirsts(cell)) {
    if (IsInput(first)) inputs.push_back(first);
  }
  return inputs.empty() ? InputsUnder(cell) : inputs;
}

std::vector<const VekGeometry*> VekTopJournalTools::InputsUnder(const VekCell& cell) const {
  std::vector<const VekGeometry*> supports;
  for (const VekBody* input : inputs_) {
    if (const VekCell* support = cell.GetSupport(*input)) supports.push_back(support);
  }
  return supports;
}

void VekTopJournalTools::ReplaceOperandes() {
  journal_.Tass();
  VekNoxJournalList rewritten;
  for (const VekNoxJournalItem* item : journal_.GetItems()) {
    VekOrderedSet<const VekGeometry*> origins;
    VekOrderedSet<const VekGeometry*> stand_ins;
    for (const VekGeometry* origin : item->GetFirstObjects()) {
      const auto* cell = dynamic_cast<const VekCell*>(origin);
      if (!cell || IsInput(cell) || result_->Contains(*cell)) {
        origins.Insert(origin);
      } else {
        stand_ins.InsertAll(InputsBehind(*cell));
      }
    }
    // An input that only stands in for an origin is not replaced by the results, whatever became of that origin.
    if (!item->ConsumesOrigins()) {
      origins.InsertAll(stand_ins);
    } else if (!item->GetResults().empty() && (!stand_ins.empty() || origins.empty())) {
      rewritten.ReportCreation(stand_ins, item->GetResults(), item->GetAssociatedInfo());
    }
    if (!item->ConsumesOrigins() || !origins.empty()) {
      rewritten.Report(item->GetType(), origins, item->GetResults(), item->GetAssociatedInfo());
    }
  }
  journal_.Clear();
  journal_.InsertJournal(rewritten);
}

void VekTopJournalTools::ForgetOrdersWithCellsNotInInputBodies() {
  for (VekNoxJournalItem* item : journal_.GetItems()) {
    if (item->GetOrigins().empty()) continue;
    item->ForgetOriginsIf([&](const VekJournalObject& origin) { return !IsInput(origin.Get()); });
    if (item->GetOrigins().empty()) item->SetActive(false);
  }
}

void VekTopJournalTools::TrimJournal() {
  VekOrderedSet<const VekCell*> strays;
  for (const VekNoxJournalItem* item : journal_.GetItems()) {
    for (const VekGeometry* result : item->GetLastObjects()) {
      const auto* cell = dynamic_cast<const VekCell*>(result);
      if (cell && !result_->Contains(*cell)) strays.Insert(cell);
    }
  }
  journal_.ReportDeletion(strays);
  journal_.Tass();
}

void VekTopJournalTools::CorrectOutputs() {
  for (const VekCell* cell : FacesEdgesAndVertices(*result_)) {
    if (!IsInput(cell) && !journal_.IsReported(*cell)) journal_.ReportCreation(InputsUnder(*cell), cell);
  }
}

void VekTopJournalTools::MoveItemJournal(VekNoxJournalList& from, VekNoxJournalList& to) {
  if (&from == &to) return;
  VekNoxJournalList moved;
  moved.InsertJournal(from);
  from.Clear();
  to.InsertJournal(moved);
}

void DeleteBodyInJourn(VekNoxJournalList& journal, const VekBody& body, const VekBody* kept) {
  std::vector<const VekCell*> cells = FacesEdgesAndVertices(body);
  if (kept) std::erase_if(cells, [&](const VekCell* cell) { return kept->Contains(*cell); });
  journal.ReportDeletion(cells);
}
