#pragma once

#include <vek/topology/replay/replay.h>

#include <optional>

#include "topology/replay/recording.h"

class VekExtNoxReplay;
class VekNoxStream;

namespace vek::topology {

/// Spans one run of an operator, and records it if this thread's innermost record wants it.
/// A failure to record never disturbs the run: it is kept for whoever asks for the bytes.
class RecordedRun {
 public:
  /// Writes the input.
  explicit RecordedRun(VekNoxOperator& running);
  RecordedRun(const RecordedRun&) = delete;
  RecordedRun& operator=(const RecordedRun&) = delete;
  ~RecordedRun();

  /// Writes the outcome and the output.
  void Finish(int status, const VekError* error);

 private:
  void Start(VekExtNoxReplay& factory, Recording recording);
  std::string Write(void (VekNoxOperator::*write)(VekNoxStream&));

  VekNoxOperator& operator_;
  VekNoxReplayRecord* record_;
  std::optional<Recording> recording_;
  bool is_recordable_ = false;
  bool is_only_ = false;
};

}  // namespace vek::topology
