#pragma once

#include <vek/base/error.h>

namespace vek::topology {

/// Inside a handler: the error of the exception being handled. One that is not the kernel's is turned into one.
VekRef<VekError> CurrentError();

/// Runs `action` and returns whatever it threw as a kernel error, or null.
template <class Action>
VekRef<VekError> CatchAny(Action&& action) {
  try {
    action();
  } catch (...) {
    return CurrentError();
  }
  return nullptr;
}

}  // namespace vek::topology
