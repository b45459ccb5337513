/*
 * Keeps one recording of an operator run per record object, chosen among the runs of the record's
 * own thread. Open records form a chain through outer_, and a RecordedRun consults just the
 * innermost one. Its constructor decides whether the run is wanted and writes the input before the
 * operator can change it. Finish then adds the outcome and, after a success, the output. The run
 * counters in the record tell nested runs from outermost ones, so the constructor and destructor
 * must change them in pairs.
 */
#include "topology/replay/recorded_run.h"

#include <vek/base/file.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/replay/replay_factory.h>

#include "topology/operator/foreign_errors.h"

namespace {

thread_local VekNoxReplayRecord* innermost_record = nullptr;

}  // namespace

VekNoxReplayRecord::VekNoxReplayRecord() : outer_(std::exchange(innermost_record, this)) {}

VekNoxReplayRecord::VekNoxReplayRecord(const VekNoxOperator& only) : VekNoxReplayRecord() { only_ = &only; }

VekNoxReplayRecord::VekNoxReplayRecord(std::string keep_name) : VekNoxReplayRecord() {
  keep_name_ = std::move(keep_name);
}

VekNoxReplayRecord::~VekNoxReplayRecord() {
  // Walks the chain to this record wherever it stands, so records may be destroyed out of order:
  // removing A from B -> A -> null leaves B -> null.
  VekNoxReplayRecord** link = &innermost_record;
  while (*link && *link != this) link = &(*link)->outer_;
  if (*link) *link = outer_;
}

bool VekNoxReplayRecord::IsOpen() { return innermost_record != nullptr; }

const std::string* VekNoxReplayRecord::GetKeepName() {
  return innermost_record && !innermost_record->keep_name_.empty() ? &innermost_record->keep_name_ : nullptr;
}

bool VekNoxReplayRecord::Wants(const VekNoxOperator& candidate) const {
  if (is_recording_) return false;
  // A chosen operator that is not recordable itself still gets a recording: the recordable runs
  // directly inside it are wanted while no other recordable run is open.
  if (only_) return only_ == &candidate || (open_runs_of_only_ > 0 && open_runs_ == 0);
  if (!keep_name_.empty()) return keep_name_ == *candidate.GetOperatorId();
  return open_runs_ == 0;
}

const std::string& VekNoxReplayRecord::GetBytes() const {
  if (failure_) failure_->Throw();
  if (!bytes_) VekThrow<VekTopOpInError>("ReplayNothingRecorded", "no recordable operator has run");
  return *bytes_;
}

void VekNoxReplayRecord::Save(const std::string& path) const { VekWriteFile(path, GetBytes()); }

namespace vek::topology {

RecordedRun::RecordedRun(VekNoxOperator& running) : operator_(running), record_(innermost_record) {
  if (!record_) return;
  Recording recording;
  const VekRef<VekExtNoxReplay> factory = operator_.IsRecordable(recording.level, recording.version);
  is_recordable_ = factory != nullptr;
  is_only_ = record_->only_ == &running;
  // Wants must see the counters before this run is added to them, or an outermost run would find
  // open_runs_ at 1 and be refused.
  const bool is_wanted = is_recordable_ && record_->Wants(running);
  record_->open_runs_ += is_recordable_;
  record_->open_runs_of_only_ += is_only_;
  if (is_wanted) Start(*factory, std::move(recording));
}

RecordedRun::~RecordedRun() {
  if (!record_) return;
  record_->open_runs_ -= is_recordable_;
  record_->open_runs_of_only_ -= is_only_;
  if (recording_) record_->is_recording_ = false;
}

void RecordedRun::Start(VekExtNoxReplay& factory, Recording recording) {
  recording_ = std::move(recording);
  // Set before the input is written, so that operators run by the writing itself are not wanted by
  // this record.
  record_->is_recording_ = true;
  // A later wanted run replaces an earlier one, bytes and failure alike.
  record_->bytes_.reset();
  record_->failure_ = CatchAny([&] {
    recording_->operator_id = *operator_.GetOperatorId();
    recording_->library = factory.GetLibraryOf(recording_->operator_id);
    recording_->input = Write(&VekNoxOperator::WriteInput);
  });
}

void RecordedRun::Finish(int status, const VekError* error) {
  if (!recording_ || record_->failure_) return;
  record_->failure_ = CatchAny([&] {
    recording_->outcome = Outcome::Of(status, error);
    if (recording_->outcome.IsSuccess()) recording_->output = Write(&VekNoxOperator::WriteOutput);
    record_->bytes_ = recording_->ToBytes();
  });
}

std::string RecordedRun::Write(void (VekNoxOperator::*write)(VekNoxStream&)) {
  std::optional<VekFactoryScope> scope;  // An operator may make streamable copies of what it writes.
  if (operator_.GetFactory()) scope.emplace(*operator_.GetFactory());
  VekNoxStream stream;
  (operator_.*write)(stream);
  return stream.GetBytes();
}

}  // namespace vek::topology
