#pragma once

#include <vek/base/error.h>

#include <string>

namespace vek::occt {

[[noreturn]] inline void FailBadFile(const std::string& message) { VekThrow<VekInputError>("FileDamaged", message); }

/// A shape, or a body on its way to becoming one, does not hold together.
[[noreturn]] inline void FailBadShape(const std::string& message) {
  VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", message);
}

[[noreturn]] inline void FailAlgorithm(const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", message);
}

}  // namespace vek::occt
