#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vek/base/text.h>

#include <string>

#include "kit/errors.h"
#include "kit/measures.h"
#include "kit/modeler.h"
#include "kit/validity.h"

/// The base of tests that work on bodies: see `Modeler` for the factory, the top data and the makers.
class KernelTest : public testing::Test, public Modeler {
 protected:
  /// Runs an operator and takes its result; throws when there is none.
  template <class Operator>
  static VekBody& Run(Operator&& op) {
    return Result(std::forward<Operator>(op));
  }

  /// Whether the factory holds the same objects after `action` as before it. The action removes what it is handed:
  /// EXPECT_TRUE(LeavesNothingBehind([&] { factory.Remove(&Run(...)); }));
  template <class Action>
  testing::AssertionResult LeavesNothingBehind(Action action) {
    const std::vector<VekGeometry*> before = factory.GetObjects();
    const VekTag last_tag = before.empty() ? 0 : before.back()->GetPersistentTag();
    action();
    std::string left;
    for (const VekGeometry* object : factory.GetObjects()) {
      if (object->GetPersistentTag() > last_tag) left += std::string(" ") + object->GetMetaClass().GetName();
    }
    if (!left.empty()) return testing::AssertionFailure() << "left behind:" << left;
    if (factory.GetObjectCount() != before.size()) return testing::AssertionFailure() << "removed older objects";
    return testing::AssertionSuccess();
  }

  /// Whether `action` throws a kernel error with a message, of that key if one is given, and leaves nothing behind.
  template <class Action>
  testing::AssertionResult FailsCleanly(Action action, const std::string& key = {}) {
    testing::StringMatchResultListener explanation;
    bool failed = false;
    const testing::AssertionResult clean = LeavesNothingBehind([&] {
      const VekRef<VekError> error = VekCatch(action);
      failed = ExplainError(error, explanation) && (key.empty() || error->GetKey() == key);
    });
    return failed ? clean : testing::AssertionFailure() << explanation.str();
  }
};

/// EXPECT_THAT(wire.GetEndPoint(), IsAt({10, 0, 0})); it takes a point or a vector.
MATCHER_P2(IsWithin, expected, tolerance, VekText("is at (", expected.x, ", ", expected.y, ", ", expected.z, ")")) {
  *result_listener << "is at (" << arg.x << ", " << arg.y << ", " << arg.z << ")";
  return VekMathPoint(arg.x, arg.y, arg.z).DistanceTo(expected) <= tolerance;
}
inline auto IsAt(const VekMathPoint& expected, double tolerance = 1e-6) { return IsWithin(expected, tolerance); }
