#pragma once

// Curves, p-curves and surfaces made to fit points or functions. Every result is a claimed polynomial NURBS.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/operators/spline_fitting.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

/// The geometry of a spline of three coordinates (two for a p-curve), on the same parameters.
VEK_API VekNurbsCurve* VekCreateNurbsCurve(VekGeoFactory& factory, const VekSpline& spline);
VEK_API VekPNurbs* VekCreatePNurbs(VekGeoFactory& factory, VekSurface& surface, const VekSpline& spline);
VEK_API VekNurbsSurface* VekCreateNurbsSurface(VekGeoFactory& factory, const VekSplineSurface& spline);

/// How a curve passes through points; see VekSplineInterpolation.
template <class Vector>
struct VekInterpolationOf {
  std::vector<double> parameters = {};         ///< empty: chord lengths in space, from 0
  std::vector<Vector> start_derivatives = {};  ///< none, the first, or the first and the second
  std::vector<Vector> end_derivatives = {};
  /// The first point is not repeated; there is one more parameter than points. With no derivatives given the result is
  /// a periodic curve, of period the span of the parameters, with a simple knot at each one and as many poles as
  /// points; its degree drops below the one asked for when there are fewer points than the degree and one. With
  /// derivatives given at the closure (at either end, the start's first), it is a periodic curve of that period too,
  /// which has them there on both sides.
  bool periodic = false;
  int degree = 3;
};
using VekCurveInterpolation = VekInterpolationOf<VekMathVector>;
using VekPCurveInterpolation = VekInterpolationOf<VekSurParam>;

VEK_API VekNurbsCurve* VekInterpolateCurve(VekGeoFactory& factory, std::span<const VekMathPoint> points,
                                           const VekCurveInterpolation& options = {});
VEK_API VekPNurbs* VekInterpolatePCurve(VekGeoFactory& factory, VekSurface& surface,
                                        std::span<const VekSurParam> points,
                                        const VekPCurveInterpolation& options = {});

/// A point of a Hermite curve. The curve is quintic when every node has a second derivative, and cubic when none has.
template <class Point, class Vector>
struct VekHermiteNodeOf {
  VekCrvParam param = 0;
  Point point;
  Vector first;
  std::optional<Vector> second = {};
};
using VekHermiteNode = VekHermiteNodeOf<VekMathPoint, VekMathVector>;
using VekPHermiteNode = VekHermiteNodeOf<VekSurParam, VekSurParam>;

VEK_API VekNurbsCurve* VekCreateHermiteCurve(VekGeoFactory& factory, std::span<const VekHermiteNode> nodes);
VEK_API VekPNurbs* VekCreateHermitePCurve(VekGeoFactory& factory, VekSurface& surface,
                                          std::span<const VekPHermiteNode> nodes);

template <class Geometry>
struct VekFitted {
  Geometry* geometry = nullptr;
  double deviation = 0;  ///< the largest distance in space met at the samples
};

/// A curve within the tolerance of `function` on the same parameter, exact at the limits and at the breaks. See
/// VekApproximateSpline.
VEK_API VekFitted<VekNurbsCurve> VekApproximateCurve(VekGeoFactory& factory,
                                                     const std::function<VekMathPoint(double)>& function,
                                                     const VekCrvLimits& limits,
                                                     const VekSplineApproximation& options = {});
/// The same on a surface; the tolerance is a distance in space. `function` must not jump by a period.
VEK_API VekFitted<VekPNurbs> VekApproximatePCurve(VekGeoFactory& factory, VekSurface& surface,
                                                  const std::function<VekSurParam(double)>& function,
                                                  const VekCrvLimits& limits,
                                                  const VekSplineApproximation& options = {});

/// The surface through a grid: point (i, j), i along u, is points[i * v_count + j]. Without parameters, a direction
/// gets mean chord lengths.
struct VekSurfaceGrid {
  std::vector<VekMathPoint> points;
  int v_count = 0;
  std::vector<double> u_parameters = {};
  std::vector<double> v_parameters = {};
  int u_degree = 3;
  int v_degree = 3;
};
VEK_API VekNurbsSurface* VekInterpolateSurface(VekGeoFactory& factory, const VekSurfaceGrid& grid);

/// A surface within `tolerance` of `function`, on the same parameters.
VEK_API VekFitted<VekNurbsSurface> VekApproximateSurface(
    VekGeoFactory& factory, const std::function<VekMathPoint(const VekSurParam&)>& function,
    const VekSplineDirection& u, const VekSplineDirection& v, double tolerance);

/// Part of any curve as a polynomial spline on the same parameter, with the same derivatives at its ends. It is exact
/// for lines and polynomial NURBS, and keeps the points where the curve is not C2.
VEK_API VekFittedSpline VekSplineOfCurve(const VekCurve& curve, const VekCrvLimits& limits, double tolerance);
/// The same for the (u, v) of a p-curve; the tolerance is a distance in space.
VEK_API VekFittedSpline VekSplineOfPCurve(const VekPCurve& curve, const VekCrvLimits& limits, double tolerance);

/// Part of any curve, or of any surface, as a new polynomial NURBS on the same parameters.
VEK_API VekFitted<VekNurbsCurve> VekCreateCrvFittingToNurbsCrv(VekGeoFactory& factory, const VekCurve& curve,
                                                               const VekCrvLimits& limits, double tolerance);
VEK_API VekFitted<VekNurbsSurface> VekCreateSurFittingToNurbsSur(VekGeoFactory& factory, const VekSurface& surface,
                                                                 const VekSurLimits& limits, double tolerance);
