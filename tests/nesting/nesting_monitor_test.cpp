/*
 * Checks how a nesting run talks to its observer through a monitor, and how a run is carried out
 * in place or on a thread of its own. A strategy reports to its solution callback first and the
 * observer is told afterwards; detaching the monitor cuts the observer off and makes strategies
 * stop with an interrupt exception. The threaded tests use promises and condition variables to
 * force one order of events, so they do not depend on timing by sleeps. Observers and callbacks
 * are locals of the tests, so a test has to make sure that the worker has finished with them
 * before it returns.
 */
#include "placement_checks.h"

#include <korvex/nesting/nesting_monitor.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using nesting_test::Rectangle;

// Records what it hears; `on_progress` runs inside the monitor's call.
class Observer : public VekPrintSetupObserver {
 public:
  void OnProgress(double percent) override {
    progress.push_back(percent);
    // The percentage is stored before the hook runs, so it is on record even if the hook throws or
    // detaches the monitor.
    if (on_progress) on_progress();
  }
  void OnNewSolution() override {
    {
      // The counter is atomic, but the lock is still needed: without it the increment and the
      // notice could fall between the waiter's check and its sleep, and the notice would be lost.
      const std::lock_guard lock(mutex_);
      ++solutions;
    }
    solution_heard_.notify_all();
  }

  /// Whether a solution is heard of within `limit`.
  bool AwaitSolution(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so a solution that came earlier is found at
    // once. On a timeout the result is false.
    return solution_heard_.wait_for(lock, limit, [&] { return solutions > 0; });
  }

  // Written without a lock. The tests read it on the calling thread after their own calls, or
  // after joining the worker.
  std::vector<double> progress;
  std::atomic<int> solutions = 0;
  std::function<void()> on_progress;

 private:
  std::mutex mutex_;
  std::condition_variable solution_heard_;
};

// Returns once a detach of `monitor` has begun: it cuts the link first, and only then waits for a call in progress.
void AwaitDetach(const VekNestingMonitor& monitor) {
  while (!monitor.IsDetached()) std::this_thread::yield();
}

// The point (1, 0) turns to (0, 1) and then moves to (10, 1); moving first would end at (0, 11).
// The second placement adds its shift after the existing transformation, which gives (10, 6), and
// keeps the part number.
TEST(NestingPlacement, TurnsFirstAndMovesAfter) {
  const VekNestingPlacement placed(3, VekPI / 2, {10, 0, 0});
  EXPECT_EQ(placed.part, 3);
  const VekMathPoint image = placed.transformation * VekMathPoint(1, 0, 0);
  EXPECT_NEAR(image.x, 10, 1e-12);
  EXPECT_NEAR(image.y, 1, 1e-12);
  const VekNestingPlacement moved(placed, {0, 5, 0});
  const VekMathPoint again = moved.transformation * VekMathPoint(1, 0, 0);
  EXPECT_EQ(moved.part, 3);
  EXPECT_NEAR(again.x, 10, 1e-12);
  EXPECT_NEAR(again.y, 6, 1e-12);
}

TEST(NestingMonitor, DetachSilencesTheObserverForGood) {
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  monitor.SetProgress(10);
  observer.InterruptRequest = true;
  EXPECT_TRUE(monitor.IsInterrupted());
  monitor.Detach();
  // A second detach must have no effect and must not block.
  monitor.Detach();
  EXPECT_TRUE(monitor.IsDetached());
  monitor.SetProgress(20);
  monitor.NotifySolution();
  // The observer's interrupt flag is still set, but a detached monitor no longer reads it. Whoever
  // wants to know about a detach has to ask IsDetached.
  EXPECT_FALSE(monitor.IsInterrupted());
  EXPECT_EQ(observer.progress, std::vector<double>{10});
  EXPECT_EQ(observer.solutions, 0);
}

