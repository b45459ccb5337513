#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek::occt {

/// The words and numbers of a BREP text. Whatever is missing, malformed or out of range throws a kernel error.
class BrepTokens {
 public:
  explicit BrepTokens(std::string_view text) : rest_(text) {}

  std::string_view Word();
  std::string_view PeekWord() const { return BrepTokens(rest_).Word(); }
  void Expect(std::string_view word);
  /// Drops everything up to and including `word`.
  void SkipPast(std::string_view word);

  /// An integer in [low, high]. It may be glued to the next word, as in "12CN".
  int Integer(int low, int high);
  bool Flag() { return Integer(0, 1) == 1; }
  /// A number of items that the rest of the text is long enough to hold.
  int Count(int least = 0);
  /// A finite number small enough to compute with.
  double Real();
  double Positive();
  /// A limit of a trimmed curve or surface, which may stand for infinity.
  double Limit();

  size_t Remaining() const { return rest_.size(); }
  [[noreturn]] static void Reject(const std::string& reason);

 private:
  void SkipSpace();

  std::string_view rest_;
};

}  // namespace vek::occt
