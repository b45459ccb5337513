#pragma once

// Ready-made uses of VekCurvesImprovement. New curves are held by what is returned and are not claimed.

#include <vek/freeform/composite/composite_curve.h>

#include <vector>

/// The curve without its tiny defects: gaps of up to ten resolutions, and kinks of up to the angular resolution. It has
/// as many arcs, and moves by ten resolutions at most; lines and conics are spared where a neighbour can be bent
/// instead. When there is nothing to repair it is the very object given. An arc that is bent loses its support.
VEK_API VekFrFCompositeCurveRef CreateCCVCleaner(VekFrFCompositeCurve& curve);

struct VekCleanedCompositeCurve {
  VekFrFCompositeCurveRef curve;  ///< the very object given when nothing was done
  std::vector<VekCurve*> created;
};

/// The curve made as smooth as `max_deformation` allows: gaps that it can bridge are closed, kinks of up to the angular
/// resolution are rounded, and curvatures are matched between and inside the arcs. It has as many arcs.
VEK_API VekCleanedCompositeCurve CreateCCVCleanerV2(VekFrFCompositeCurve& curve, double max_deformation);

/// An arc that is C2 in space and within `tolerance` of the given one, with the same ends and the same derivatives
/// there; the given one when it is smooth already. With `local`, it changes only near its inner corners and jumps of
/// curvature. Throws when the tolerance is too tight, or the arc turns back on itself.
VEK_API VekFrFArc VekCreateCnToC2(const VekFrFArc& arc, double tolerance, bool local = false);
