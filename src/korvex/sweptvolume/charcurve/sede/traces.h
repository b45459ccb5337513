#pragma once

// Traces of the characteristic-curve engine: printed on the standard output when the volumetric-sweep trace level
// reaches a message's level, each group flushed.

#include <vek/freeform/motion/axisym_tool.h>

#include <cstdio>
#include <cstdlib>

namespace korvex::sweptvolume {

inline bool VswpTraceAt(int level) { return CurrVswpTraceLevel() >= level; }
inline void VswpFlushTrace() { std::fflush(stdout); }

/// " ( Move %s Sweep %s ).\n" with VSWP_MOVE_INDEX and VSWP_SWEEP_INDEX when both are set, else a line end.
inline void VswpPrintRunSuffix() {
  const char* move = std::getenv("VSWP_MOVE_INDEX");    // NOLINT(concurrency-mt-unsafe): read-only environment
  const char* sweep = std::getenv("VSWP_SWEEP_INDEX");  // NOLINT(concurrency-mt-unsafe)
  if (move != nullptr && sweep != nullptr) {
    std::printf(" ( Move %s Sweep %s ).\n", move, sweep);
  } else {
    std::printf("\n");
  }
}

}  // namespace korvex::sweptvolume
