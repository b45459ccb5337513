#pragma once

// The envelope engine's geometry and topology steps: approximation of its functions, skins, wires and assemblies,
// intersection, relimitation and splitting of skins, classification of parameter intervals, and checks.

#include <vek/base/status.h>
#include <vek/geometry/parameters.h>
#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/topology/operator/top_data.h>

#include <optional>
#include <span>
#include <vector>

class VekBody;
class VekCurve;
class VekFace;
class VekGeoFactory;
class VekPCurve;
class VekSurface;
class VekNurbsCurve;
class VekNurbsSurface;

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;
class VekVswpMarchingSurfaceEvaluator;
class VekVswpPointFunctionX;
class VekVswpPointFunctionXY;

/// An interval list of the engine: increasing, disjoint intervals.
using VekVswpIntervals = std::vector<VekMathInterval>;

class VekVswpUtilities {
 public:
  // Approximation, on the functions' own parameters. The results are claimed in the factory; `deviation` receives the
  // largest distance in space met at the samples.

  /// Rethrows the approximation's error after a trace.
  static VekCurve* CreateApproxCurve(VekGeoFactory& factory, const VekVswpPointFunctionX& function,
                                     const VekMathInterval& interval, double tolerance, double* deviation = nullptr);
  /// Along x (selector 0, y fixed) or along y (selector 1, x fixed); null when the approximation fails.
  static VekCurve* CreateApproxIsoparCurve(VekGeoFactory& factory, const VekVswpPointFunctionXY& function, int selector,
                                           double fixed_value, double tolerance, const VekMathInterval& interval,
                                           double* deviation = nullptr);
  /// The p-curve (u(s), v(s)); rethrows the approximation's error after a trace.
  static VekPCurve* CreateApproxPCurve(VekGeoFactory& factory, const VekMathFunctionX& u, const VekMathFunctionX& v,
                                       VekSurface& surface, const VekMathInterval& interval, double tolerance,
                                       double& deviation);
  /// The p-curve of the evaluator's curve at the fixed value (or at the alternative one when reversed and the
  /// evaluator fixes t): with t fixed (u, v) = (fixed value, component), else (component 1, component 0), the latter
  /// reversed when asked. Null without a curve.
  static VekPCurve* CreateApproxPCurveOnMarchingCurve(VekGeoFactory& factory,
                                                      VekVswpMarchingSurfaceEvaluator& evaluator, double fixed_value,
                                                      const std::optional<VekMathPoint2D>& start, bool reverse,
                                                      VekSurface& surface, double tolerance, double& deviation,
                                                      int component,
                                                      const std::optional<double>& alternative_value = std::nullopt);
  /// The surface (fx, fy, fz) over the two intervals, x along u and y along v; null when the approximation fails.
  static VekSurface* CreateSurface(VekGeoFactory& factory, const VekMathFunctionXY& fx, const VekMathFunctionXY& fy,
                                   const VekMathFunctionXY& fz, const VekMathInterval& x_interval,
                                   const VekMathInterval& y_interval, double tolerance, double* deviation = nullptr);

  // Topology. Bodies are claimed in the factory.

  /// The face on the surface bounded by the p-curves, or by the surface's limits when there are none. Rethrows.
  static VekBody* CreateSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
                             std::span<VekPCurve* const> pcurves = {}, std::span<const VekCrvLimits> limits = {},
                             std::span<const short> orientations = {});
  /// The planar face P0 P1 P3 P2; null when P3 is off the plane of the others by the resolution or more.
  static VekBody* CreatePlanarQuadSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPoint& p0,
                                       const VekMathPoint& p1, const VekMathPoint& p2, const VekMathPoint& p3);
  /// A wire of one edge on the whole curve; null on failure.
  static VekBody* CreateWireFromCurve(VekGeoFactory& factory, const VekTopData& top_data, VekCurve& curve,
                                      short orientation);
  /// The bodies sewn at the tolerance; null for none or on failure.
  static VekBody* AssembleBodies(VekGeoFactory& factory, const VekTopData& top_data, std::span<VekBody* const> bodies,
                                 double tolerance);
  static void RemoveBody(VekBody* body, VekGeoFactory* factory);
  /// Removes every body of the list and empties it.
  static void RemoveBodies(std::vector<VekBody*>& bodies, VekGeoFactory* factory);

  // Parameter intervals.

  /// Splits [a, b] by the roots of f into the pieces where f is below the threshold and those where it is not,
  /// appending to the lists. Fails for an interval shorter than the threshold, classifying nothing.
  static VekStatus FindZones(const VekMathFunctionX& f, double threshold, const VekMathInterval& interval,
                             VekVswpIntervals& below, VekVswpIntervals& above);
  /// Puts the interval in the list of its class by the value of f at its middle, joining it to the list's last one
  /// when they meet within the threshold.
  static void ClassifyZone(const VekMathFunctionX& f, double threshold, const VekMathInterval& interval,
                           VekVswpIntervals& below, VekVswpIntervals& above);
  /// The orientations that chain the p-curves end to start in their parameter planes.
  static std::vector<short> ComputeChainOrientations(std::span<const VekPCurve* const> pcurves);
  /// The distance of an angle from 0 on the circle, in [0, pi].
  static double PeriodicAngleDistance(double angle);

  // Checks.

  /// Whether some face of the body folds over itself.
  static bool CheckTwist(const VekBody& solid);
  /// Whether the face's surface folds over itself at a point of the face; a warning is traced whenever its surface
  /// folds within the face's box.
  static bool CheckFaceTwist(const VekFace& face);
};

}  // namespace korvex::sweptvolume
