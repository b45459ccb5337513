#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/printing/print_setup.h>
#include <vek/base/environment.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "printing/placements.h"

namespace {

using namespace std::chrono_literals;

class CountingObserver : public VekPrintSetupObserver {
 public:
  explicit CountingObserver(std::atomic<int>& solutions) : solutions_(solutions) {}
  void OnProgress(double) override {}
  void OnNewSolution() override { ++solutions_; }

 private:
  std::atomic<int>& solutions_;
};

// Runs of every kind on inputs at the edge of what the operator takes.
class AwkwardInputTest : public KernelTest {
 protected:
  std::unique_ptr<VekPrintSetup> Make(int target, int method, const VekMathBox& tray) {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions(tray);
    op->SetNestingOptimizationTarget(target);
    op->SetNesting3DMethod(method);
    return op;
  }
  // Every kind of run that takes box parts: 2-D, layers, boxes in 3-D, meshes in 3-D.
  static constexpr std::pair<int, int> kRuns[] = {{1, 0}, {4, 1}, {4, 2}, {4, 3}};
};

TEST_F(AwkwardInputTest, APartLargerThanTheTrayIsNotPlaced) {
  for (const auto& [target, method] : kRuns) {
    const auto op = Make(target, method, {0, 40, 0, 40, 0, 40});
    op->AddPart(VekMathBox(0, 50, 0, 10, 0, 10), 1, nullptr, nullptr);  // longer than the tray's diagonal allows
    op->AddPart(VekMathBox(0, 10, 0, 10, 0, 10), 2, nullptr, nullptr);
    ASSERT_EQ(op->Run(), 0) << target << " " << method;
    const Placed placed = ReadPlaced(*op);
    ASSERT_EQ(placed.status.size(), 3u);
    EXPECT_EQ(placed.status[0], 0) << target << " " << method;
    EXPECT_EQ(op->GetNbPlacedParts(), std::count(placed.status.begin(), placed.status.end(), 1));
    EXPECT_EQ(op->GetNbPlacedParts(), 2) << target << " " << method;
  }
}

TEST_F(AwkwardInputTest, AFlatTrayPlacesNothing) {
  // An empty tray is refused; a flat one is usable and holds nothing (a pattern says that it is too small).
  for (const auto& [target, method] : kRuns) {
    for (const VekMathBox& tray : {VekMathBox(0, 0, 0, 40, 0, 40), VekMathBox(0, 40, 5, 5, 0, 40)}) {
      const auto op = Make(target, method, {0, 100, 0, 100, 0, 40});
      op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {10, 10, 10})}, 2, nullptr, nullptr);
      ASSERT_EQ(op->Run(), 0);
      ASSERT_GE(op->GetNbPlacedParts(), 2) << target << " " << method;
      // A second run on a flat tray leaves nothing of the first.
      op->SetTrayDimensions(tray);
      EXPECT_EQ(op->Run(), 0) << target << " " << method;
      EXPECT_EQ(op->GetNbPlacedParts(), 0) << target << " " << method;
      const Placed placed = ReadPlaced(*op);
      EXPECT_EQ(placed.status, std::vector<int>(2, 0)) << target << " " << method;
      VekListValVekMathTransformation within, patterns;
      op->GetPatternTransformations(within, patterns);
      EXPECT_TRUE(within.Items().empty());
      EXPECT_EQ(op->GetFilledVolume(), 0);
    }
  }
}

TEST_F(AwkwardInputTest, APartThatFitsOnlyTurnedIsPlacedTurned) {
  // 50 x 10 on a tray 15 wide and 60 long: only a quarter turn lets it in.
  const std::vector<double> turns{0, VekPI / 2};
  VekPrintSetupOrientationConstraint constraint;
  constraint.SetRotationList(VekMath3x3Matrix(), &turns, false);
  const VekMathBox part(0, 50, 0, 10, 0, 5);
  const VekMathBox tray(0, 15, 0, 60, 0, 20);
  for (const bool as_body : {false, true}) {
    const auto op = Make(1, 0, tray);
    if (as_body) {
      op->AddPart(VekListPtrVekBody{&Box({0, 0, 0}, {50, 10, 5})}, 1, nullptr, &constraint);
    } else {
      op->AddPart(part, 1, nullptr, &constraint);
    }
    ASSERT_EQ(op->Run(), 0);
    const Placed placed = ReadPlaced(*op);
    ASSERT_EQ(placed.status, std::vector<int>{1}) << as_body;
    EXPECT_TRUE(placed.transformations[0].IsIsometry());
    const VekMathBox moved = placed.transformations[0].ApplyToBox(part);
    EXPECT_TRUE(VekMathBox(tray.GetLow().x, tray.GetHigh().x, tray.GetLow().y, tray.GetHigh().y, -1e9, 1e9)
                    .IsContaining(moved, 1e-6))
        << as_body << ": " << moved.GetLow().x << " " << moved.GetHigh().x << " " << moved.GetLow().y << " "
        << moved.GetHigh().y;
  }
}

TEST_F(AwkwardInputTest, AnInterruptRightAfterTheStartEndsEveryJob) {
  for (const auto& [target, method] : kRuns) {
    std::atomic<int> solutions = 0;
    const auto op = Make(target, method, {0, 60, 0, 60, 0, 60});
    op->AddPart(VekMathBox(0, 10, 0, 10, 0, 10), 12, nullptr, nullptr);
    op->AddPart(TorusMesh(6, 2, 16, 8), 2, nullptr, nullptr);
    op->SetObserver(std::make_unique<CountingObserver>(solutions));
    ASSERT_EQ(op->Run(), 0);
    op->DetachObserver();
    const int seen = solutions;
    ASSERT_TRUE(WaitForWorkers()) << target << " " << method;
    EXPECT_EQ(solutions, seen) << target << " " << method;
    // The operator stays usable: a second run in place gives a whole result.
    op->SetObserver(nullptr);
    ASSERT_EQ(op->Run(), 0);
    EXPECT_GT(op->GetNbPlacedParts(), 0) << target << " " << method;
  }
}

TEST_F(AwkwardInputTest, AThreadedRunReplaysToTheSamePlaces) {
  for (const auto& [target, method] : kRuns) {
    std::atomic<int> solutions = 0;
    const auto op = Make(target, method, {0, 50, 0, 50, 0, 30});
    op->AddPart(VekMathBox(0, 20, 0, 10, 0, 10), 3, nullptr, nullptr);
    op->AddPart(BoxMesh(0, 15, 0, 15, 0, 5), 1, nullptr, nullptr);
    op->SetObserver(std::make_unique<CountingObserver>(solutions));
    const VekNoxReplayRecord record(*op);
    ASSERT_EQ(op->Run(), 0);
    ASSERT_TRUE(WaitForWorkers());
    VekListValVekMathTransformation threaded;
    op->GetTransformations(threaded);

    const std::unique_ptr<VekNoxOperator> loaded = VekLoadRecording(record.GetBytes());
    // The replayed operator has a replay observer, so it runs in the background too.
    ASSERT_EQ(loaded->Run(), 0);
    ASSERT_TRUE(WaitForWorkers());
    VekListValVekMathTransformation replayed;
    dynamic_cast<VekPrintSetup&>(*loaded).GetTransformations(replayed);
    EXPECT_EQ(replayed.Items(), threaded.Items()) << target << " " << method;
  }
}

}  // namespace
