#pragma once

// Intersections within limits, ends and borders included. Whatever comes within `tolerance` in space meets: a crossing
// or a touch gives one point, a common stretch an overlap and no point. Both are listed along the first curve.

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/fwd.h>
#include <vek/math/point.h>

#include <vector>

struct VekCurveCurveIntersection {
  struct Point {
    VekCrvParam first_param = 0;
    VekCrvParam second_param = 0;
    VekMathPoint point;  ///< on the first curve
    double gap = 0;
  };
  struct Overlap {
    VekCrvLimits first_limits;
    VekCrvLimits second_limits;
    VekOrientation orientation = kVekPositive;  ///< of the second curve against the first
  };
  std::vector<Point> points;
  std::vector<Overlap> overlaps;
};

/// Two curves of any kind; p-curves need not be on one surface or in one period.
VEK_API VekCurveCurveIntersection VekCreateIntersection(const VekCurve& first, const VekCrvLimits& first_limits,
                                                        const VekCurve& second, const VekCrvLimits& second_limits,
                                                        double tolerance);

struct VekCurveSurfaceIntersection {
  struct Point {
    VekCrvParam param = 0;
    VekSurParam surface_param;
    VekMathPoint point;  ///< on the curve
    double gap = 0;
  };
  std::vector<Point> points;
  std::vector<VekCrvLimits> overlaps;  ///< where the curve lies in the surface
};

/// A curve and an unbounded plane.
VEK_API VekCurveSurfaceIntersection VekCreateIntersection(const VekCurve& curve, const VekCrvLimits& limits,
                                                          const VekMathPlane& plane, double tolerance);
VEK_API VekCurveSurfaceIntersection VekCreateIntersection(const VekCurve& curve, const VekCrvLimits& limits,
                                                          const VekSurface& surface, const VekSurLimits& surface_limits,
                                                          double tolerance);

/// One branch along which two surfaces cross. The curves are new and claimed, and share their parameter and limits.
struct VekSurfaceCrossing {
  VekCurve* curve = nullptr;  ///< a line or a conic where that is exact
  VekPCurve* on_first = nullptr;
  VekPCurve* on_second = nullptr;
};

/// The curves along which two surfaces cross. Isolated points of contact and common regions give none.
VEK_API std::vector<VekSurfaceCrossing> VekCreateIntersection(VekGeoFactory& factory, VekSurface& first,
                                                              const VekSurLimits& first_limits, VekSurface& second,
                                                              const VekSurLimits& second_limits, double tolerance);
