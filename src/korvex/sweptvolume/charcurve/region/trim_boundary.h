#pragma once

// The trimming ring of one segment's envelope surface under a uniform motion: the two canonical sweep boundaries of
// the segment's ends, closed by its characteristic boundary curves at both times.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>

class VekGeoFactory;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSegChain;
struct NoxVswpTrimBoundaryCurve;

/// The sweep boundary of one end of segment i under a uniform motion, known in closed form: the straight line or arc
/// that the end point draws on the envelope surface. Gives the status 0, or 5 on failure (no record).
int NoxVswpCreateCanonicalSweepBoundary(const NoxVswpCharSegChain& chain, int i, VekSurface& surface, bool forward,
                                        bool at_start, const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                        VekGeoFactory& factory, NoxVswpTrimBoundaryCurve*& record);

/// The ring A, C1, B, C2 of segment i under a uniform motion, or null with the statuses set when a sweep boundary
/// cannot be made.
NoxVswpTrimBoundaryCurve* NoxVswpCreateTrimBoundary(const NoxVswpCharSegChain& chain, int i, VekSurface& surface,
                                                    short orientation, const VekBodyMotionImpl& motion,
                                                    const VekMathInterval& interval, int& start_status, int& end_status,
                                                    VekGeoFactory& factory);

}  // namespace korvex::sweptvolume
