#pragma once

// Traces of the marching layer, printed with printf formatting on the standard output and flushed, when the sweep's
// trace level is at least the message's.

#include <string>

namespace korvex::sweptvolume {

[[gnu::format(printf, 2, 3)]] void VswpTracef(int level, const char* format, ...);
/// The run suffix: " ( Move m Sweep s ).\n" when both indices are set, else "\n".
std::string VswpMarchSuffix();
/// VSWP_KEEP_INCOMPLETE as a leading decimal integer: 0 when unset or not starting with one. Read at every call.
int VswpKeepIncompleteLevel();

}  // namespace korvex::sweptvolume
