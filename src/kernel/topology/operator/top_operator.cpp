#include <vek/base/output.h>
#include <vek/base/status.h>
#include <vek/geometry/factory.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/check_journal.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/ext_top_operator.h>

namespace {

template <class Kind>
[[noreturn]] void ThrowAs(const VekError& error) {
  const auto converted = VekMakeRef<Kind>(error.GetKey(), error.GetMessage(), error.GetId());
  for (const VekRef<VekNoxDiagnosis>& diagnosis : error.GetDiagnoses()) converted->AddDiagnosis(diagnosis);
  converted->Throw();
}

}  // namespace

struct VekTopOperator::RunState {
  struct OpenRun {
    VekNoxJournalList* outer_journal;
    VekNoxJournalList::Mark start;
  };

  /// A run may run its own operator again.
  std::vector<OpenRun> open_runs;
  /// Those of all runs, because an operator may keep a sub-operator, and with it the top data of an earlier run.
  std::vector<std::unique_ptr<VekNoxJournalList>> journals;
  /// The journal of the run that ended last, if it succeeded.
  VekNoxJournalList* last_journal = nullptr;
  VekTag first_tag = 0;
};

VekExtTopOperator::~VekExtTopOperator() = default;

VekTopOperator::VekTopOperator(VekGeoFactory& factory, const VekTopData& top_data, VekBodyFreezeMode freeze_mode)
    : VekTopOperator(&factory, &top_data, freeze_mode) {}

VekTopOperator::VekTopOperator(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode)
    : VekTopOperator(factory, top_data, freeze_mode, nullptr) {}

VekTopOperator::VekTopOperator(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode,
                               std::unique_ptr<VekExtTopOperator> extension)
    : VekNoxOperator(factory),
      top_data_(top_data ? *top_data : VekTopData()),
      freeze_mode_(freeze_mode),
      extension_(std::move(extension)) {
  if (extension_) extension_->operator_ = this;
}

VekTopOperator::~VekTopOperator() = default;

void VekTopOperator::BeginRun() {
  if (!runs_) runs_ = std::make_unique<RunState>();
  if (GetFactory() && runs_->open_runs.empty()) runs_->first_tag = GetFactory()->GetNextTag();
  if (GetJournal()) runs_->journals.push_back(std::make_unique<VekNoxJournalList>(GetJournal()));
  runs_->open_runs.push_back({GetJournal(), VekNoxJournalList::Now()});
  if (GetJournal()) top_data_.SetJournal(runs_->journals.back().get());
}

void VekTopOperator::EndRun(RunEnd end) {
  const auto [outer_journal, start] = runs_->open_runs.back();
  runs_->open_runs.pop_back();
  runs_->last_journal = end == RunEnd::kSucceeded ? GetJournal() : nullptr;
  top_data_.SetJournal(outer_journal);
  if (end == RunEnd::kSucceeded) {
    if (result_) ApplyFreezeMode(*result_);
    return;
  }
  if (end == RunEnd::kThrew) result_.Reset();
  // The run may have reported to the caller's journal directly, through a copy of the caller's top data.
  if (outer_journal) outer_journal->DiscardSince(start);
}

void VekTopOperator::ApplyFreezeMode(VekBody& body) const {
  const bool is_new = runs_ && body.GetPersistentTag() >= runs_->first_tag;
  if (freeze_mode_ == VekBodyFreezeMode::kOn && is_new) body.Freeze();
}

int VekTopOperator::RunOperator() {
  if (!extension_) VekThrow<VekTopOpIntError>("TopOpIntNoImplementation", VekText(*GetOperatorId(), " cannot be run"));
  return extension_->RunOperator();
}

void VekTopOperator::SetResult(VekBody* result) { result_ = result; }

VekBody* VekTopOperator::GetResult() { return result_ ? Factory().Claim(result_.Get()) : nullptr; }

VekBody* VekTopOperator::GetResult(VekNoxJournalList* journal) {
  if (journal && runs_ && runs_->last_journal) journal->InsertJournal(*runs_->last_journal);
  return GetResult();
}

VekBody& VekTopOperator::RunForResult() {
  const int status = Run();
  VekBody* result = status == 0 ? GetResult() : nullptr;
  if (!result) {
    const VekNoxDiagnosis* refusal = GetRefusal();
    const VekRef<VekError> error = VekMakeRef<VekTopOpIntError>(
        "TopOpIntEmptyResult", refusal ? VekText(*GetOperatorId(), " gave no result (status ", status,
                                                 "): ", refusal->GetKey(), ": ", refusal->GetMessage())
                                       : VekText(*GetOperatorId(), " gave no result (status ", status, ")"));
    if (refusal) error->AddDiagnosis(VekRef<VekNoxDiagnosis>(const_cast<VekNoxDiagnosis*>(refusal)));
    error->Throw();
  }
  return *result;
}

