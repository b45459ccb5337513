/*
 * Trace printing for the marching layer is gated on the sweep's current trace level, and one
 * environment variable is read as an integer setting.
 */
#include "sweptvolume/charcurve/march/march_trace.h"

#include <vek/base/environment.h>
#include <vek/freeform/motion/axisym_tool.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

void VswpTracef(int level, const char* format, ...) {
  // A level 0 message is dropped only when the current level is negative.
  if (CurrVswpTraceLevel() < level) return;
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}

std::string VswpMarchSuffix() { return VswpRunSuffix(); }

int VswpKeepIncompleteLevel() {
  const std::optional<std::string> value = VekGetEnv("VSWP_KEEP_INCOMPLETE");
  if (!value) return 0;
  // Parsing stops at the first non-digit: "2x" gives 2, "abc" gives 0.
  return static_cast<int>(std::strtol(value->c_str(), nullptr, 10));
}

}  // namespace korvex::sweptvolume
