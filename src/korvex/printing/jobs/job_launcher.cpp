#include "printing/jobs/job_launcher.h"

#include <vek/base/environment.h>

#include <condition_variable>
#include <thread>

namespace {

// The job threads alive. Its destruction, when the library is unloaded, waits for them: their code lives here.
class LiveWorkers {
 public:
  ~LiveWorkers() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return count_ == 0; });
  }
  void Enter() {
    const std::lock_guard lock(mutex_);
    ++count_;
  }
  void Leave() {
    const std::lock_guard lock(mutex_);
    --count_;
    ended_.notify_all();
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int count_ = 0;
};

LiveWorkers& Workers() {
  static LiveWorkers workers;
  return workers;
}

void RunCaught(const std::function<void()>& job) {
  try {
    job();
  } catch (const VekNestingInterruptException&) {
  }
}

}  // namespace

void VekRunNestingJob(std::shared_ptr<VekNestingMonitor> monitor, std::function<void()> job) {
  if (!monitor || VekNoxIsUnderQHT::IsUnderQHT()) {
    RunCaught(job);
    return;
  }
  LiveWorkers& workers = Workers();
  workers.Enter();
  try {
    std::thread([&workers, monitor = std::move(monitor), job = std::move(job)]() mutable {
      try {
        RunCaught(job);
      } catch (...) {
        // The caller has returned long ago: a failure can only end the job.
      }
      job = nullptr;  // The job goes before the monitor, which it may refer to.
      monitor.reset();
      workers.Leave();
    }).detach();
  } catch (...) {
    workers.Leave();
    throw;
  }
}

int VekCountLiveNestingWorkers() { return Workers().Count(); }

std::shared_ptr<void> VekNestingJobLatch::Start() {
  const std::shared_ptr<State> state = state_;
  {
    const std::lock_guard lock(state->mutex);
    ++state->running;
  }
  // The token keeps the state alive: the operator that owns the latch may be gone when the job ends.
  return std::shared_ptr<void>(nullptr, [state](void*) {
    const std::lock_guard lock(state->mutex);
    --state->running;
    state->ended.notify_all();
  });
}

void VekNestingJobLatch::Wait() {
  std::unique_lock lock(state_->mutex);
  state_->ended.wait(lock, [&] { return state_->running == 0; });
}
