#pragma once

#include <vek/math/tolerance.h>

namespace korvex::sweptvolume {

/// Keeps the tolerance set of the characteristic-curve run in progress (null when none runs). The volumetric sweep sets
/// it at the start of such a run and clears it at the end; nothing else reads it.
void NoxVswpSetRunTolerance(const VekTolerance* tolerance);
const VekTolerance* NoxVswpGetRunTolerance();

}  // namespace korvex::sweptvolume
