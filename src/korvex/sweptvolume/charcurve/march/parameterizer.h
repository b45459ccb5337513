#pragma once

// The envelope surface of one tool face as the family of its characteristic curves: the seed curve is sampled into
// the leaves of an initial front, which is refined until it represents the curve along s; the chain is marched through
// the time interval and then refined again where the char error of a later front is too large, re-marching only the
// new leaves.

#include <memory>

#include "sweptvolume/charcurve/base/solution_front.h"
#include "sweptvolume/charcurve/march/ode_marcher.h"
#include "sweptvolume/charcurve/march/seed_chain.h"

namespace korvex::sweptvolume {

/// What a propagation produced. A chain whose first march stopped early holds solutions only up to `last_reached`;
/// a re-march that stopped early leaves the chain inconsistent (new leaves unintegrated in later fronts).
struct NoxVswpPropagation {
  std::unique_ptr<NoxVswpSolutionFront> first;
  NoxVswpSolutionFront* last_reached = nullptr;  ///< of the first march
  bool reached_end = false;                      ///< the first march reached the end of the interval
  bool remarch_failed = false;                   ///< a re-march after refinement stopped before the end
};

class NoxVswpParameterizer : public NoxVswpOdeMarcher {
 public:
  using NoxVswpOdeMarcher::NoxVswpOdeMarcher;

  /// The chain of fronts over the interval, from its start (forward) or its end; `first` is null when the initial
  /// front could not be built. Kernel errors raised by the march pass to the caller.
  NoxVswpPropagation Propagate(const NoxVswpCharSegmentChain& chain, bool forward);
  /// The initial front: sampled, with midpoints, and refined until its char errors are below the target; null after a
  /// null report on failure.
  std::unique_ptr<NoxVswpSolutionFront> BuildInitialFront(const NoxVswpCharSegmentChain& chain, bool forward);
  /// Midpoints between `leaf` and its neighbouring leaves in `front`.
  bool InsertMidpoints(const NoxVswpCharSegmentChain& chain, NoxVswpSolutionFront& front, NoxVswpSolutionPt* leaf);
  /// A fresh value record at s on the seed curve, relaxed onto the true characteristic curve at the interval's start
  /// (or its end with `end_time`). False when a relaxation failed: the record is then not to be used.
  bool InitLeafOnSeedCurve(const NoxVswpCharSegmentChain& chain, double s, bool end_time,
                           NoxVswpSolutionPtData& record);
  /// R, at its own s, from the Hermite curve along the front between A and B, relaxed onto the true curve.
  bool InitLeafBetween(const NoxVswpCharSegmentChain& chain, const NoxVswpSolutionPtData& a,
                       const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r);

 private:
  void TraceAchievedTolerance(NoxVswpSolutionFront& first, bool ok);
};

/// Frees every front after `front`.
void NoxVswpDropFrontsAfter(NoxVswpSolutionFront& front);

}  // namespace korvex::sweptvolume
