#pragma once

// The surfaces that carry the envelope of a chain's progenitor face over one piece of the motion: under a uniform
// motion one per segment (the face's own plane, the plane of a torus parallel, a tabulated cylinder or a surface of
// revolution of the segment curve), under any other motion one composite surface integrated over the whole chain.

#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

class VekGeoFactory;
class VekPCurve;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSegChain;

/// The envelope surface of segment i under a uniform motion over `interval`, or null when the motion is neither a
/// uniform translation nor a uniform rotation. `orientation` receives the surface's orientation relative to the
/// chain. A missing input, or a height below the resolution, raises the null report and gives null.
VekSurface* NoxVswpCreateUniformEnvelopeSurface(const NoxVswpCharSegChain& chain, int i,
                                                const VekBodyMotionImpl& motion, VekGeoFactory& factory,
                                                short& orientation, const VekMathInterval& interval);
/// Under a uniform translation with velocity `w`; `range` runs from the lower end parameter to the higher one.
VekSurface* NoxVswpCreateTranslationEnvelopeSurface(const VekPCurve& curve, bool forward, const VekCrvLimits& range,
                                                    const VekMathVector& w, const VekMathInterval& interval,
                                                    VekGeoFactory& factory, short& orientation);
/// Under a uniform rotation about the axis through `o` with angular velocity `omega`.
VekSurface* NoxVswpCreateRotationEnvelopeSurface(const VekPCurve& curve, bool forward, const VekCrvLimits& range,
                                                 const VekMathPoint& o, const VekMathVector& omega,
                                                 const VekMathInterval& interval, VekGeoFactory& factory,
                                                 short& orientation);

}  // namespace korvex::sweptvolume
