/*
 * Formats a number in the same way under every locale, with 1 to 17 significant digits.
 */
#include <vek/base/text.h>

#include <algorithm>
#include <charconv>

std::string VekFormatNumber(double value, int digits) {
  // At 17 digits, the sign, point and exponent bring the text to 24 characters at most, so it
  // fits.
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, std::clamp(digits, 1, 17));
  return {buffer, result.ptr};
}
