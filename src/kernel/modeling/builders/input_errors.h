#pragma once

#include <vek/base/error.h>
#include <vek/base/text.h>

namespace vek::modeling {

/// The input has the wrong kind of domain.
template <class... Text>
[[noreturn]] void ThrowInvalidType(const Text&... text) {
  VekThrow<VekTopOpInError>("TopOpInInvalidType", VekText(text...));
}

/// The input is of the right kind, but nothing sound can be built on it.
template <class... Text>
[[noreturn]] void ThrowBadGeometry(const Text&... text) {
  VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", VekText(text...));
}

template <class... Text>
[[noreturn]] void ThrowNull(const Text&... text) {
  VekThrow<VekTopOpInError>("TopOpInNull", VekText(text...));
}

}  // namespace vek::modeling
