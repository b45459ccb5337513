#include <korvex/nesting/nesting_monitor.h>
#include <korvex/nesting/nesting_part.h>

#include <exception>

VekNestingMonitor::Mark::Mark(VekNestingMonitor& monitor) : monitor(monitor) {
  monitor.owner_.exchange(std::this_thread::get_id());
}

VekNestingMonitor::Mark::~Mark() { monitor.owner_.exchange(std::thread::id()); }

VekNestingMonitor::~VekNestingMonitor() {
  // Destroying a joinable thread object would end the process; the launcher always detaches it first.
  if (thread_ && thread_->joinable()) thread_->detach();
}

void VekNestingMonitor::Detach() {
  observer_.exchange(nullptr);
  // The mark names this thread only while it holds the mutex inside the observer: then there is nothing to wait for.
  if (owner_.load() == std::this_thread::get_id()) return;
  // Waits for a call in progress on another thread to leave the observer.
  const std::lock_guard lock(mutex_);
}

bool VekNestingMonitor::IsInterrupted() {
  bool interrupted = false;
  WithObserver([&](VekPrintSetupObserver& observer) { interrupted = observer.InterruptRequest.load(); });
  return interrupted;
}

void VekNestingMonitor::SetProgress(double percent) {
  WithObserver([&](VekPrintSetupObserver& observer) { observer.OnProgress(percent); });
}

void VekNestingMonitor::NotifySolution() {
  WithObserver([](VekPrintSetupObserver& observer) { observer.OnNewSolution(); });
}

void VekNestingMonitor::SetThread(std::unique_ptr<std::thread> thread) {
  if (thread_ && thread_->joinable()) std::terminate();
  thread_ = std::move(thread);
}

void VekNesting3DJob::SetSolutionCallback(SolutionCallback callback) {
  solution_ = std::move(callback);
  has_solution_ = true;
}

void VekNesting3DJob::ReportSolution(const std::vector<VekNesting3DPart>& parts,
                                     const std::vector<VekNestingPlacement>& placements) {
  if (!has_solution_) return;
  if (!solution_) throw std::bad_function_call();
  solution_(parts, placements);
  if (monitor_) monitor_->NotifySolution();
}
