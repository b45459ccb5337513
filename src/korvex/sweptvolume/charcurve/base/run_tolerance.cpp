/*
 * Holds one unowned pointer for the whole process in an atomic, so setting and reading it cannot
 * tear.
 */
#include "sweptvolume/charcurve/base/run_tolerance.h"

#include <atomic>

namespace korvex::sweptvolume {

namespace {

std::atomic<const VekTolerance*> run_tolerance{nullptr};

}  // namespace

void NoxVswpSetRunTolerance(const VekTolerance* tolerance) { run_tolerance.store(tolerance); }

const VekTolerance* NoxVswpGetRunTolerance() { return run_tolerance.load(); }

}  // namespace korvex::sweptvolume