TEST(NestingMonitor, DetachFromInsideTheObserverDoesNotWait) {
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  // The detach comes from the same thread that is inside SetProgress, the case in which waiting
  // for the call to end could never succeed.
  observer.on_progress = [&] { monitor.Detach(); };
  monitor.SetProgress(50);  // would deadlock if the detach waited for the mutex
  EXPECT_TRUE(monitor.IsDetached());
  EXPECT_EQ(observer.progress, std::vector<double>{50});
}

TEST(NestingMonitor, DetachFromAnotherThreadWaitsForTheCallInProgress) {
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  std::promise<void> entered;
  std::atomic<bool> returned = false;
  observer.on_progress = [&] {
    entered.set_value();
    AwaitDetach(monitor);  // this call ends only after the detach has begun
    returned = true;
  };
  std::thread worker([&] { monitor.SetProgress(1); });
  // The detach must not start before the worker is inside the observer, or there would be no call
  // to wait for and the test would prove nothing.
  entered.get_future().wait();
  monitor.Detach();
  // Checked before the join: afterwards the flag would be set in any case, even if Detach had not
  // waited.
  EXPECT_TRUE(returned);
  worker.join();
}

TEST(NestingMonitor, ACallOfTheCallersOwnDoesNotHideTheWorkersCall) {
  // The caller is in the observer while the worker waits to enter; once the caller has left and the worker is inside,
  // a detach from the caller must still wait for the worker.
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  std::promise<void> worker_calling, worker_inside;
  std::atomic<bool> worker_done = false;
  std::thread worker;
  // A plain int is enough because the monitor lets one call into the observer at a time, which is
  // also what holds the worker back below.
  int calls = 0;
  observer.on_progress = [&] {
    if (++calls == 1) {
      worker = std::thread([&] {
        worker_calling.set_value();
        monitor.SetProgress(2);  // waits for the caller to leave the observer
      });
      // The promise is set just before the worker's SetProgress, so the worker is waiting at the
      // monitor or about to reach it when this first call returns.
      worker_calling.get_future().wait();
      return;
    }
    worker_inside.set_value();
    AwaitDetach(monitor);  // the worker's call ends only after the caller's detach has begun
    worker_done = true;
  };
  monitor.SetProgress(1);
  // Now the caller's own call is over and the worker's has begun. A monitor that still took the
  // caller for the thread inside the observer would skip the wait, and worker_done would be false
  // below.
  worker_inside.get_future().wait();
  monitor.Detach();
  EXPECT_TRUE(worker_done);
  worker.join();
  EXPECT_EQ(observer.progress, (std::vector<double>{1, 2}));
}

TEST(NestingMonitor, AnObserverThatThrowsLeavesTheMutexFree) {
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  observer.on_progress = [] { throw std::runtime_error("observer"); };
  EXPECT_THROW(monitor.SetProgress(1), std::runtime_error);
  observer.on_progress = nullptr;
  // If the exception had left the mutex locked, this second call from the same thread could not
  // get in.
  monitor.SetProgress(2);
  EXPECT_EQ(observer.progress.back(), 2);
}

// Gives the test a way to send one default placement through ReportSolution without running a
// strategy.
class Job : public VekNesting3DJob {
 public:
  void Report() { ReportSolution({}, {VekNestingPlacement()}); }
};

TEST(NestingMonitor, AnEmptySolutionCallbackFailsBeforeAnyNotice) {
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  Job job;
  job.SetMonitor(&monitor);
  // This sets an empty std::function, which throws bad_function_call when called. Since the
  // callback comes before the observer's notice, the failure has to leave the count of solutions
  // at 0.
  job.SetSolutionCallback({});
  EXPECT_THROW(job.Report(), std::bad_function_call);
  EXPECT_EQ(observer.solutions, 0);
  std::size_t heard = 0;
  job.SetSolutionCallback([&](const auto&, std::vector<VekNestingPlacement> placements) { heard = placements.size(); });
  job.Report();
  EXPECT_EQ(heard, 1u);
  EXPECT_EQ(observer.solutions, 1);
}

