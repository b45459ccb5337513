#pragma once

#include <korvex/nesting/nesting_placement.h>
#include <vek/base/export.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VekPrintSetup;
struct VekNesting3DPart;

/// What the caller of print set-up is told of a nesting run. The monitor calls it on the nesting thread, one call at a
/// time; the caller may set `InterruptRequest` from any thread to ask the run to stop early.
class KORVEX_API VekPrintSetupObserver {
 public:
  virtual ~VekPrintSetupObserver() = default;
  /// 0 to 100.
  virtual void OnProgress(double percent) = 0;
  /// A new solution has been stored in print set-up.
  virtual void OnNewSolution() = 0;

  std::atomic<bool> InterruptRequest = false;
};

/// Thrown by a nesting job that finds its monitor detached; the job runners catch it and drop it.
struct VekNestingInterruptException {};

/// The link between a nesting job and the caller's observer. Every call into the observer happens under the mutex.
/// `Detach` cuts the link for good: once it returns, the observer is never called again through this monitor, and a
/// call in progress on another thread has ended. Detaching from inside an observer call does not wait.
class KORVEX_API VekNestingMonitor {
 public:
  VekNestingMonitor(VekPrintSetup* creator, VekPrintSetupObserver* observer) : observer_(observer), creator_(creator) {}
  VekNestingMonitor(const VekNestingMonitor&) = delete;
  VekNestingMonitor& operator=(const VekNestingMonitor&) = delete;
  /// The thread object held must no longer be joinable.
  ~VekNestingMonitor();

  void Detach();
  bool IsDetached() const { return observer_.load() == nullptr; }
  /// Whether an observer is attached and asks to stop.
  bool IsInterrupted();
  void SetProgress(double percent);
  void NotifySolution();

  VekPrintSetup* GetCreator() const { return creator_; }
  /// Keeps the worker's thread object; one held before must not be joinable.
  void SetThread(std::unique_ptr<std::thread> thread);
  std::thread* GetThread() const { return thread_.get(); }

  /// Runs `call` under the mutex with the observer, if one is attached, marking the calling thread as the one inside.
  /// The mark is set and cleared only while the mutex is held, so it names the thread inside and no other. An
  /// exception of the call goes on to the caller, the mutex released.
  template <class Call>
  void WithObserver(Call&& call) {
    const std::lock_guard lock(mutex_);
    const Mark mark(*this);
    if (VekPrintSetupObserver* observer = observer_.load()) call(*observer);
  }

 private:
  struct Mark {
    explicit Mark(VekNestingMonitor& monitor);
    ~Mark();
    VekNestingMonitor& monitor;
  };

  std::atomic<VekPrintSetupObserver*> observer_;
  VekPrintSetup* creator_;
  std::unique_ptr<std::thread> thread_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

/// The members that both 3-D nesting jobs begin with.
class KORVEX_API VekNesting3DJob {
 public:
  using SolutionCallback = std::function<void(const std::vector<VekNesting3DPart>&, std::vector<VekNestingPlacement>)>;

  virtual ~VekNesting3DJob() = default;

  void SetMonitor(VekNestingMonitor* monitor) { monitor_ = monitor; }
  VekNestingMonitor* GetMonitor() const { return monitor_; }
  /// Each solution then goes, as a copy, to `callback` with the job's parts, and the monitor hears of it. For jobs
  /// that have a monitor; an empty callback throws std::bad_function_call when a solution comes.
  void SetSolutionCallback(SolutionCallback callback);
  bool HasSolutionCallback() const { return has_solution_; }

 protected:
  /// Hands a solution to the callback, if there is one.
  void ReportSolution(const std::vector<VekNesting3DPart>& parts, const std::vector<VekNestingPlacement>& placements);

  VekNestingMonitor* monitor_ = nullptr;
  SolutionCallback solution_;
  bool has_solution_ = false;
};
