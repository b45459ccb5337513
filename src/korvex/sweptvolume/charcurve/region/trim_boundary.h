#pragma once

// The trimming ring of one segment's envelope surface under a uniform motion: the two canonical sweep boundaries of
// the segment's ends, closed by its characteristic boundary curves at both times.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>

#include "sweptvolume/charcurve/march/sweep_boundary_projection.h"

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

/// The sweep boundary of one end of segment i on the envelope surface (v the time): the iso-u line of an end on no
/// bounding curve, the canonical curve of a uniform motion, or the integrated boundary projected onto the surface.
/// Gives the status (5 on failure) and the record, null unless a curve was made; `samples` keeps the integration.
int NoxVswpCreateSweepBoundaryCurve(const NoxVswpCharSegChain& chain, int i, VekSurface& surface, bool forward,
                                    bool formulation, bool at_start, const VswpAxisymBodyDef& definition,
                                    const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                    NoxVswpBndrySamples& samples, VekGeoFactory& factory,
                                    NoxVswpTrimBoundaryCurve*& record);

/// The ring of the whole chain on its composite surface: the sweep boundaries of the first segment's start and the
/// last segment's end, closed by the composite characteristic boundaries. Null when a boundary is missing: with a
/// status 5 after a null report, otherwise the surface is to be made again.
NoxVswpTrimBoundaryCurve* NoxVswpCreateCompositeTrimBoundary(
    const NoxVswpCharSegChain& chain, VekSurface& surface, short orientation, bool formulation,
    const VswpAxisymBodyDef& definition, const VekBodyMotionImpl& motion, const VekMathInterval& interval,
    NoxVswpBndrySamples& start_samples, int& start_status, NoxVswpBndrySamples& end_samples, int& end_status,
    VekGeoFactory& factory);

}  // namespace korvex::sweptvolume
