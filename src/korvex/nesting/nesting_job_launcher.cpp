#include <korvex/nesting/nesting_job_launcher.h>
#include <vek/base/environment.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The job threads alive, with their monitors. When the library is unloaded, its destruction interrupts the jobs that
// can be interrupted, by detaching their monitors, and waits for every thread to end: their code lives here.
class LiveWorkers {
 public:
  using Entry = std::list<std::weak_ptr<VekNestingMonitor>>::iterator;

  ~LiveWorkers() {
    std::vector<std::shared_ptr<VekNestingMonitor>> live;
    {
      const std::lock_guard lock(mutex_);
      for (const std::weak_ptr<VekNestingMonitor>& monitor : monitors_) {
        if (std::shared_ptr<VekNestingMonitor> held = monitor.lock()) live.push_back(std::move(held));
      }
    }
    // Outside the lock: a detach waits for an observer call in progress, and the job leaves the list on its way out.
    for (const std::shared_ptr<VekNestingMonitor>& monitor : live) monitor->Detach();
    live.clear();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return count_ == 0; });
  }
  Entry Enter(std::weak_ptr<VekNestingMonitor> monitor) {
    const std::lock_guard lock(mutex_);
    ++count_;
    return monitors_.insert(monitors_.end(), std::move(monitor));
  }
  void Leave(Entry entry) {
    const std::lock_guard lock(mutex_);
    monitors_.erase(entry);
    --count_;
    ended_.notify_all();
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  bool AwaitNone(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, limit, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int count_ = 0;
  std::list<std::weak_ptr<VekNestingMonitor>> monitors_;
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
  const LiveWorkers::Entry entry = workers.Enter(monitor);
  std::unique_ptr<std::thread> thread;
  try {
    thread =
        std::make_unique<std::thread>([&workers, entry, monitor = std::move(monitor), job = std::move(job)]() mutable {
          try {
            RunCaught(job);
          } catch (...) {
            // The caller has returned long ago: a failure can only end the job.
          }
          job = nullptr;  // The job goes before the monitor, which it may refer to.
          monitor.reset();
          workers.Leave(entry);
        });
  } catch (...) {
    workers.Leave(entry);  // no thread started
    throw;
  }
  thread->detach();
  if (kept) kept->SetThread(std::move(thread));
}

int VekCountLiveNestingWorkers() { return Workers().Count(); }

bool VekAwaitNestingWorkers(std::chrono::milliseconds limit) { return Workers().AwaitNone(limit); }
