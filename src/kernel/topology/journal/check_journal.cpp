#include <vek/base/environment.h>
#include <vek/base/ordered_map.h>
#include <vek/base/output.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<bool>& CheckSwitch() {
  static std::atomic<bool> on = VekMathDebug::IsSet("NoxCheckJournal");
  return on;
}

bool Holds(const VekGeometry* input, const VekCell& cell) {
  if (const auto* body = dynamic_cast<const VekBody*>(input)) return body->Contains(cell);
  if (const auto* domain = dynamic_cast<const VekDomain*>(input)) return domain->Contains(cell);
  const auto* input_cell = dynamic_cast<const VekCell*>(input);
  return input_cell && input_cell->Includes(cell);
}

VekOrderedSet<const VekCell*> CellsToExplain(const VekBody& body, VekTopCheckJournal::Cells which) {
  VekOrderedSet<const VekCell*> cells;
  cells.InsertAll(body.GetFaces());
  if (which == VekTopCheckJournal::Cells::kAll) {
    cells.InsertAll(body.GetEdges());
    cells.InsertAll(body.GetVertices());
    return cells;
  }
  cells.InsertAll(body.GetFreeEdges());
  for (const VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() <= 1) cells.InsertAll(domain->GetCells(domain->GetDimension()));
    if (domain->GetDimension() == 1) cells.InsertAll(domain->GetBorderCells(0));
  }
  return cells;
}

std::string Describe(const VekGeometry& object) {
  return VekText(object.GetClassName(), " #", object.GetPersistentTag());
}

}  // namespace

VekTopCheckJournal::VekTopCheckJournal(const VekTopData& top_data, const VekBody* output)
    : journal_(top_data.GetJournal()), output_(output) {}

VekTopCheckJournal::~VekTopCheckJournal() = default;

bool VekTopCheckJournal::CheckOn() { return CheckSwitch(); }

void VekTopCheckJournal::SetCheckOn(bool on) { CheckSwitch() = on; }

void VekTopCheckJournal::AddInputObject(const VekGeometry* object, VekTopCheckJournalType type) {
  inputs_.push_back({object, type});
}

std::vector<std::string> VekTopCheckJournal::FindFaults(Cells cells) const {
  if (!output_) return {};
  if (!journal_) return {"there is no journal"};
  const auto is_input = [&](const VekCell& cell) {
    return std::ranges::any_of(inputs_, [&](const VekJournalInput& input) { return Holds(input.object, cell); });
  };

  std::vector<std::string> faults;
  for (const VekCell* cell : CellsToExplain(*output_, cells)) {
    if (journal_->IsConsumed(*cell)) {
      faults.push_back(Describe(*cell) + " is in the result, but is reported replaced or deleted");
    } else if (!journal_->IsReported(*cell) && !is_input(*cell)) {
      faults.push_back(Describe(*cell) + " is in no input, and no item has it as a result");
    }
    for (const VekCell* first : journal_->FindFirsts<VekCell>(*cell)) {
      if (is_input(*first) || journal_->IsReported(*first) || first == cell) continue;
      faults.push_back(Describe(*cell) + " comes from " + Describe(*first) + ", which is in no input");
    }
  }
  return faults;
}

bool VekTopCheckJournal::Check(VekNoxOutput* output) const {
  const std::vector<std::string> faults = FindFaults();
  for (const std::string& fault : faults) (output ? *output : VekNoxOutput::GetOut()) << "Journal: " << fault << "\n";
  return faults.empty();
}
