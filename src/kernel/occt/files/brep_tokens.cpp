/*
 * Cuts words and numbers off the front of a view of the text, which shrinks as it is read. A
 * reader that finds a fault leaves through Reject, which throws, so callers need not test results.
 * The readers of reals build on one another: Positive on Real, and Real on Limit.
 */
#include "occt/files/brep_tokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "occt/failure.h"

namespace vek::occt {
namespace {

constexpr std::string_view kSpace = " \t\r\n";
constexpr double kLargestNumber = 1e9;
// Open CASCADE writes an infinite limit as 2e100, which lies above this.
constexpr double kInfiniteLimit = 1e99;

}  // namespace

void BrepTokens::Reject(const std::string& reason) { FailBadFile("not a sound BREP file: " + reason); }

void BrepTokens::SkipSpace() {
  const size_t start = rest_.find_first_not_of(kSpace);
  if (start == std::string_view::npos) Reject("it ends too early");
  rest_.remove_prefix(start);
}

std::string_view BrepTokens::Word() {
  SkipSpace();
  const std::string_view word = rest_.substr(0, rest_.find_first_of(kSpace));
  rest_.remove_prefix(word.size());
  return word;
}

void BrepTokens::Expect(std::string_view word) {
  if (Word() != word) Reject("\"" + std::string(word) + "\" is not where it belongs");
}

void BrepTokens::SkipPast(std::string_view word) {
  const size_t start = rest_.find(word);
  if (start == std::string_view::npos) Reject("\"" + std::string(word) + "\" is missing");
  rest_.remove_prefix(start + word.size());
}

int BrepTokens::Integer(int low, int high) {
  SkipSpace();
  int value = 0;
  const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
  // A number too big for an int ends here as well, and so does a leading plus sign.
  if (error != std::errc()) Reject("an integer is malformed");
  if (value < low || value > high) Reject("the integer " + std::to_string(value) + " is out of range");
  rest_.remove_prefix(end - rest_.data());
  return value;
}

int BrepTokens::Count(int least) {
  // An item takes at least a character and a separator, so 10 characters hold at most 5 items.
  return Integer(least, static_cast<int>(std::min<size_t>(rest_.size() / 2, std::numeric_limits<int>::max())));
}

double BrepTokens::Limit() {
  const std::string_view word = Word();
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be the number. from_chars also accepts `inf` and `nan`, hence the last
  // test.
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
    Reject("a number is malformed");
  // 2e100 passes as infinite, while 5e12 is refused.
  if (std::abs(value) > kLargestNumber && std::abs(value) < kInfiniteLimit) Reject("a number is too large");
  return value;
}

double BrepTokens::Real() {
  const double value = Limit();
  if (std::abs(value) > kLargestNumber) Reject("a number is too large");
  return value;
}

double BrepTokens::Positive() {
  const double value = Real();
  if (value <= 0) Reject("a radius or weight is not positive");
  return value;
}

}  // namespace vek::occt