// A strategy that stops as a detached job does.
class Interrupted : public VekNesting2DStrategy {
 public:
  using VekNesting2DStrategy::VekNesting2DStrategy;
  std::vector<VekNestingPlacement> Run() override { throw VekNestingInterruptException(); }
};

// The context is held by a shared_ptr to const because it is passed to RunNestingStrategy along
// with the strategy, and a background run may go on after the call has returned.
class BackgroundRunTest : public ::testing::Test {
 protected:
  // Two squares of 20 x 20 and two bars of 10 x 30, all of which fit on the 40 x 40 tray: the
  // squares fill one half and the upright bars stand in the other. Each call makes a new strategy,
  // as RunNestingStrategy takes the one it is given.
  std::unique_ptr<VekNesting2DStrategy> FourSquares() const {
    std::vector<VekNesting2DPart> parts;
    parts.emplace_back(*context_, Rectangle(0, 0, 20, 20), std::vector<double>{0}, 0, 2);
    parts.emplace_back(*context_, nesting_test::Rectangle(0, 0, 10, 30), std::vector<double>{0, VekPI / 2}, 1, 2);
    return VekCreateNesting2DStrategy(context_.get(), VekMathBox(0, 40, 0, 40, 0, 0), {}, std::move(parts));
  }

  std::shared_ptr<const VekNestingGeometryContext> context_ =
      std::make_shared<VekNestingGeometryContext>(nesting_test::GridContext());
};

TEST_F(BackgroundRunTest, UnderTheHarnessTheRunIsInPlace) {
  const VekNoxIsUnderQHT::Scope harness;
  const std::vector<VekNestingPlacement> expected = FourSquares()->Run();
  std::vector<VekNestingPlacement> heard;
  std::thread::id where;
  auto strategy = FourSquares();
  Observer observer;
  auto monitor = std::make_shared<VekNestingMonitor>(nullptr, &observer);
  // The strategy gets a plain pointer. The share that keeps the monitor alive goes separately to
  // RunNestingStrategy.
  strategy->SetMonitor(monitor.get());
  strategy->SetSolutionCallback([&](const auto&, std::vector<VekNestingPlacement> placements) {
    heard = std::move(placements);
    where = std::this_thread::get_id();
  });
  RunNestingStrategy(std::move(strategy), std::move(monitor), context_);
  // There is no waiting here: with the harness scope active the result must be present as soon as
  // the call returns, delivered on this thread.
  EXPECT_EQ(where, std::this_thread::get_id());
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].transformation, expected[i].transformation);
}

TEST_F(BackgroundRunTest, ElsewhereItRunsOnAThreadOfItsOwnWithTheSameResult) {
  const VekNoxIsUnderQHT::Scope harness(false);
  const std::vector<VekNestingPlacement> expected = FourSquares()->Run();
  ASSERT_EQ(expected.size(), 4u);
  Observer observer;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<VekNestingPlacement> heard;
  std::thread::id where;
  bool finished = false;
  auto strategy = FourSquares();
  auto monitor = std::make_shared<VekNestingMonitor>(nullptr, &observer);
  strategy->SetMonitor(monitor.get());
  strategy->SetSolutionCallback([&](const auto&, std::vector<VekNestingPlacement> placements) {
    // The callback runs on the worker, so the results are written under the mutex with which the
    // test waits for them.
    const std::lock_guard lock(mutex);
    heard = std::move(placements);
    where = std::this_thread::get_id();
    finished = true;
    done.notify_all();
  });
  // The pointer stays valid to the end of the test, since monitor is passed on as a copy and keeps
  // its own share.
  VekNestingMonitor* watched = monitor.get();
  RunNestingStrategy(std::move(strategy), monitor, context_);
  {
    std::unique_lock lock(mutex);
    // The time limit turns a run that never reports into a failure, where a plain wait would hang.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; }));
    EXPECT_NE(where, std::this_thread::get_id());
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].transformation, expected[i].transformation);
  }
  // The observer hears of the solution after the callback returns; the link is cut only then.
  ASSERT_TRUE(observer.AwaitSolution(std::chrono::seconds(30)));
  // At this point the callback has returned, so the locals it refers to are no longer used by the
  // worker. The detach then cuts the link to the observer before that is destroyed.
  watched->Detach();
  EXPECT_EQ(observer.solutions, 1);
  // A std::thread that is still joinable ends the program when destroyed, so the worker's handle
  // must have been released by now.
  EXPECT_FALSE(watched->GetThread()->joinable());
}

