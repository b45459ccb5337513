#pragma once

// A characteristic curve traced by following the zero set of the grazing function on the surface itself, for
// curves whose bends are far tighter than the contour tracer behind the seeded curves resolves.

#include <vek/math/vector.h>

#include <vector>

class VekGeoFactory;
class VekGeometry;
class VekSurface;

namespace korvex::sweptvolume {

struct NoxVswpCharSeg;
struct NoxVswpCharSegPoint;

/// The characteristic curve of `surface` under the velocity field L + W x P from `p1` to `p2`, which it takes,
/// traced along n . (L + W x P) = 0 with steps that keep the turn of its tangent small and the cubic between two
/// steps on the curve, so that it follows the tight roundings of crossings that have just opened as closely as its
/// straight parts. It is carried on past each end towards the surface's limits, by at most `run_on` in length and
/// never further than from one end to the other, so that an envelope can reach as far beyond them as it needs: the
/// fronts integrated from it are as wide as it is. One segment, running with its curve, on a Hermite p-curve that
/// goes into `temporary`. `scale` is the size of the tool about the origin. Throws when no curve joins the ends
/// within the limits, or when it would run from `p2` to `p1` under `orientation`, the chain's.
NoxVswpCharSeg* NoxVswpTraceSeededCharCurve(VekSurface& surface, short orientation, const VekMathVector& linear,
                                            const VekMathVector& angular, NoxVswpCharSegPoint* p1,
                                            NoxVswpCharSegPoint* p2, VekGeoFactory& factory, double scale,
                                            double run_on, std::vector<const VekGeometry*>& temporary);

}  // namespace korvex::sweptvolume
