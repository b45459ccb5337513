/*
 * Turns a message key into readable words, and extracts the number at its end.
 */
#include "base/key_text.h"

#include <charconv>

namespace vek::base {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::string_view Reason(std::string_view key) {
  key = key.substr(0, key.find('_'));
  for (const std::string_view family : {"TopOpInt", "TopOpIn", "TopObIn", "GeoOpInt", "GeoOpIn"}) {
    // A family is cut only before a capital: "TopOpInNotLyingOn" gives "NotLyingOn", while
    // "TopOpInside" stays whole.
    if (key.size() > family.size() && key.starts_with(family) && IsUpper(key[family.size()])) {
      return key.substr(family.size());
    }
  }
  return key;
}

}  // namespace

std::string SpellOutKey(std::string_view key) {
  const std::string_view reason = Reason(key);
  std::string words;
  for (std::size_t i = 0; i < reason.size(); ++i) {
    // A capital before a small letter starts a word and is lowered. Other capitals are kept, so
    // abbreviations survive: "BadUVRange" gives "bad UV range".
    const bool starts_word = IsUpper(reason[i]) && i + 1 < reason.size() && IsLower(reason[i + 1]);
    if (i > 0 && IsUpper(reason[i]) && (starts_word || IsLower(reason[i - 1]))) words += ' ';
    words += starts_word ? static_cast<char>(reason[i] - 'A' + 'a') : reason[i];
  }
  return words;
}

unsigned KeyNumber(std::string_view key) {
  unsigned number = 0;
  if (const auto last = key.rfind('_'); last != key.npos) {
    // Without digits right after the last underscore, from_chars leaves the number at 0.
    std::from_chars(key.data() + last + 1, key.data() + key.size(), number);
  }
  return number;
}

}  // namespace vek::base
