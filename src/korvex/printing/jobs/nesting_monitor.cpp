/*
 * Passes progress, new solutions and interrupt requests between a nesting job and its observer,
 * and lets the observer be detached while another thread may be using it.
 */
#include "printing/jobs/nesting_monitor.h"

std::uint32_t VekNestingThreadNumber() {
  static std::atomic<std::uint32_t> next = 1;
  thread_local const std::uint32_t number = next.fetch_add(1);
  return number;
}

VekNestingMonitor::Mark::Mark(std::atomic<std::uint32_t>& owner) : owner(owner) {
  owner.store(VekNestingThreadNumber());
}

void VekNestingMonitor::SetProgress(double percent) {
  Locked([&](VekPrintSetupObserver& observer) { observer.OnProgress(percent); });
}

void VekNestingMonitor::NotifySolution() {
  Locked([&](VekPrintSetupObserver& observer) { observer.OnNewSolution(); });
}

bool VekNestingMonitor::IsInterrupted() {
  bool interrupted = false;
  Locked([&](VekPrintSetupObserver& observer) { interrupted = observer.InterruptRequest.load(); });
  return interrupted;
}

void VekNestingMonitor::Detach() {
  observer_.store(nullptr);
  Drain();
}

void VekNestingMonitor::Drain() {
  const std::uint32_t owner = owner_.load();
  // Thread numbers start at 1, leaving 0 for no owner. The owning thread returns at once, since
  // waiting for a mutex it holds would block it.
  if (owner == 0 || owner == VekNestingThreadNumber()) return;
  const std::lock_guard lock(mutex_);
}
