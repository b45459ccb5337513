#pragma once

#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/replay/bodies_mapping.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <memory>
#include <string>

/// Runs the operator and returns the recording of that run, also when it fails.
inline std::string RecordRun(VekNoxOperator& op) {
  const VekNoxReplayRecord record(op);
  VekCatch([&] { op.Run(); });
  return record.GetBytes();
}

/// Whether a recording replays, in a new factory and through its loader found by name, to what was recorded.
inline testing::AssertionResult ReplaysEqual(const std::string& recording) {
  const VekReplayReport report = VekReplay(recording);
  if (report.verdict == VekReplayVerdict::kEqual) return testing::AssertionSuccess();
  return testing::AssertionFailure() << report.message << "\n" << report.log;
}

/// EXPECT_TRUE(RunsAndReplays(*op)): the run succeeds, and replays to the same result, which can then be taken.
inline testing::AssertionResult RunsAndReplays(VekNoxOperator& op) {
  const VekNoxReplayRecord record(op);
  if (const int status = op.Run(); status != 0) return testing::AssertionFailure() << "the run returns " << status;
  return ReplaysEqual(record.GetBytes());
}

/// Whether the bodies are equal within the tolerance, by default the resolution.
inline testing::AssertionResult AreSameBody(const VekBody& first, const VekBody& second, double tolerance = 0) {
  const auto difference = VekFindDifference(&first, &second, tolerance);
  return difference ? testing::AssertionFailure() << *difference : testing::AssertionSuccess();
}

/// Checks that the input the operator writes loads through its loader only whole: cut anywhere, it loads nothing.
inline void ExpectLoadsOnlyWhole(VekNoxOperator& op, VekLoader* load, short level, short version) {
  VekNoxStream stream;
  op.WriteInput(stream);
  const std::string bytes = stream.GetBytes();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    VekNoxStream cut(bytes.substr(0, size));
    VekNoxOperator* loaded = nullptr;
    const VekRef<VekError> error = VekCatch([&] { loaded = load(cut, level, version); });
    EXPECT_EQ(loaded, nullptr) << size;
    delete loaded;
  }
  VekNoxStream whole(bytes);
  EXPECT_NE(std::unique_ptr<VekNoxOperator>(load(whole, level, version)), nullptr);
}
