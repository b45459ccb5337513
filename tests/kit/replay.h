#pragma once

#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/topology/operator/operator.h>
#include <vek/topology/replay/bodies_mapping.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

/// With KORVEX_SEED_FOLDER set, every recording that a test makes is also kept there, named after its operator, as a
/// seed for the fuzzer of the loaders: so each recordable operator's own format is in the corpus.
inline void KeepAsSeed(const std::string& operator_id, const std::string& bytes) {
  const char* folder = std::getenv("KORVEX_SEED_FOLDER");
  if (!folder || !*folder || bytes.empty()) return;
  std::filesystem::create_directories(folder);
  const std::string name = operator_id + "-" + std::to_string(std::hash<std::string>{}(bytes)) + ".replay";
  std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << bytes;
}
inline void KeepAsSeed(const VekNoxOperator& op, const std::string& bytes) { KeepAsSeed(*op.GetOperatorId(), bytes); }

/// Runs the operator and returns the recording of that run, also when it fails.
inline std::string RecordRun(VekNoxOperator& op) {
  const VekNoxReplayRecord record(op);
  VekCatch([&] { op.Run(); });
  KeepAsSeed(op, record.GetBytes());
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
  const int status = op.Run();
  KeepAsSeed(op, record.GetBytes());
  if (status != 0) return testing::AssertionFailure() << "the run returns " << status;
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
