#pragma once

// Traces of the characteristic-curve engine: printed on the standard output when the volumetric-sweep trace level
// reaches a message's level, each group flushed.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/point2d.h>

#include <cmath>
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

/// The surface's parameter ranges with the parameter reached in each.
inline void VswpPrintRanges(const VekSurface& surface, const VekMathPoint2D& uv) {
  const VekSurLimits& limits = surface.GetLimits();
  std::printf("\t\tU range [%lf %lf] par %lf\n", limits.u.low, limits.u.high, uv.x);
  std::printf("\t\tV range [%lf %lf] par %lf\n", limits.v.low, limits.v.high, uv.y);
}

/// A relaxation's initial, final and largest error, given as squares.
inline void VswpPrintErrors(double e0, double e, double e_max) {
  std::printf("\t\tInitial error %lf, Final error %lf ", std::sqrt(e0), std::sqrt(e));
  std::printf("Maximum error %lf\n", std::sqrt(e_max));
}

/// The relaxation to a near point ran out of iterations; `fails` when its error is still above the resolution.
inline void VswpTraceNearPointUnconverged(bool fails, const VekSurface& surface, const VekMathPoint2D& uv, double e0,
                                          double e, double e_max) {
  if (!VswpTraceAt(0)) return;
  std::printf(fails ? "\t\tFailed to relax to SEDE near point.\n" : "\t\tFailed to converge completely to ");
  if (!fails) std::printf("SEDE near point.\n");
  VswpPrintRanges(surface, uv);
  VswpPrintErrors(e0, e, e_max);
  VswpFlushTrace();
}

/// The relaxation to a near point found no Newton step at iteration `k`.
inline void VswpTraceNearPointStepFailure(const VekSurface& surface, const VekMathPoint2D& uv, int k, double e0,
                                          double e, double e_max) {
  if (!VswpTraceAt(0)) return;
  std::printf("\t\tFailed to take SEDE near point step.\n");
  VswpPrintRanges(surface, uv);
  std::printf("\t\tIteration count %d\n", k);
  VswpPrintErrors(e0, e, e_max);
  VswpFlushTrace();
}

}  // namespace korvex::sweptvolume
