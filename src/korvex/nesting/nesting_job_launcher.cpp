#include <korvex/nesting/nesting_job_launcher.h>
#include <vek/base/environment.h>

#include <condition_variable>
#include <mutex>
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
  if (VekNoxIsUnderQHT::IsUnderQHT()) {
    RunCaught(job);
    return;
  }
  const std::shared_ptr<VekNestingMonitor> kept = monitor;
  LiveWorkers& workers = Workers();
  workers.Enter();
  std::unique_ptr<std::thread> thread;
  try {
    thread = std::make_unique<std::thread>([&workers, monitor = std::move(monitor), job = std::move(job)]() mutable {
      try {
        RunCaught(job);
      } catch (...) {
        // The caller has returned long ago: a failure can only end the job.
      }
      job = nullptr;  // The job goes before the monitor, which it may refer to.
      monitor.reset();
      workers.Leave();
    });
  } catch (...) {
    workers.Leave();  // no thread started
    throw;
  }
  thread->detach();
  if (kept) kept->SetThread(std::move(thread));
}

int VekCountLiveNestingWorkers() { return Workers().Count(); }
