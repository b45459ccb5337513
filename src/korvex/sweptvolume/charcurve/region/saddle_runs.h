#pragma once

// Runs of chains that meet at saddles of the grazing function. Where the motion at the start of an interval slides
// along a face, the characteristic curve there is made of curves that cross each other: where two branches of the
// zero set of g = n . v meet, its gradient on the surface vanishes, and no characteristic point can be integrated
// through that point. Just after the start the crossing opens into one smooth curve that rounds each corner closely,
// so such a run is propagated from a curve seeded a little later on the surface of the run's two ends.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <vector>

class VekGeoFactory;
class VekGeometry;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSegChain;

/// A run through saddles starts where its curve passes within this many resolutions of each saddle: half the
/// tolerance with which the faces of a free-form motion are stitched, to each other and to the zones.
inline constexpr double kNoxVswpSaddleReach = 15;

/// Consecutive chains of a segment loop, in walk order, each meeting the next at a saddle of the grazing function.
struct NoxVswpSaddleRun {
  std::vector<const NoxVswpCharSegChain*> chains;
  /// The points where they meet.
  std::vector<VekMathPoint> saddles;
};

/// The runs of the loop that `first` holds at the interval's start, each of at least two chains; none under a motion
/// that meets no saddle there. Only saddles that the motion opens at once count: where the grazing function at that
/// point of the tool leaves zero. A loop whose every junction is such a saddle has no end to start from, and throws.
std::vector<NoxVswpSaddleRun> NoxVswpFindSaddleRuns(const NoxVswpCharSegChain& first, const VekBodyMotionImpl& motion,
                                                    const VekMathInterval& interval, double resolution);

/// The chain beyond the saddles of a run, and the time it belongs to.
struct NoxVswpSeededRun {
  /// On the surface of the run's ends moved to `start`, from the point that the run's first end has reached on its
  /// neighbour p-curve to that of its last end. The caller frees it.
  NoxVswpCharSegChain* chain = nullptr;
  double start = 0;
};

/// The characteristic curve of the run's surface at a time t0 + delta just after the interval's start, as a chain.
/// delta is taken so that the motion over [t0, t0 + delta] stays within a tenth of the resolution and the curve
/// passes within `reach` of every saddle of the run, so that its envelope meets the zone's edges there within the
/// stitching tolerance. The moved surface and the p-curves made for it go into `temporary`. Throws when the run's
/// ends lie on different surfaces or on no neighbour p-curve, or when no such curve is found.
NoxVswpSeededRun NoxVswpSeedBeyondSaddles(const NoxVswpSaddleRun& run, const VekBodyMotionImpl& motion,
                                          const VekMathInterval& interval, VekGeoFactory& factory, double reach,
                                          std::vector<const VekGeometry*>& temporary);

struct NoxVswpCharSeg;

/// Cuts the segments from `head` on at the feet of the points `inner` that fall inside a segment, so that the
/// envelope's edges at the chain's start meet the zone's edges one for one. A point whose foot is a segment's end, or
/// that has none, leaves the chain as it is.
void NoxVswpSplitAtPoints(const std::vector<VekMathPoint>& inner, NoxVswpCharSeg* head, VekGeoFactory& factory);

}  // namespace korvex::sweptvolume
