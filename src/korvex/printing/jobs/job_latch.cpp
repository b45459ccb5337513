#include "printing/jobs/job_latch.h"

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
