#pragma once

// Envelope face definitions: the trimmed envelope surfaces that one chain of characteristic segments sweeps over a
// motion interval, each an envelope surface with its ring of trimming curves.

#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>

#include <vector>

#include "sweptvolume/charcurve/march/sweep_boundary_projection.h"

class VekCurve;
class VekGeoFactory;
class VekGeometry;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSeg;
struct NoxVswpCharSegChain;
struct NoxVswpCharSegPoint;
struct NoxVswpTrimBoundaryCurve;

/// One trimmed envelope surface. A propagation is a list through `next`; the result of `NoxVswpPropagateEnvFace` is a
/// list of propagations through `next_propagation`.
struct NoxVswpEnvFaceDef {
  /// The status of a sweep-boundary tracing that stopped for good.
  static constexpr int kStoppedForGood = 4;

  NoxVswpEnvFaceDef(const NoxVswpCharSegChain* chain, double start_time);
  /// Frees the ring's records and the samples; the surface belongs to the factory.
  ~NoxVswpEnvFaceDef();
  NoxVswpEnvFaceDef(const NoxVswpEnvFaceDef&) = delete;
  NoxVswpEnvFaceDef& operator=(const NoxVswpEnvFaceDef&) = delete;

  /// The times of the first sweep-boundary curve of orientation 1 at its start and end; both the start time without a
  /// ring. A ring without such a curve raises the null report and throws.
  VekMathInterval GetTimeRange() const;

  /// A chain on the progenitor surface moved to the time that this definition's sweep boundaries reached, seeded
  /// with the characteristic curve there between the two boundary ends. With `recentre` the surface of revolution is
  /// turned so that the used u range lies away from its seam. The new surface and the p-curves made for it go into
  /// `temporary`; the caller frees the chain.
  NoxVswpCharSegChain* CreateRepropagationChain(const VekBodyMotionImpl& motion, VekGeoFactory& factory,
                                                double tolerance, bool recentre,
                                                std::vector<const VekGeometry*>& temporary) const;
  /// The boundary end on the moved surface at the time reached by `boundary` (at `fallback_time` without one),
  /// interpolated in the samples and shifted by `recentring`. The caller owns the record.
  NoxVswpCharSegPoint* CreateBoundaryEndPoint(VekSurface& moved, bool at_start,
                                              const NoxVswpTrimBoundaryCurve* boundary, double fallback_time,
                                              const VekSurParamMap& recentring, double tolerance,
                                              std::vector<const VekGeometry*>& temporary) const;

  double start_time = 0;
  const NoxVswpCharSegChain* chain = nullptr;
  short orientation = 1;
  VekSurface* surface = nullptr;
  /// One surface over the whole chain (non-uniform motion) or one per segment.
  bool composite = true;
  /// What the tracing of the sweep boundaries of the chain's start and end points recorded.
  NoxVswpBndrySamples start_samples;
  NoxVswpBndrySamples end_samples;
  int start_status = 6;
  int end_status = 6;
  NoxVswpTrimBoundaryCurve* ring = nullptr;
  NoxVswpEnvFaceDef* next = nullptr;
  NoxVswpEnvFaceDef* next_propagation = nullptr;
};

/// A progenitor surface moved by a rigid placement, and the map from the parameters of the old surface to its own (a
/// shift of u after recentring, the identity otherwise).
struct NoxVswpMovedProgenitor {
  VekSurface* surface = nullptr;
  VekSurParamMap recentring;
};

/// `surface` moved by `relative`, a new surface of the factory limited to `total` widened by 80 % on each side (a
/// period about its middle in a periodic direction that it would overfill). With `recentre` a surface of revolution
/// is turned about its axis so that the middle of `used`'s u range lies at R pi, away from its seam. Planes and
/// surfaces of revolution only; another kind throws.
NoxVswpMovedProgenitor NoxVswpMoveProgenitorSurface(const VekSurface& surface, VekSurLimits total,
                                                    const VekSurLimits& used, const VekMathTransformation& relative,
                                                    VekGeoFactory& factory, bool recentre);

/// The characteristic curve of `surface` under the velocity field L + W x P through the two boundary ends, as a chain
/// of segments from `p1` to `p2`, which it takes. `orientation` is the chain's. The p-curves go into `temporary`.
NoxVswpCharSeg* NoxVswpCreateSeededCharCurve(VekSurface& surface, short orientation, const VekMathVector& linear,
                                             const VekMathVector& angular, NoxVswpCharSegPoint* p1,
                                             NoxVswpCharSegPoint* p2, VekGeoFactory& factory, double tolerance,
                                             std::vector<const VekGeometry*>& temporary);

/// The squared distance from `point` to its nearest foot on `curve`, whose parameter goes into `parameter`; -1
/// without a foot.
double NoxVswpProjectPointOnCharSeg(const VekCurve& curve, const VekMathPoint& point, double& parameter,
                                    VekGeoFactory& factory);

/// Frees every definition of every propagation of a result; null does nothing.
void NoxVswpDeleteEnvFaceDefs(NoxVswpEnvFaceDef* first);

/// The trimmed envelope surfaces that `chain` sweeps over `interval`, or null. `complete` is cleared when a failure
/// was kept back under "VSWP_KEEP_INCOMPLETE" (2 or more); without it a failure throws.
NoxVswpEnvFaceDef* NoxVswpPropagateEnvFace(const NoxVswpCharSegChain& chain, const VswpAxisymBodyDef& definition,
                                           const VekBodyMotionImpl& motion, const VekMathInterval& interval,
                                           VekGeoFactory& factory, double tolerance, bool& complete);

}  // namespace korvex::sweptvolume
