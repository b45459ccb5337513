#pragma once

#include <utility>

/// Runs an action when its scope is left, by whatever way: `const VekScopeExit restore([&] { ... });`
template <class Action>
class VekScopeExit {
 public:
  explicit VekScopeExit(Action action) : action_(std::move(action)) {}
  VekScopeExit(const VekScopeExit&) = delete;
  VekScopeExit& operator=(const VekScopeExit&) = delete;
  ~VekScopeExit() { action_(); }

 private:
  Action action_;
};
