#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/replay/loader.h>

#include "topology/operator/foreign_errors.h"
#include "topology/replay/recorded_run.h"

VekNoxOperator::VekNoxOperator(VekGeoFactory* factory) : factory_(factory) {}

VekNoxOperator::~VekNoxOperator() = default;

int VekNoxOperator::Run() {
  has_succeeded_ = false;
  refusal_ = nullptr;
  if (progress_bar_) progress_bar_->Reset();
  vek::topology::RecordedRun recorded(*this);
  int status = 0;
  const VekRef<VekError> error = vek::topology::CatchAny([&] { status = RunInScope(); });
  has_succeeded_ = !error && status == 0;
  if (error || status == 0) refusal_ = nullptr;
  recorded.Finish(status, error);
  if (error) error->Throw();
  return status;
}

int VekNoxOperator::RunInScope() {
  std::optional<VekFactoryScope> scope;
  if (factory_) scope.emplace(*factory_);
  BeginRun();
  int status = 0;
  try {
    status = RunOperator();
  } catch (...) {
    EndRun(RunEnd::kThrew);
    throw;
  }
  EndRun(status == 0 ? RunEnd::kSucceeded : RunEnd::kRefused);
  return status;
}

int VekNoxOperator::Refuse(int status, std::string key, std::string message) {
  refusal_ = VekMakeRef<VekNoxDiagnosis>(std::move(key), "VekTopologicalOperators", std::move(message));
  return status;
}

VekGeoFactory& VekNoxOperator::Factory() const {
  if (!factory_) VekThrow<VekTopOpInError>("TopOpInNull", VekText(*GetOperatorId(), " has no geometry factory"));
  return *factory_;
}

const VekString* VekNoxOperator::GetOperatorId() const {
  if (id_.empty()) id_ = GetClassName();
  return &id_;
}

void VekNoxOperator::SetProgressBarFunction(VekNoxProgressBar::Function function) {
  progress_bar_ = function ? std::make_unique<VekNoxProgressBar>(std::move(function)) : nullptr;
}

void VekNoxOperator::SetParentProgressBar(VekNoxProgressBar* parent, double start, double end) {
  progress_bar_ = parent ? std::make_unique<VekNoxProgressBar>(*parent, start, end) : nullptr;
}

void VekNoxOperator::SetNoxQHTScaleManager(VekNoxQHTScaleManager* manager) { scale_manager_ = manager; }

VekRef<VekExtNoxReplay> VekNoxOperator::IsRecordable(short&, short&) { return nullptr; }

void VekNoxOperator::WriteInput(VekNoxStream&) {}

void VekNoxOperator::WriteOutput(VekNoxStream&) {}

bool VekNoxOperator::ValidateOutput(VekNoxStream& stream, VekNoxOutput&, int) { return stream.IsAtEnd(); }

void VekNoxOperator::Dump(VekNoxOutput& output) {
  output << "Operator " << *GetOperatorId() << ", level " << GetLevel() << "\n";
}

VekNoxOperator::VekCheckDiagnostic VekNoxOperator::CheckInput(VekNoxOutput&) { return VekCheckDiagnostic::kPassed; }

void VekNoxOperator::DumpOutput(VekNoxOutput&) {}

VekNoxOperator::VekCheckDiagnostic VekNoxOperator::CheckOutput(VekNoxOutput&) { return VekCheckDiagnostic::kPassed; }
