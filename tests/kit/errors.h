#pragma once

#include <gmock/gmock.h>
#include <vek/base/error.h>

#include <string>

// Matchers on a callable: EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInNull"));
// Each also requires a readable message. A foreign exception passes through and fails the test.

inline bool ExplainError(const VekError* error, testing::MatchResultListener& listener) {
  if (!error) {
    listener << "throws nothing";
    return false;
  }
  listener << "throws " << error->GetKey() << " (id " << error->GetId() << "): " << error->GetMessage();
  return !error->GetMessage().empty();
}

MATCHER(ThrowsKernelError, "throws a kernel error") { return ExplainError(VekCatch(arg), *result_listener); }

MATCHER_P(ThrowsKey, key, "throws " + std::string(key)) {
  const VekRef<VekError> error = VekCatch(arg);
  return ExplainError(error, *result_listener) && error->GetKey() == key;
}

/// The id is the number that ends the key, or the code of a VekKorvexInputError.
MATCHER_P(ThrowsId, id, "throws the error numbered " + std::to_string(id)) {
  const VekRef<VekError> error = VekCatch(arg);
  return ExplainError(error, *result_listener) && error->GetId() == static_cast<unsigned>(id);
}
