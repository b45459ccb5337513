#pragma once

#include <korvex/nesting/nesting_monitor.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

/// Runs a nesting job. Without a monitor, or under the test harness, it runs here and now. Otherwise it runs on a
/// detached thread that owns the job and a share of the monitor; the thread ends without touching anything but them,
/// whatever the job throws, and the library waits for such threads before it is unloaded.
///
/// `job` is called once; what it throws, other than the interrupt, reaches the caller only when it runs here.
void VekRunNestingJob(std::shared_ptr<VekNestingMonitor> monitor, std::function<void()> job);

/// The number of job threads still alive.
int VekCountLiveNestingWorkers();

/// Counts the background jobs an operator has started, so that it can wait for them to end. A job holds the token
/// of `Start` for as long as it lives; what it wrote before dropping the token is seen by whoever `Wait` returns to.
class VekNestingJobLatch {
 public:
  std::shared_ptr<void> Start();
  /// Waits until no token of this latch is held. Must not be called from a job's own thread.
  void Wait();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
