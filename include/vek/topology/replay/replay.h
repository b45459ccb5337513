#pragma once

#include <vek/base/error.h>

#include <memory>
#include <optional>
#include <string>

class VekNoxOperator;

namespace vek::topology {
class RecordedRun;
}

/// Records a run on this thread, whether it succeeds or fails, while it lives:
///
///   VekNoxReplayRecord record(*sweep);
///   sweep->Run();
///   record.Save("sweep.replay");
///
/// The operators that a recorded run runs in its turn are not recorded. Of several runs, the last is kept. An operator
/// that is not recordable itself is seen through: the outermost recordable runs within its run stand for it.
class VEK_API VekNoxReplayRecord {
 public:
  /// Records the outermost runs of recordable operators.
  VekNoxReplayRecord();
  /// Records the runs of one operator, or, when it is not recordable, the outermost recordable runs that it makes.
  explicit VekNoxReplayRecord(const VekNoxOperator& only);
  /// Records the runs of the operators with that id, inner ones too.
  explicit VekNoxReplayRecord(std::string keep_name);
  VekNoxReplayRecord(const VekNoxReplayRecord&) = delete;
  VekNoxReplayRecord& operator=(const VekNoxReplayRecord&) = delete;
  ~VekNoxReplayRecord();

  /// Whether a record lives on this thread.
  static bool IsOpen();
  /// The id that this thread's innermost record asks for, or null.
  static const std::string* GetKeepName();

  bool HasRecording() const { return bytes_.has_value(); }
  /// Throws "ReplayNothingRecorded", or the error that kept the run from being written.
  const std::string& GetBytes() const;
  void Save(const std::string& path) const;

 private:
  friend class vek::topology::RecordedRun;

  bool Wants(const VekNoxOperator& candidate) const;

  const VekNoxOperator* only_ = nullptr;
  std::string keep_name_;
  VekNoxReplayRecord* outer_;
  int open_runs_ = 0;  // Of recordable operators.
  int open_runs_of_only_ = 0;
  bool is_recording_ = false;
  std::optional<std::string> bytes_;
  VekRef<VekError> failure_;
};

/// The values are the exit codes of korvex-replay.
enum class VekReplayVerdict { kEqual = 0, kDifferent = 1, kUnreadable = 2 };

struct VekReplayReport {
  VekReplayVerdict verdict = VekReplayVerdict::kUnreadable;
  std::string operator_id;
  /// What was found, or why the recording cannot be read.
  std::string message;
  /// The operator's dumps and checks, before and after the run.
  std::string log;
  /// Whether neither `CheckInput` nor `CheckOutput` failed. It has no part in the verdict.
  bool checks_passed = true;
};

/// Rebuilds a recorded operator in a new factory, through the loader that a loaded library exports for its id, runs it
/// and compares. A recorded failure is equal to a failure with the same key or status. The recording is not trusted,
/// and nothing is thrown.
VEK_API VekReplayReport VekReplay(std::string recording);
VEK_API VekReplayReport VekReplayFile(const std::string& path);

/// Only rebuilds the operator, which owns its new factory; throws when that cannot be done. With a `scale`, the factory
/// has that scale, and the recorded objects and lengths are enlarged to it.
VEK_API std::unique_ptr<VekNoxOperator> VekLoadRecording(std::string recording, std::optional<double> scale = {});

/// The same recording, addressed to the loader of another operator id; throws a stream error when it cannot be read.
VEK_API std::string VekReaddressRecording(std::string recording, const std::string& operator_id);

/// How many exceptions that were not the kernel's have been caught in runs and turned into its errors, in this process.
VEK_API int VekCountUnsecuredCatches();