void VekTopOperator::SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) {
  top_data_.SetSoftwareConfiguration(configuration);
}

int VekTopOperator::TransferGenericSettingsToDelegateBeforeRun(VekTopOperator& delegate) const {
  delegate.SetWarningMode(GetWarningMode());
  delegate.SetFreezeMode(freeze_mode_);
  delegate.SetParentProgressBar(GetProgressBar(), 0, 1);
  return kVekOk;
}

int VekTopOperator::TransferResultDataFromDelegateAfterRun(VekTopOperator& delegate, const VekNoxJournalList* journal) {
  if (!delegate.PeekResult()) return kVekFail;
  SetResult(delegate.GetResult());
  for (const VekRef<VekNoxDiagnosis>& warning : delegate.GetWarnings()) AppendWarning(warning.Get());
  if (journal && GetJournal()) GetJournal()->InsertJournal(*journal);
  return kVekOk;
}

void VekTopOperator::AppendWarning(VekNoxDiagnosis* diagnosis) {
  if (diagnosis) warnings_.emplace_back(diagnosis);
}

VekRef<VekTopOpInError> VekTopOperator::GetWarning() const {
  if (warnings_.empty()) return nullptr;
  auto warning = VekMakeRef<VekTopOpInError>(warnings_.front()->GetKey(), warnings_.front()->GetMessage());
  for (const VekRef<VekNoxDiagnosis>& diagnosis : warnings_) warning->AddDiagnosis(diagnosis);
  return warning;
}

void VekTopOperator::RequireDefinitionOfInputAndOutputObjects() {
  if (extension_) extension_->RequireDefinitionOfInputAndOutputObjects();
}

std::vector<VekJournalInput> VekTopOperator::GetInputObjects() {
  declared_inputs_.clear();
  RequireDefinitionOfInputAndOutputObjects();
  return std::exchange(declared_inputs_, {});
}

void VekTopOperator::AddInputObject(const VekGeometry* object, VekTopCheckJournalType type) {
  declared_inputs_.push_back({object, type});
}

void VekTopOperator::AddInputBody(const VekBody* body, VekTopCheckJournalType type) { AddInputObject(body, type); }

int VekTopOperator::BasicCheckJournal(VekNoxOutput* output) {
  if (!runs_ || !runs_->last_journal) return 0;
  VekTopCheckJournal check(top_data_.WithJournal(runs_->last_journal), result_);
  for (const auto& [object, type] : GetInputObjects()) check.AddInputObject(object, type);
  const std::vector<std::string> faults = check.FindFaults();
  if (output) {
    for (const std::string& fault : faults) *output << fault << "\n";
  }
  return static_cast<int>(faults.size());
}

void VekTopOperator::Dump(VekNoxOutput& output) {
  if (extension_) return extension_->Dump(output);
  DumpCommonInput(output);
}

void VekTopOperator::DumpCommonInput(VekNoxOutput& output) {
  VekNoxOperator::Dump(output);
  for (const auto& [object, type] : GetInputObjects()) {
    if (object) output << " Input " << object->GetClassName() << " #" << object->GetPersistentTag() << "\n";
  }
}

void VekTopOperator::DumpOutput(VekNoxOutput& output) {
  if (result_) {
    const auto [vertices, edges, faces, volumes] = result_->GetCellCounts();
    output << " Result #" << result_->GetPersistentTag() << ": " << result_->GetNbDomains() << " domains, " << volumes
           << " volumes, " << faces << " faces, " << edges << " edges, " << vertices << " vertices\n";
  }
  for (const VekRef<VekNoxDiagnosis>& warning : warnings_) output << " Warning " << warning->GetKey() << "\n";
}

VekNoxOperator::VekCheckDiagnostic VekTopOperator::CheckOutput(VekNoxOutput& output) {
  const bool is_faulty = VekTopCheckJournal::CheckOn() && BasicCheckJournal(&output) > 0;
  return is_faulty ? VekCheckDiagnostic::kFailed : VekCheckDiagnostic::kPassed;
}

bool VekTopOperatorUtilities::Is_VekTopOperator_ReOrderShells_Activated(int) {
  // This kernel has no shell reordering of its own, for any kind of operator: results keep the order they are built in.
  return false;
}

void VekTopOpErrorConverter(const VekError* error) {
  if (!error) return;
  if (error->IsAKindOf("VekInputError") || error->IsAKindOf("VekToleranceError")) ThrowAs<VekTopOpInError>(*error);
  if (error->IsAKindOf("VekInternalError")) ThrowAs<VekTopOpIntError>(*error);
}
