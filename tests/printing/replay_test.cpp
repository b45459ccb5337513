/*
 * Records runs of the print setup operator and plays them back, expecting the same inputs and
 * placements. A recorder is attached before Run and its bytes are read afterwards, directly or
 * through a helper. The bytes go to ReplaysEqual or VekReplay for a verdict, or to
 * VekLoadRecording for an operator whose restored inputs can be examined. The VekNoxIsUnderQHT
 * scope alive at the time decides whether jobs run in place or in the background. The last test
 * compares stored output with a second run directly, without a recording.
 */
#include <korvex/printing/print_setup.h>
#include <vek/base/environment.h>
#include <vek/base/output.h>

#include "printing/print_setup_cx2.h"
#include "printing/replay_observer.h"

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"

namespace {

class PrintSetupReplayTest : public KernelTest {
 protected:
  // Later calls replace these settings: some tests set another tray, and one sets the optimization
  // target back to 0.
  std::unique_ptr<VekPrintSetup> Make(int method) {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions({0, 60, 0, 60, 0, 40});
    op->SetNestingOptimizationTarget(4);
    op->SetNesting3DMethod(method);
    return op;
  }

  static std::vector<VekMathTransformation> Transformations(const VekNoxOperator& op) {
    VekListValVekMathTransformation list;
    // A cast to a reference throws std::bad_cast when the operator is of another type, so a
    // wrongly loaded one cannot pass as an empty result.
    dynamic_cast<const VekPrintSetup&>(op).GetTransformations(list);
    return list.Items();
  }

  // Replays the recording into a new operator, runs it and returns its transformations.
  static std::vector<VekMathTransformation> Replayed(const std::string& recording) {
    const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(recording);
    EXPECT_EQ(loaded->Run(), 0);
    return Transformations(*loaded);
  }
};

TEST_F(PrintSetupReplayTest, BoxMeshAndBodyPartsReplayToTheSamePlaces) {
  VekPrintSetupOrientationTarget target;
  target.SetMinimizeSupportVolume(0.7, 1.5);
  VekPrintSetupOrientationConstraint constraint;
  constraint.SetMinTrayDistance(0.5);
  const std::vector<double> angles{0, kPi / 2};
  constraint.SetRotationList(VekMath3x3Matrix(), &angles, true);
  constraint.SetFixedOrientation();

  for (const int method : {2, 3}) {
    const auto op = Make(method);
    // The parts differ in what goes with them: a box with target and constraint, a mesh with a
    // constraint alone, a body with neither. Their 3 + 2 + 2 instances make the 7 transformations
    // below.
    op->AddPart(VekMathBox(0, 20, 0, 10, 0, 10), 3, &target, &constraint);
    op->AddPart(BoxMesh(0, 15, 0, 15, 0, 5), 2, nullptr, &constraint);
    op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {10, 10, 25})}, 2, nullptr, nullptr);
    // The recorder is attached when the parts are in but before Run, and read after it, so that
    // the replay has a result to compare with.
    const VekNoxReplayRecord record(*op);
    ASSERT_EQ(op->Run(), 0);
    const std::vector<VekMathTransformation> original = Transformations(*op);
    ASSERT_EQ(original.size(), 7u);
    EXPECT_TRUE(ReplaysEqual(record.GetBytes())) << "method " << method;

    // Loaded once more by hand to look at the restored inputs before running; the target that part
    // 1 lacked must come back as null. The placements are then compared without a tolerance.
    const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(record.GetBytes());
    auto& replayed = dynamic_cast<VekPrintSetup&>(*loaded);
    ASSERT_EQ(replayed.GetNbParts(), 3);
    ASSERT_NE(replayed.GetOrientationTarget(0), nullptr);
    EXPECT_EQ(*replayed.GetOrientationTarget(0), target);
    EXPECT_EQ(*replayed.GetOrientationConstraint(1), constraint);
    EXPECT_EQ(replayed.GetOrientationTarget(1), nullptr);
    ASSERT_EQ(loaded->Run(), 0);
    EXPECT_EQ(Transformations(*loaded), original) << "method " << method;
  }
}

TEST_F(PrintSetupReplayTest, AnOrientationRunReplays) {
  VekPrintSetupOrientationTarget target;
  target.SetMinimizeSupportArea();
  const auto op = Make(0);
  op->SetNestingOptimizationTarget(0);
  op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {40, 20, 10})}, 2, &target, nullptr);
  EXPECT_TRUE(RunsAndReplays(*op));
}

