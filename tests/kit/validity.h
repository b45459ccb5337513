#pragma once

#include <gmock/gmock.h>

#include <iosfwd>
#include <optional>

class VekBody;

// Matchers on a body, by reference or by pointer: EXPECT_THAT(*result, IsValidShell()). Each fails for a null or
// empty body, and lists what `VekCheckBody` finds. `max_gap` is the widest gap allowed, by default 0.01.

class ValidBodyMatcher {
 public:
  using is_gtest_matcher = void;

  ValidBodyMatcher(std::optional<int> dimension, std::optional<double> max_gap)
      : dimension_(dimension), max_gap_(max_gap) {}

  bool MatchAndExplain(const VekBody* body, std::ostream* explanation) const;
  bool MatchAndExplain(const VekBody& body, std::ostream* explanation) const {
    return MatchAndExplain(&body, explanation);
  }
  void DescribeTo(std::ostream* out) const;
  void DescribeNegationTo(std::ostream* out) const;

 private:
  std::optional<int> dimension_;
  std::optional<double> max_gap_;
};

inline ValidBodyMatcher IsValidBody(std::optional<double> max_gap = {}) { return {std::nullopt, max_gap}; }
/// Valid, and every domain is a wire.
inline ValidBodyMatcher IsValidWire(std::optional<double> max_gap = {}) { return {1, max_gap}; }
/// Valid, and every domain is a shell, open or closed.
inline ValidBodyMatcher IsValidShell(std::optional<double> max_gap = {}) { return {2, max_gap}; }
/// Valid, and every domain is a solid: closed, with its normals outward.
inline ValidBodyMatcher IsValidSolid(std::optional<double> max_gap = {}) { return {3, max_gap}; }

/// How GoogleTest shows a body.
void PrintTo(const VekBody& body, std::ostream* out);

/// The number of edges that bound exactly one face.
int CountFreeEdges(const VekBody& body);
