#pragma once

#include <korvex/printing/print_setup.h>

#include <atomic>
#include <cstdint>
#include <mutex>

/// A number for the calling thread, never 0.
std::uint32_t VekNestingThreadNumber();

/// Thrown by a job that finds its monitor detached, to abandon its run; the job's thread catches it.
struct VekNestingInterruptException {};

/// The one link between a background nesting job and the operator that started it. The operator and the job each
/// hold a share. Every call into the observer, and every write of a solution into the operator, happens under the
/// mutex and only while attached; `Detach` waits for such a call on another thread to end.
class VekNestingMonitor {
 public:
  explicit VekNestingMonitor(VekPrintSetupObserver* observer) : observer_(observer) {}
  VekNestingMonitor(const VekNestingMonitor&) = delete;
  VekNestingMonitor& operator=(const VekNestingMonitor&) = delete;

  void SetProgress(double percent);
  void NotifySolution();
  /// Whether the caller asked the job to end early.
  bool IsInterrupted();
  bool IsDetached() const { return observer_.load() == nullptr; }
  /// Cuts the link for good. A call made from inside an observer call on the same thread does not wait.
  void Detach();
  /// Waits until no other thread is inside a monitor call, without detaching.
  void Drain();

  /// Runs `action` under the mutex, attached or not, so that no solution is written meanwhile. From inside a
  /// monitor call on the same thread it runs at once.
  template <class Action>
  void RunExclusive(Action&& action) {
    if (owner_.load() == VekNestingThreadNumber()) {
      action();
      return;
    }
    const Mark mark(owner_);
    const std::lock_guard lock(mutex_);
    action();
  }

  /// Runs `action` under the mutex when still attached; returns whether it ran.
  template <class Action>
  bool RunAttached(Action&& action) {
    return Locked([&](VekPrintSetupObserver&) { action(); });
  }

 private:
  template <class Call>
  bool Locked(Call&& call) {
    const Mark mark(owner_);
    const std::lock_guard lock(mutex_);
    VekPrintSetupObserver* const observer = observer_.load();
    if (!observer) return false;
    call(*observer);
    return true;
  }

  // Marks the calling thread as the one inside a monitor call.
  struct Mark {
    explicit Mark(std::atomic<std::uint32_t>& owner);
    ~Mark() { owner.store(0); }
    std::atomic<std::uint32_t>& owner;
  };

  std::atomic<VekPrintSetupObserver*> observer_;
  std::mutex mutex_;
  std::atomic<std::uint32_t> owner_ = 0;
};
