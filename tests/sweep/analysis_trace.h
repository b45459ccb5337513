#pragma once

#include <vek/base/output.h>

#include <string>
#include <string_view>

#include "sweep/core/env_settings.h"

/// Turns the sweep's analysis trace on and gathers what it writes into `text`, for its lifetime; then gives the
/// trace sink and the setting back as they were.
class AnalysisTrace {
 public:
  explicit AnalysisTrace(std::string& text)
      : env_(korvex::sweep::GetFrFTopologicalSweepEnvSettings()), was_on_(env_.analysis_traces) {
    env_.analysis_traces = true;
    previous_ = VekNoxOutput::SetTraceSink([&text](std::string_view written) { text.append(written); });
  }
  ~AnalysisTrace() {
    VekNoxOutput::SetTraceSink(previous_);
    env_.analysis_traces = was_on_;
  }
  AnalysisTrace(const AnalysisTrace&) = delete;
  AnalysisTrace& operator=(const AnalysisTrace&) = delete;

 private:
  korvex::sweep::VekFrFTopologicalSweepEnvSettings& env_;
  bool was_on_;
  VekNoxOutput::Sink previous_;
};
