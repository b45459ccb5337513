#pragma once

// A sweep boundary under a motion that is neither a uniform translation nor a uniform rotation: the segment's end point
// is carried through the time interval by the boundary equation, and its samples (time, curve parameter, progenitor
// parameters, X, X_t, X_tt) are located on the envelope surface, where a p-curve interpolates them with their first
// and second time derivatives. On the envelope surface v is time and u runs along the characteristic curve.

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include <array>
#include <vector>

class VekBodyMotionImpl;
class VekGeoFactory;
class VekPCurve;
class VekSurface;
struct VswpAxisymBodyDef;

namespace korvex::sweptvolume {

/// What a sweep boundary's construction reports.
enum class NoxVswpSweepBndryStatus {
  kDone = 0,             ///< a curve may still be missing
  kOutsideEnvelope = 2,  ///< the boundary leaves the envelope surface in u or v
  kSurfaceTooShort = 3,  ///< the surface does not cover even the first time span of the motion
  kSingularProjection = 4,
  kFailure = 5,  ///< missing input, integration or p-curve creation
};

/// One integrated state of the boundary point.
struct NoxVswpBndrySample {
  double t = 0;
  double w = 0;
  VekSurParam uv;  ///< on the progenitor surface
  VekMathPoint x;
  VekMathVector x_t;
  VekMathVector x_tt;
};

/// The samples of one sweep boundary; kept by the caller across rebuilds of the envelope surface so that the boundary
/// is integrated once.
using NoxVswpBndrySamples = std::vector<NoxVswpBndrySample>;

/// What is known of the segment end whose boundary is projected.
struct NoxVswpBndryEnd {
  /// Widened to its full extent while the end is integrated, and restored.
  VekSurface* progenitor = nullptr;
  const VekPCurve* bounding_curve = nullptr;  ///< on the progenitor surface
  double w = 0;                               ///< the end's parameter on it
  VekMathInterval range;                      ///< of the bounding curve
  double u = 0;                               ///< the end's u on the envelope surface's first row
  VekMathPoint point;
  VekSurParam uv;  ///< on the progenitor surface
};

/// The p-curve of a sweep boundary on the envelope surface, owned by the caller once made.
struct NoxVswpSweepBndryResult {
  NoxVswpSweepBndryStatus status = NoxVswpSweepBndryStatus::kDone;
  VekPCurve* curve = nullptr;
  VekCrvLimits limits;
};

/// The sweep boundary of `end` over `interval` on `envelope`. Integrates into `samples` only when it is empty. With
/// status 2 or 4 a curve shortened to the last break before the failure may still come back: a break of the motion,
/// or one of `front_breaks`, the further times at which the envelope surface's fronts were placed.
NoxVswpSweepBndryResult ProjectSweepBndry(const NoxVswpBndryEnd& end, VekSurface& envelope, bool formulation,
                                          const VswpAxisymBodyDef& tool, const VekBodyMotionImpl& motion,
                                          const VekMathInterval& interval, NoxVswpBndrySamples& samples,
                                          VekGeoFactory& factory, const std::vector<double>& front_breaks = {});

/// The u that the envelope surface gives at time t to the characteristic point through the sample X (with tangent X_t
/// and progenitor parameters `uv`): that point is carried back to the surface's last v knot before t, where the
/// surface's iso-v curve gives its u. The guess comes back unchanged where this fails.
VekSurParam GuessSweepBndryParam(const VekSurface& progenitor, const VekMathTransformation& placement,
                                 const VswpAxisymBodyDef& tool, const VekBodyMotionImpl& motion,
                                 const VekMathInterval& interval, VekSurface& envelope, bool formulation,
                                 const VekMathPoint& x, const VekMathVector& x_t, const VekSurParam& uv,
                                 VekSurParam guess, VekGeoFactory& factory);

/// Newton in u at fixed v for the foot of X on the envelope surface's iso-v line; `failed` is set when it did not get
/// within reach.
VekSurParam RelaxSweepBndryPoint(const VekSurface& envelope, const VekMathPoint& x, VekSurParam start, bool& failed,
                                 const VekTolerance& tolerance);

/// The parameter of the point of `curve` nearest to `point`; false when none is within the factory's resolution.
bool FindPreviousBndryEnd(const VekCurve& curve, const VekMathPoint& point, double& parameter, VekGeoFactory& factory);

}  // namespace korvex::sweptvolume