TEST_F(PrintSetupReplayTest, AnInteractiveRunReplaysWithItsStopDensity) {
  const VekNoxIsUnderQHT::Scope harness;  // Jobs run in place, so the recording holds the final solution.
  const auto op = Make(3);
  // The parts' volume is 5 x 8000 + 4 x 4000 = 56000, or 0.875 of the 64000 in the tray set below,
  // so a density of 0.75 can be reached before everything is placed.
  op->AddPart(BoxMesh(0, 20, 0, 20, 0, 20), 5, nullptr, nullptr);
  op->AddPart(BoxMesh(0, 20, 0, 20, 0, 10), 4, nullptr, nullptr);
  op->SetTrayDimensions({0, 40, 0, 40, 0, 40});
  op->SetObserver(std::make_unique<VekPrintSetupReplayObserver>(*op, 0.75));
  const VekNoxReplayRecord record(*op);
  ASSERT_EQ(op->Run(), 0);
  EXPECT_GE(op->GetDensity(), 0.75);
  EXPECT_TRUE(ReplaysEqual(record.GetBytes()));
  const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(record.GetBytes());
  // The loaded operator has not been run, so the stop density found here was restored from the
  // recording.
  const auto& observer =
      dynamic_cast<const VekPrintSetupReplayObserver&>(*dynamic_cast<VekPrintSetupCx2&>(*loaded).GetObserver());
  EXPECT_EQ(observer.GetStopDensity(), 0.75);
}

TEST_F(PrintSetupReplayTest, AReplayOutsideTheHarnessWaitsForItsBackgroundJob) {
  // Recorded in place, with its final solution; replayed where the job goes to another thread.
  std::string recording;
  {
    const VekNoxIsUnderQHT::Scope harness;
    const auto op = Make(3);
    op->AddPart(BoxMesh(0, 20, 0, 20, 0, 20), 5, nullptr, nullptr);
    op->AddPart(BoxMesh(0, 20, 0, 20, 0, 10), 4, nullptr, nullptr);
    op->SetTrayDimensions({0, 40, 0, 40, 0, 40});
    op->SetObserver(std::make_unique<VekPrintSetupReplayObserver>(*op, 0.75));
    const VekNoxReplayRecord record(*op);
    ASSERT_EQ(op->Run(), 0);
    ASSERT_GE(op->GetDensity(), 0.75);
    // Copied out because the operator, the recorder and the harness scope end with this block.
    recording = record.GetBytes();
  }
  const VekNoxIsUnderQHT::Scope background(false);
  EXPECT_TRUE(ReplaysEqual(recording));
}

TEST_F(PrintSetupReplayTest, ACutRecordingFailsCleanly) {
  const auto op = Make(2);
  op->AddPart(VekMathBox(0, 20, 0, 10, 0, 10), 3, nullptr, nullptr);
  op->AddPart(BoxMesh(0, 15, 0, 15, 0, 5), 2, nullptr, nullptr);
  const std::string recording = RecordRun(*op);
  // Even a recording that lacks just its last nine bytes must be called unreadable, not replayed
  // in part.
  for (const std::size_t keep : {recording.size() / 4, recording.size() / 2, recording.size() - 9}) {
    const VekReplayReport report = VekReplay(recording.substr(0, keep));
    EXPECT_EQ(report.verdict, VekReplayVerdict::kUnreadable) << keep;
  }
}

TEST_F(PrintSetupReplayTest, AFlippedBitNeverCrashesTheLoader) {
  const VekNoxIsUnderQHT::Scope harness;
  const auto op = Make(2);
  op->AddPart(VekMathBox(0, 20, 0, 10, 0, 10), 3, nullptr, nullptr);
  op->AddPart(BoxMesh(0, 15, 0, 15, 0, 5), 2, nullptr, nullptr);
  const std::string recording = RecordRun(*op);
  int refused = 0;
  // Takes every fifth byte and flips one bit in a fresh copy. As 5 and 8 share no factor, the bit
  // number at % 8 runs through all eight: 0, 5, 2, 7, 4, 1, 6, 3.
  for (std::size_t at = 0; at < recording.size(); at += 5) {
    std::string damaged = recording;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
    VekReplayReport report;
    EXPECT_NO_THROW(report = VekReplay(damaged)) << at;
    refused += report.verdict != VekReplayVerdict::kEqual;
  }
  // A flip may leave the result equal, so the test asks for some other verdicts, not for one at
  // each flip.
  EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

TEST_F(PrintSetupReplayTest, ADifferingResultIsReportedInTheComparisonAlone) {
  // The recorded output of one run, compared with a run on a narrower tray: the findings name what differs, and
  // nothing is printed.
  const auto recorded = Make(2);
  recorded->AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 6, nullptr, nullptr);
  ASSERT_EQ(recorded->Run(), 0);
  VekNoxStream output;
  recorded->WriteOutput(output);
  const auto replayed = Make(2);
  replayed->AddPart(VekMathBox(0, 20, 0, 20, 0, 20), 6, nullptr, nullptr);
  // Six cubes have room in both trays, 3 x 3 x 2 = 18 places in the first and 2 x 3 x 2 = 12 in
  // this one, so the positions can differ without a cube being left out.
  replayed->SetTrayDimensions({0, 40, 0, 60, 0, 40});
  ASSERT_EQ(replayed->Run(), 0);
  std::string findings;
  VekNoxOutput sink(findings);
  VekNoxStream input(output.GetBytes());
  // Capturing starts after both runs, so what they print does not count against the comparison.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(replayed->ValidateOutput(input, sink, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(findings, testing::HasSubstr("instance transformations differ; the first, number"));
  EXPECT_THAT(findings, testing::HasSubstr("KO"));
  // The limit keeps the report to a summary that names the first difference, however many
  // instances differ.
  EXPECT_LT(findings.size(), 1000u);
}

}  // namespace
