#pragma once

// The trimming ring of an envelope face: two sweep-boundary curves traced over time from the ends of a chain, closed
// at the interval's start and end times by characteristic boundary curves on the envelope surface.

#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>

class VekGeoFactory;
class VekPCurve;
class VekSurface;
class VekTolerance;

namespace korvex::sweptvolume {

struct NoxVswpCharSegChain;

/// One element of the trimming ring; the ring is circular through `next`.
struct NoxVswpTrimBoundaryCurve {
  enum Kind : unsigned char { kSweepBoundary = 0, kCharBoundary = 1 };
  enum Type : int { kFromChainStart = 0, kFromChainEnd = 1, kAtStartTime = 2, kAtEndTime = 3, kGapFiller = 4 };

  /// The curve parameter at the record's curve start when `flag` equals (orientation is 1), else at its end; for a
  /// sweep-boundary curve of a non-uniform motion, a time. Without a curve: the null report and 0.
  double GetEndParameter(bool flag) const;
  /// The envelope-surface parameter of the p-curve at that end; without a curve the null report and (0, 0).
  VekSurParam GetEndSurfaceParam(bool flag) const;

  unsigned char kind = kCharBoundary;
  short orientation = 1;
  VekCrvLimits limits;
  /// A p-curve on the envelope surface; the factory owns it.
  VekPCurve* curve = nullptr;
  int type = kAtStartTime;
  NoxVswpTrimBoundaryCurve* next = nullptr;
};

/// Frees every record of the ring that `first` is on; null does nothing.
void NoxVswpDeleteTrimBoundaryRing(NoxVswpTrimBoundaryCurve* first);

/// The characteristic boundary piece of segment i on the envelope surface: at the start time (type 2, orientation
/// o), or carried to the end time (type 3, orientation -o). `a` and `b` are the surface parameters of its ends on a
/// non-planar surface. What cannot be made raises the null report and throws.
NoxVswpTrimBoundaryCurve* NoxVswpCreateCharBoundaryCurve(const NoxVswpCharSegChain& chain, int i, VekSurface& surface,
                                                         short orientation, bool at_start, const VekSurParam& a,
                                                         const VekSurParam& b, const VekBodyMotionImpl& motion,
                                                         const VekMathInterval& interval, VekGeoFactory& factory,
                                                         double determinant_tolerance);
/// Inserts the characteristic boundary pieces of both times into the ring of the two sweep-boundary curves `a`
/// (traced from the chain's start) and its successor (from its end); gives `a` back.
NoxVswpTrimBoundaryCurve* NoxVswpCreateCompositeCharBoundary(const NoxVswpCharSegChain& chain, VekSurface& surface,
                                                             short orientation, NoxVswpTrimBoundaryCurve& a,
                                                             const VekBodyMotionImpl& motion,
                                                             const VekMathInterval& interval, VekGeoFactory& factory,
                                                             double determinant_tolerance);
/// Moves the chosen end of a sweep-boundary curve to the given v of the envelope surface.
void NoxVswpTrimSweepBoundaryEnd(NoxVswpTrimBoundaryCurve& record, double target_v, bool flag, double tolerance);
/// The parameter on the low (or high) v limit of a non-planar surface where its u-tangent is square to the vector to
/// `q`, from u = `start_u`.
VekSurParam NoxVswpRelaxCharBoundaryPoint(const VekSurface& surface, bool low, const VekMathPoint& q, double start_u,
                                          const VekTolerance& tolerance);
/// The surface parameter of the projection of `q` nearest to it; none raises the null report and throws.
VekSurParam NoxVswpProjectPointOnSurface(const VekSurface& surface, const VekMathPoint& q, VekGeoFactory& factory);

}  // namespace korvex::sweptvolume
