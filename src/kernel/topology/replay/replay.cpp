/*
 * Rebuilds an operator from a recording, runs it again and compares how it ends with what was
 * recorded. Load finds the loader by the recorded operator id and hands it the input stream.
 * Replay then dumps and checks the input, runs the operator and compares first the outcomes and,
 * if both succeeded, the outputs. ReplayFrom turns what is thrown on the way into an unreadable
 * verdict, while VekLoadRecording and VekReaddressRecording let errors reach their caller.
 */
#include <vek/base/file.h>
#include <vek/base/output.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <algorithm>
#include <cctype>

#include "topology/operator/foreign_errors.h"
#include "topology/replay/recording.h"

namespace vek::topology {
namespace {

/// Entries named VekLoadInFactory... load the parts of an operator, and have another signature.
bool CanNameALoader(const std::string& id) {
  // The parameter is unsigned because std::isalnum is undefined for negative values, which a plain
  // char may hold.
  const auto is_name_character = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
  return !id.empty() && std::ranges::all_of(id, is_name_character) && !id.starts_with("InFactory");
}

VekLoader& FindLoader(const Recording& recording) {
  if (!CanNameALoader(recording.operator_id)) {
    VekThrow<VekStreamError>("ReplayNoLoader", "the recording does not name an operator");
  }
  // The id becomes part of an exported symbol name, so an id of "Sew" looks up "VekLoadSew".
  const std::string entry = "VekLoad" + recording.operator_id;
  void* loader = VekNoxDynamicFunction(recording.library, entry);
  if (!loader) VekThrow<VekStreamError>("ReplayNoLoader", VekText("no loaded library exports ", entry));
  return *reinterpret_cast<VekLoader*>(loader);
}

std::unique_ptr<VekNoxOperator> Load(const Recording& recording, std::optional<double> scale = {}) {
  VekNoxStream stream(recording.input);
  // Must be set before the loader is called, since the stream's state is how the scale reaches it.
  stream.GetState<ReplayScale>().scale = scale;
  std::unique_ptr<VekNoxOperator> loaded(FindLoader(recording)(stream, recording.level, recording.version));
  if (loaded) return loaded;
  // A loader that returns null may have left its reason in the stream; that error says more than
  // the general one below.
  if (const VekRef<VekError> reason = stream.GetState<LoadFailure>().error) reason->Throw();
  VekThrow<VekStreamError>("ReplayNotLoaded", "the loader cannot rebuild the operator");
}

class Replay {
 public:
  Replay(const Recording& recording, VekReplayReport& report)
      : recording_(recording), report_(report), log_(report.log), operator_(Load(recording)) {}

  void Run() {
    Inspect(&VekNoxOperator::Dump, &VekNoxOperator::CheckInput);
    int status = 0;
    // An error thrown by the run is a result to compare, not a failure of the replay, so it is
    // caught here.
    const VekRef<VekError> error = CatchAny([&] { status = operator_->Run(); });
    const Outcome outcome = Outcome::Of(status, error);
    if (error) log_ << error->GetKey() << ": " << error->GetMessage() << "\n";
    if (outcome != recording_.outcome) {
      Conclude(VekReplayVerdict::kDifferent, VekText("the recorded run ended with ", recording_.outcome.Describe(),
                                                     ", the replay with ", outcome.Describe()));
    } else if (!outcome.IsSuccess()) {
      // Failing in the same way as the recorded run counts as equal, and there is no output to
      // compare.
      Conclude(VekReplayVerdict::kEqual, VekText("both runs ended with ", outcome.Describe()));
    } else {
      Inspect(&VekNoxOperator::DumpOutput, &VekNoxOperator::CheckOutput);
      CompareOutputs();
    }
  }

 private:
  /// A dump or a check may stumble over input that the run refuses properly, so neither ends the replay.
  void Inspect(void (VekNoxOperator::*dump)(VekNoxOutput&),
               VekNoxOperator::VekCheckDiagnostic (VekNoxOperator::*check)(VekNoxOutput&)) {
    bool passed = false;
    const VekRef<VekError> error = CatchAny([&] {
      (*operator_.*dump)(log_);
      passed = (*operator_.*check)(log_) != VekNoxOperator::VekCheckDiagnostic::kFailed;
    });
    if (error) log_ << error->GetKey() << ": " << error->GetMessage() << "\n";
    // An inspection that throws leaves passed false and so counts as a failed check. Once false,
    // checks_passed stays false, but the verdict does not depend on it.
    report_.checks_passed &= passed;
  }

  void CompareOutputs() {
    VekNoxStream stream(recording_.output);
    std::string remarks;
    VekNoxOutput output(remarks);
    // The remarks go to a string of their own first, because they serve both the log and the
    // message of the verdict.
    const bool is_equal = operator_->ValidateOutput(stream, output, recording_.version);
    log_ << remarks;
    if (is_equal) return Conclude(VekReplayVerdict::kEqual, "the results are equal");
    while (remarks.ends_with('\n')) remarks.pop_back();
    Conclude(VekReplayVerdict::kDifferent, remarks.empty() ? "the results differ" : remarks);
  }

  void Conclude(VekReplayVerdict verdict, std::string message) {
    report_.verdict = verdict;
    report_.message = std::move(message);
  }

  const Recording& recording_;
  VekReplayReport& report_;
  VekNoxOutput log_;
  std::unique_ptr<VekNoxOperator> operator_;
};

template <class Source>
VekReplayReport ReplayFrom(Source get_bytes) {
  VekReplayReport report;
  const VekRef<VekError> error = CatchAny([&] {
    const Recording recording = Recording::FromBytes(get_bytes());
    // Filled in before the operator is loaded, so that the report names it even when loading
    // fails.
    if (CanNameALoader(recording.operator_id)) report.operator_id = recording.operator_id;
    Replay(recording, report).Run();
  });
  if (error) {
    // Also reached when the recorded output cannot be read, after the operator has run; the log
    // written until then stays in the report.
    report.verdict = VekReplayVerdict::kUnreadable;
    report.message = error->GetMessage();
  }
  return report;
}

}  // namespace
}  // namespace vek::topology

std::unique_ptr<VekNoxOperator> VekLoadRecording(std::string recording, std::optional<double> scale) {
  return vek::topology::Load(vek::topology::Recording::FromBytes(std::move(recording)), scale);
}

std::string VekReaddressRecording(std::string recording, const std::string& operator_id) {
  vek::topology::Recording readdressed = vek::topology::Recording::FromBytes(std::move(recording));
  readdressed.operator_id = operator_id;
  return readdressed.ToBytes();
}

VekReplayReport VekReplay(std::string recording) {
  return vek::topology::ReplayFrom([&] { return std::move(recording); });
}

VekReplayReport VekReplayFile(const std::string& path) {
  // The file is read inside ReplayFrom's catch, so a read error ends up in the report too.
  return vek::topology::ReplayFrom([&] { return VekReadFile(path); });
}
