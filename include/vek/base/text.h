#pragma once

#include <vek/base/export.h>

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

/// Strings are UTF-8.
using VekString = std::string;
using VekUnicodeString = std::string;

/// The number with that many significant digits, whatever the process's locale.
VEK_API std::string VekFormatNumber(double value, int digits = 6);

inline void VekAppendText(std::string& text, std::string_view value) { text += value; }
inline void VekAppendText(std::string& text, const char* value) { text += value ? value : "(null)"; }
inline void VekAppendText(std::string& text, char value) { text += value; }
inline void VekAppendText(std::string& text, double value) { text += VekFormatNumber(value); }
template <class T>
requires std::integral<T> || std::is_enum_v<T>
void VekAppendText(std::string& text, T value) { text += std::to_string(static_cast<long long>(value)); }

/// Joins texts and numbers: VekText("edge ", 3, " is ", 0.5, " long"). Other types join in by overloading
/// VekAppendText.
template <class... Values>
std::string VekText(const Values&... values) {
  std::string text;
  (VekAppendText(text, values), ...);
  return text;
}
