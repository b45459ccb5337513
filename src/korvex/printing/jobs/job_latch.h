#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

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
