#pragma once

// The three tolerance values the characteristic-curve engine reads, by role: the relative epsilon (coincidence of
// times and parameters, relative error terms), the absolute epsilon (looser: residual thresholds and windows) and the
// modeler resolution (a length).

#include <vek/math/tolerance.h>

namespace korvex::sweptvolume {

inline double VswpRelativeEpsilon(const VekTolerance& tolerance) { return tolerance.RelativeEpsilon(); }
inline double VswpAbsoluteEpsilon(const VekTolerance& tolerance) { return tolerance.SmallLength(); }
inline double VswpResolution(const VekTolerance& tolerance) { return tolerance.Resolution(); }

}  // namespace korvex::sweptvolume
