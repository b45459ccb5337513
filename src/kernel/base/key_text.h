#pragma once

#include <string>
#include <string_view>

namespace vek::base {

/// The words of a message key, without its family and number: "TopOpInNotLyingOn_ERR_7040" gives "not lying on".
std::string SpellOutKey(std::string_view key);

/// The number that ends a message key, or 0.
unsigned KeyNumber(std::string_view key);

}  // namespace vek::base