// Nesting keeps no shared state: runs on several threads at once give what each gives alone.
TEST_F(BackgroundRunTest, RunsOnSeveralThreadsAtOnceAgree) {
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  const auto make = [&](int count) {
    std::vector<VekNesting2DPart> parts;
    parts.emplace_back(*context_, ell, std::vector<double>{0, VekPI / 2, VekPI, 3 * VekPI / 2}, 0, count);
    VekNestingPolygonSet ring = Rectangle(30, 30, 60, 60);
    ring.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(38, 52, 38, 52, 0, 0)));
    return VekCreateNesting2DStrategy(context_.get(), VekMathBox(0, 90, 0, 90, 0, 0), std::move(ring),
                                      std::move(parts));
  };
  // The vector gets its full size before the threads start. Each writes only its own element, and
  // no growth can move the elements meanwhile.
  std::vector<std::vector<VekNestingPlacement>> alone, together(3);
  for (int run = 0; run < 3; ++run) alone.push_back(make(4 + 3 * run)->Run());
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run. The
  // strategies are also built on the threads, sharing the one const context.
  for (int run = 0; run < 3; ++run) threads.emplace_back([&, run] { together[run] = make(4 + 3 * run)->Run(); });
  for (std::thread& thread : threads) thread.join();
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(together[run].size(), alone[run].size());
    for (std::size_t i = 0; i < alone[run].size(); ++i)
      EXPECT_EQ(together[run][i].transformation, alone[run][i].transformation);
  }
}

TEST_F(BackgroundRunTest, AnInterruptedRunHandsOverNothing) {
  const VekNoxIsUnderQHT::Scope harness;
  auto strategy = std::make_unique<Interrupted>(context_.get(), VekMathBox(0, 1, 0, 1, 0, 0), VekNestingPolygonSet(),
                                                std::vector<VekNesting2DPart>{});
  bool heard = false;
  strategy->SetSolutionCallback([&](const auto&, auto) { heard = true; });
  // The interrupt exception must end inside the runner, since here the run is on the calling
  // thread and would otherwise fail the test. A null monitor is accepted.
  RunNestingStrategy(std::move(strategy), nullptr, context_);
  EXPECT_FALSE(heard);
}

