#pragma once

// The surfaces that carry the envelope of a chain's progenitor face over one piece of the motion: under a uniform
// motion one per segment (the face's own plane, the plane of a torus parallel, a tabulated cylinder or a surface of
// revolution of the segment curve), under any other motion one composite surface integrated over the whole chain.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include "sweptvolume/charcurve/march/parameterizer.h"

#include <memory>
#include <vector>

class VekGeoFactory;
class VekNurbsSurface;
class VekTolerance;
class VekPCurve;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSegChain;
struct NoxVswpSolutionFront;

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

/// The composite envelope surface of the whole chain over the motion piece [lo, hi]: the chain's characteristic curve
/// at time t integrated forward to hi and backward to lo, the fronts turned into a NURBS surface (u along the fronts,
/// v the time). `k` widens the curve ranges of the segments (negative: the default). Null, with a trace, when the march
/// does not reach both ends; kernel errors of the integration pass on, the progenitor's limits restored.
VekSurface* NoxVswpCreateCompositeEnvelopeSurface(const NoxVswpCharSegChain& chain, const VswpAxisymBodyDef& definition,
                                                  const VekBodyMotionImpl& motion, const VekMathInterval& piece,
                                                  double t, double k, bool system_flag, VekGeoFactory& factory,
                                                  short& orientation);
/// The non-rational surface through the fronts, taken in time order: Hermite data of every valid point turned into
/// Bezier patches, of degree 5 (or 3) along the fronts and 5 (or 3) in time. Null after a null report with fewer than
/// two fronts or two points.
VekNurbsSurface* NoxVswpCreateSurfaceFromFronts(const VekTolerance& tolerance,
                                                const std::vector<const NoxVswpSolutionFront*>& fronts,
                                                VekGeoFactory& factory, bool quintic_along_fronts,
                                                bool quintic_in_time);

/// The fronts of a propagation from its first up to the last one the march reached; the rest are freed. Null when
/// the march stopped short of the interval's end or a re-march failed: such fronts are no surface.
std::unique_ptr<NoxVswpSolutionFront> NoxVswpReachedFronts(NoxVswpPropagation propagation);

}  // namespace korvex::sweptvolume
