#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/parameters.h>

#include <optional>
#include <vector>

/// The orthogonal feet of a point at which its distance is locally least, the nearest first; possibly none.
VEK_API std::vector<VekCurveFoot> VekCreateProjection(const VekMathPoint& point, const VekCurve& curve,
                                                      const VekCrvLimits& limits);
VEK_API std::vector<VekSurfaceFoot> VekCreateProjection(const VekMathPoint& point, const VekSurface& surface,
                                                        const VekSurLimits& limits);

/// The image of part of a curve on a surface. It has the parameter of the original, and that part as its limits.
struct VekProjectedCurve {
  VekPCurve* curve = nullptr;  ///< new and claimed
  double distance = 0;         ///< the largest from a point of the original to its image
};

struct VekCurveProjectionOptions {
  /// How far the p-curve may be from the true image. 0: a tenth of the resolution.
  double tolerance = 0;
  /// The part of the surface to project on; its own limits by default. An image that would leave it runs along its
  /// border, except across a whole period, where it runs on.
  std::optional<VekSurLimits> limits = {};
  /// Near the image of the middle of the curve: picks the branch and the period. By default the nearest point.
  std::optional<VekSurParam> seed = {};
};

/// The orthogonal projection of a curve on a surface, as one p-curve. An image that is straight in (u, v) is a p-line,
/// and a circle or an ellipse on a plane a p-conic. Throws when the image is a point or is not continuous.
VEK_API VekProjectedCurve VekCreateProjection(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                              VekSurface& surface, const VekCurveProjectionOptions& options = {});

/// The projection of a curve on a plane along a direction, whatever the limits of the plane.
VEK_API VekProjectedCurve VekCreateProjection(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                              VekPlane& plane, const VekMathVector& direction, double tolerance = 0);
