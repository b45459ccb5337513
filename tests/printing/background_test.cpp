/*
 * Runs nesting jobs through a print setup and checks what its observer hears, on which thread, and
 * what remains once the job is cut short. A test gives the operator an observer that writes to a
 * journal or counter on the test's stack, calls Run, and then waits for the workers, detaches or
 * deletes the operator. The journal is shared by the job's thread and the test's thread, so it has
 * to outlive the job. Tests that need the complete result wait before they detach, because a
 * detach stops the job.
 */
#include <korvex/nesting/nesting_job_launcher.h>
#include <korvex/printing/print_setup.h>
#include <vek/base/environment.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "kit/fixtures.h"
#include "kit/meshes.h"
#include "kit/replay.h"
#include "printing/jobs/job_latch.h"
#include "printing/placements.h"

namespace {

using namespace std::chrono_literals;

// What the job told, kept for the test's thread.
struct Journal {
  /// Whether `count` solutions are heard of within `limit`.
  bool AwaitSolutions(int count, std::chrono::milliseconds limit) {
    // The predicate is tested before the first sleep, so solutions heard before this call count
    // too. On a timeout the result is the predicate's last value.
    std::unique_lock lock(mutex);
    return solution_heard.wait_for(lock, limit, [&] { return solutions >= count; });
  }
  void HearSolution() {
    {
      // The count is atomic, yet it rises under the mutex: otherwise a waiter could read the old
      // count, miss the notification and sleep until its limit.
      const std::lock_guard lock(mutex);
      ++solutions;
    }
    solution_heard.notify_all();
  }

  // Guards `progress` and `threads`, and pairs with the condition variable for `solutions`.
  std::mutex mutex;
  std::condition_variable solution_heard;
  std::vector<double> progress;
  std::vector<std::thread::id> threads;
  // Atomic because the tests compare it without taking the mutex.
  std::atomic<int> solutions = 0;
  std::atomic<int> calls_after_detach = 0;
  std::atomic<bool> detached = false;
};

class RecordingObserver : public VekPrintSetupObserver {
 public:
  // With a null `detach_from` the observer stays attached and just records.
  RecordingObserver(Journal& journal, VekPrintSetup* detach_from = nullptr)
      : journal_(journal), detach_from_(detach_from) {}
  void OnProgress(double percent) override {
    if (journal_.detached) ++journal_.calls_after_detach;
    const std::lock_guard lock(journal_.mutex);
    journal_.progress.push_back(percent);
    journal_.threads.push_back(std::this_thread::get_id());
  }
  void OnNewSolution() override {
    if (journal_.detached) ++journal_.calls_after_detach;
    // The journal's mutex is free again when this returns, so the detach below runs without
    // holding it.
    journal_.HearSolution();
    if (detach_from_) {
      detach_from_->DetachObserver();
      // Set after the detach has returned, so calls counted as late are those that begin after
      // that point.
      journal_.detached = true;
    }
  }

