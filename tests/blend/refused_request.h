#pragma once

#include <gmock/gmock.h>
#include <vek/base/error.h>

#include <string>
#include <vector>

#include "kit/errors.h"

/// EXPECT_THAT([&] { blend->Run(); }, RefusesRequest("Radius")): the call throws the input error 0x20007 of a request
/// that the operator's state does not allow, with `setting` as its only parameter.
MATCHER_P(RefusesRequest, setting, "refuses the request, naming " + std::string(setting)) {
  const VekRef<VekError> error = VekCatch(arg);
  if (!ExplainError(error, *result_listener)) return false;
  const std::vector<std::string>& parameters = error->GetParameters();
  *result_listener << ", parameters " << testing::PrintToString(parameters);
  return error->GetId() == VekKorvexInputError::kInvalidRequest && parameters == std::vector<std::string>{setting};
}