// Nobody listens once the monitor is detached: every kind of 2-D strategy stops at its next step, and a run handed
// to the runner hands over nothing.
TEST_F(BackgroundRunTest, StrategiesStopOnceTheMonitorIsDetached) {
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  Observer observer;
  VekNestingMonitor monitor(nullptr, &observer);
  // Parts are taken by value, so the lists boxes and ells can be used for several strategies.
  const auto make = [&](std::vector<VekNesting2DPart> parts) {
    auto strategy = VekCreateNesting2DStrategy(context_.get(), VekMathBox(0, 90, 0, 90, 0, 0), {}, std::move(parts));
    strategy->SetMonitor(&monitor);
    return strategy;
  };
  std::vector<VekNesting2DPart> boxes, ells;
  boxes.emplace_back(*context_, Rectangle(0, 0, 20, 10), std::vector<double>{0, VekPI / 2}, 0, 5);
  boxes.emplace_back(*context_, Rectangle(0, 0, 7, 13), std::vector<double>{0, VekPI / 2}, 1, 5);
  ells.emplace_back(*context_, ell, std::vector<double>{0, VekPI}, 0, 6);
  // With the monitor still attached the same jobs give placements. The exceptions below thus come
  // from the detach, not from jobs that had nothing to do.
  ASSERT_FALSE(make(boxes)->Run().empty());
  ASSERT_FALSE(make(ells)->Run().empty());
  monitor.Detach();
  auto strategy = make(boxes);
  EXPECT_THROW(VekNestingBoxStrategy(*strategy).Run(), VekNestingInterruptException);
  // The temporary strategy lives until the end of the full expression, and so through the whole of
  // Run.
  EXPECT_THROW(VekNestingBoxPatternStrategy(*make(ells)).Run(), VekNestingInterruptException);
  EXPECT_THROW(VekNestingContourStrategy(*make(ells), VekNestingContourStrategy::kBottomLeft).Run(),
               VekNestingInterruptException);
  EXPECT_THROW(make(ells)->Run(), VekNestingInterruptException);

  const VekNoxIsUnderQHT::Scope harness;
  bool heard = false;
  auto detached = make(ells);
  detached->SetSolutionCallback([&](const auto&, auto) { heard = true; });
  // The runner gets no monitor, but the strategy still points to the detached one and stops
  // because of it.
  RunNestingStrategy(std::move(detached), nullptr, context_);
  EXPECT_FALSE(heard);
  // The two successful runs above count here as well: calling Run directly tells the observer
  // nothing.
  EXPECT_EQ(observer.solutions, 0);
}

TEST_F(BackgroundRunTest, ADetachedBackgroundRunEndsWithoutHandingOver) {
  const VekNoxIsUnderQHT::Scope harness(false);
  std::vector<VekMathPoint> bean;
  for (int i = 0; i < 48; ++i) {
    const double t = 2 * VekPI * i / 48, r = 1 - 0.25 * std::pow(std::sin(t), 8);
    bean.emplace_back(15 * r * std::cos(t), 10 * r * std::sin(t) + 3 * std::cos(2 * t), 0);
  }
  std::vector<VekNesting2DPart> parts;
  // The large number of wanted beans keeps the worker busy, so that the detach reaches it before
  // it is done. A run that finished first would set heard.
  parts.emplace_back(*context_, MakePolygonSetFromPoints(bean), std::vector<double>{0, VekPI}, 0, 200);
  VekNestingPolygonSet obstacle = Rectangle(100, 100, 120, 120);  // no patterns: contours only
  auto strategy = VekCreateNesting2DStrategy(context_.get(), VekMathBox(0, 400, 0, 400, 0, 0), std::move(obstacle),
                                             std::move(parts));
  Observer observer;
  // The worker holds the last share of the monitor until it ends: the monitor's deleter says when that is.
  auto released = std::make_shared<std::promise<void>>();
  std::shared_ptr<VekNestingMonitor> monitor(new VekNestingMonitor(nullptr, &observer),
                                             [released](VekNestingMonitor* ended) {
                                               // The monitor is deleted before the promise is set,
                                               // so once the future is ready nothing can use it any
                                               // more. The deleter holds its own share of the
                                               // promise.
                                               delete ended;
                                               released->set_value();
                                             });
  const std::future<void> worker_ended = released->get_future();
  strategy->SetMonitor(monitor.get());
  std::atomic<bool> heard = false;
  strategy->SetSolutionCallback([&](const auto&, auto) { heard = true; });
  // The test gives its share away in the next call, so it keeps only a weak reference.
  const std::weak_ptr<VekNestingMonitor> watched = monitor;
  RunNestingStrategy(std::move(strategy), std::move(monitor), context_);
  // The lock fails if the worker has already ended. Otherwise held keeps the monitor alive during
  // Detach, even if the worker drops its share meanwhile.
  if (const std::shared_ptr<VekNestingMonitor> held = watched.lock()) held->Detach();
  ASSERT_EQ(worker_ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(watched.expired());
  EXPECT_FALSE(heard);
  EXPECT_EQ(observer.solutions, 0);
}

}  // namespace