 private:
  Journal& journal_;
  VekPrintSetup* detach_from_;
};

class BackgroundTest : public KernelTest {
 protected:
  // Cubes of side 10 in a tray of side 30 leave room for 3 x 3 x 3 = 27, so all four must be
  // placed.
  std::unique_ptr<VekPrintSetup> FourCubes() {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->AddPart(VekMathBox(0, 10, 0, 10, 0, 10), 4, nullptr, nullptr);
    op->SetTrayDimensions({0, 30, 0, 30, 0, 30});
    op->SetNestingOptimizationTarget(4);
    op->SetNesting3DMethod(2);
    return op;
  }
  // Two kinds of meshes, so that the job anneals its insertion order for long.
  std::unique_ptr<VekPrintSetup> AnnealingMeshes() {
    auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
    op->AddPart(BoxMesh(0, 10, 0, 5, 0, 5), 3, nullptr, nullptr);
    op->AddPart(TorusMesh(6, 2, 16, 8), 3, nullptr, nullptr);
    op->SetTrayDimensions({0, 40, 0, 40, 0, 40});
    op->SetNestingOptimizationTarget(4);
    op->SetNesting3DMethod(3);
    return op;
  }
  static std::vector<VekMathTransformation> Transformations(const VekPrintSetup& op) {
    VekListValVekMathTransformation list;
    op.GetTransformations(list);
    return list.Items();
  }
};

TEST_F(BackgroundTest, ProgressRisesOnAnotherThreadToTheSynchronousResult) {
  // Without an observer the result can be read as soon as Run returns; it is the yardstick for the
  // threaded run.
  const auto reference = FourCubes();
  ASSERT_EQ(reference->Run(), 0);

  Journal journal;
  const auto op = FourCubes();
  op->SetObserver(std::make_unique<RecordingObserver>(journal));
  ASSERT_EQ(op->Run(), 0);
  ASSERT_TRUE(WaitForWorkers());
  op->DetachObserver();
  EXPECT_EQ(Transformations(*op), Transformations(*reference));
  EXPECT_EQ(op->GetNbPlacedParts(), 4);
  EXPECT_EQ(journal.solutions, 4);
  const std::lock_guard lock(journal.mutex);
  // Must hold before `back()` below, which is undefined on an empty vector.
  ASSERT_FALSE(journal.progress.empty());
  EXPECT_TRUE(std::is_sorted(journal.progress.begin(), journal.progress.end()));
  EXPECT_EQ(journal.progress.back(), 100.0);
  for (const std::thread::id& thread : journal.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(BackgroundTest, UnderTheHarnessTheJobRunsInPlace) {
  const VekNoxIsUnderQHT::Scope harness;
  Journal journal;
  const auto op = FourCubes();
  op->SetObserver(std::make_unique<RecordingObserver>(journal));
  ASSERT_EQ(op->Run(), 0);
  // Read with no wait for workers: under the harness the job is over when Run returns.
  EXPECT_EQ(op->GetNbPlacedParts(), 4);
  const std::lock_guard lock(journal.mutex);
  EXPECT_EQ(journal.threads.front(), std::this_thread::get_id());
}

TEST_F(BackgroundTest, ADetachFromInsideTheObserverStopsTheJob) {
  Journal journal;
  const auto op = AnnealingMeshes();
  op->SetObserver(std::make_unique<RecordingObserver>(journal, op.get()));
  ASSERT_EQ(op->Run(), 0);
  ASSERT_TRUE(WaitForWorkers());
  EXPECT_EQ(journal.solutions, 1);
  EXPECT_EQ(journal.calls_after_detach, 0);
  // The solution announced stays.
  EXPECT_EQ(op->GetNbPlacedParts(), 1);
}

TEST_F(BackgroundTest, TheOperatorMayGoWhileItsJobRuns) {
  Journal journal;
  auto op = AnnealingMeshes();
  op->SetObserver(std::make_unique<RecordingObserver>(journal));
  ASSERT_EQ(op->Run(), 0);
  // The outcome is ignored on purpose of the check: with or without a solution in 2 s, the
  // deletion follows.
  journal.AwaitSolutions(1, 2s);
  op.reset();
  EXPECT_TRUE(WaitForWorkers());
}

TEST_F(BackgroundTest, RecordingReadsTheResultsWhileTheJobWrites) {
  Journal journal;
  const auto op = AnnealingMeshes();
  op->SetObserver(std::make_unique<RecordingObserver>(journal));
  const std::string recording = RecordRun(*op);
  EXPECT_FALSE(recording.empty());
  op->DetachObserver();
  EXPECT_TRUE(WaitForWorkers());
}

// The tray is as high as one part, so there is a single layer: 220 x 160 = 35200 over 50 x 30 =
// 1500 gives 23.47, and 23 of the 30 parts is the most that can fit.
TEST_F(BackgroundTest, ATwoDimensionalRunHandsItsSolutionOver) {
  Journal journal;
  const auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
  op->AddPart(VekMathBox(0, 50, 0, 30, 0, 10), 30, nullptr, nullptr);
  op->SetTrayDimensions({0, 220, 0, 160, 0, 10});
  op->SetNestingOptimizationTarget(1);
  op->SetObserver(std::make_unique<RecordingObserver>(journal));
  ASSERT_EQ(op->Run(), 0);
  // Once on the caller's thread before the job starts, then once with the job's solution.
  journal.AwaitSolutions(2, 30s);
  op->DetachObserver();
  EXPECT_EQ(journal.solutions, 2);
  EXPECT_EQ(op->GetNbPlacedParts(), 23);
}

// Detaches at its n-th call, whichever kind it is.
class DetachingObserver : public VekPrintSetupObserver {
 public:
  DetachingObserver(VekPrintSetup& setup, int at, std::atomic<int>& late) : setup_(setup), at_(at), late_(late) {}
  void OnProgress(double) override { Call(); }
  void OnNewSolution() override { Call(); }

 private:
  void Call() {
    // Tested before the count rises, so the detaching call itself is not late. With `at` = 2,
    // calls 1 and 2 find 0 and 1, and a third would find 2 and be counted.
    if (calls_ >= at_) ++late_;
    if (++calls_ == at_) setup_.DetachObserver();
  }
  VekPrintSetup& setup_;
  int at_;
  int calls_ = 0;
  std::atomic<int>& late_;
};

TEST_F(BackgroundTest, EveryJobStopsAfterADetachFromAnyCallOrADeletion) {
  // Factories rather than operators, since each round detaches from or deletes its own.
  const std::function<std::unique_ptr<VekPrintSetup>()> jobs[] = {
      [&] { return FourCubes(); }, [&] { return AnnealingMeshes(); },
      [&] {
        auto op = std::unique_ptr<VekPrintSetup>(VekCreatePrintSetup(&factory, top_data.GetSoftwareConfiguration()));
        op->AddPart(VekMathBox(0, 50, 0, 30, 0, 10), 30, nullptr, nullptr);
        op->SetTrayDimensions({0, 220, 0, 160, 0, 10});
        op->SetNestingOptimizationTarget(1);
        return op;
      }};
  for (std::size_t kind = 0; kind < std::size(jobs); ++kind) {
    // If a job makes fewer than `at` calls, no detach happens; it runs to its end and `late` stays
    // 0.
    for (const int at : {1, 2, 3, 5, 8}) {
      std::atomic<int> late = 0;
      const auto op = jobs[kind]();
      op->SetObserver(std::make_unique<DetachingObserver>(*op, at, late));
      ASSERT_EQ(op->Run(), 0);
      // The wait also keeps `late` alive until no worker can write to it.
      EXPECT_TRUE(WaitForWorkers()) << kind << " " << at;
      EXPECT_EQ(late, 0) << kind << " " << at;
    }
    // The spread from no delay to 8 ms lets the deletion meet the job at different stages.
    for (const auto delay : {0us, 200us, 2000us, 8000us}) {
      Journal journal;
      auto op = jobs[kind]();
      op->SetObserver(std::make_unique<RecordingObserver>(journal));
      ASSERT_EQ(op->Run(), 0);
      std::this_thread::sleep_for(delay);
      op.reset();
      EXPECT_TRUE(WaitForWorkers()) << kind;
    }
  }
}

TEST_F(BackgroundTest, AnInterruptRequestEndsTheAnnealing) {
  Journal journal;
  const auto op = AnnealingMeshes();
  auto observer = std::make_unique<RecordingObserver>(journal);
  // Set before the observer is moved into the operator, so the request already stands when the job
  // starts.
  observer->InterruptRequest = true;
  op->SetObserver(std::move(observer));
  ASSERT_EQ(op->Run(), 0);
  ASSERT_TRUE(WaitForWorkers());
  op->DetachObserver();
  // One pass: a solution per placed instance, then 100.
  EXPECT_EQ(journal.solutions, op->GetNbPlacedParts());
  const std::lock_guard lock(journal.mutex);
  EXPECT_EQ(journal.progress, std::vector<double>{100.0});
}

TEST_F(BackgroundTest, AProgramThatExitsInterruptsTheJobOfALeakedOperator) {
  // The operator is never deleted, and its annealing job would run on for seconds: leaving the program stops it at its
  // next collision test instead of waiting for its end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Taken in the parent process. The "threadsafe" style starts the test program anew for the
  // child, so the measured time includes that start.
  const auto start = std::chrono::steady_clock::now();
  // The exit code tells the outcome: 5 for no solution in time, 4 for a count of live workers
  // other than one, 3 for exactly one still live at exit. `std::exit` does not unwind the stack,
  // so the journal is not destroyed while the worker may still report to it.
  EXPECT_EXIT(
      {
        Journal journal;
        // Held by a static, as a program holds an operator it never deletes: the leak checker sees it reachable.
        static VekPrintSetup* leaked = nullptr;
        leaked = AnnealingMeshes().release();
        leaked->SetObserver(std::make_unique<RecordingObserver>(journal));
        leaked->Run();
        if (!journal.AwaitSolutions(1, 2min)) std::exit(5);
        std::exit(VekCountLiveNestingWorkers() == 1 ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

}  // namespace
