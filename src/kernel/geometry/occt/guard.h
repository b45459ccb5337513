#pragma once

#include <string_view>

namespace vek::geometry {

/// Inside a handler: throws the current exception again if it is a kernel error, and else a VekGeoOpIntError that says
/// what failed.
[[noreturn]] void RethrowAsKernelError(std::string_view task);

/// Runs `action` and returns its result. Whatever Open CASCADE or the standard library throws leaves as a kernel error.
/// `task` completes the sentence "Could not ...".
template <class Action>
decltype(auto) Guarded(std::string_view task, Action&& action) {
  try {
    return action();
  } catch (...) {
    RethrowAsKernelError(task);
  }
}

}  // namespace vek::geometry
