#pragma once

#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <vector>

namespace vek::freeform {

/// How a Hermite arc leaves one of its ends, in the parameter that runs from that end inwards over [0, 1]. Continuity
/// 0 fixes the point only, 1 also the velocity, 2 also the acceleration.
struct HermiteEnd {
  VekMathPoint point = {};
  VekMathVector velocity = {};
  VekMathVector acceleration = {};
  int continuity = 0;
};

/// The key of the error that refuses a tension which keeps the poles after a section's first within the resolution of
/// its guide: the contact asked for would hold on the guide only.
inline constexpr const char* kTensionWithinResolutionKey = "GeoOpInBlendTensionWithinResolution";

/// The key of the error that refuses a tension or curvature tension which is not a finite number, or which sends the
/// sections further from their guide than the blend can be fitted: see `BlendEnd`.
inline constexpr const char* kTensionBeyondReachKey = "GeoOpInBlendTensionBeyondReach";

/// The Bezier poles of a curve of `degree` that this end decides, from the end inwards: continuity + 1 of them.
std::vector<VekMathPoint> GetHermitePoles(const HermiteEnd& end, int degree);

/// The poles of the Bezier arc of the lowest degree, 1 + both continuities, from the first end to the second.
std::vector<VekMathPoint> GetHermiteArc(const HermiteEnd& first, const HermiteEnd& second);

/// The acceleration of a curve that leaves with `velocity` and has the curvature vector `curvature` there, plus
/// `along` times the unit velocity, which bends nothing and only changes the speed.
VekMathVector GetAccelerationFor(const VekMathVector& velocity, const VekMathVector& curvature, double along);

}  // namespace vek::freeform
