#pragma once

// Distances and intersections of composite curves. A curve keeps its search tree, so repeated queries are cheap.

#include <vek/freeform/composite/composite_curve.h>

#include <optional>
#include <vector>

/// A place on a composite curve, with its distance from what was asked about.
struct VekFrFCCvPoint {
  VekFrFCCvParam param;
  VekMathPoint point;
  double distance = 0;
};

/// The nearest point, ends and corners included.
VEK_API VekFrFCCvPoint ComputeDistanceMinPtCcv(const VekMathPoint& point, const VekFrFCompositeCurve& curve);
/// In order along the curve, every local minimum of the distance that is within the resolution of the least.
VEK_API std::vector<VekFrFCCvPoint> VekFindNearestPoints(const VekMathPoint& point, const VekFrFCompositeCurve& curve);

/// In order along the curve, the places where it meets a plane, with their distances from the plane's origin. An end
/// within the resolution of the plane meets it, and so does a gap that the plane passes through.
VEK_API std::vector<VekFrFCCvPoint> VekIntersectCcvPlane(const VekFrFCompositeCurve& curve, const VekMathPlane& plane);
/// The one of these that is nearest to the plane's origin.
VEK_API std::optional<VekFrFCCvPoint> VekFindNearestCut(const VekFrFCompositeCurve& curve, const VekMathPlane& plane);

/// A place on each of two composite curves.
struct VekFrFCCvApproach {
  VekFrFCCvParam first;
  VekFrFCCvParam second;
  double distance = 0;
};

/// Where two curves come nearest; one such pair where there are several.
VEK_API VekFrFCCvApproach VekFrFDistanceMinCcvCcv(const VekFrFCompositeCurve& first,
                                                  const VekFrFCompositeCurve& second);

/// In order along the first curve, the places where the two meet within a distance, by default the resolution. A common
/// stretch gives its two ends and the vertices on it.
VEK_API std::vector<VekFrFCCvApproach> VekFrFIntersectionCCvCCv(const VekFrFCompositeCurve& first,
                                                                const VekFrFCompositeCurve& second,
                                                                std::optional<double> tolerance = {});
