#pragma once

// Nearest points. The functions answer once; the classes prepare a curve or a surface for many points.

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <memory>
#include <vector>

/// A point of a curve or surface that is nearer to a given point than its neighbours are.
template <class Param>
struct VekFootOf {
  Param param = {};
  VekMathPoint point;
  double distance = 0;
  /// False when only the limits stop the foot: the point lies beyond them, so this is no orthogonal projection.
  bool is_orthogonal = true;
};
using VekCurveFoot = VekFootOf<VekCrvParam>;
using VekSurfaceFoot = VekFootOf<VekSurParam>;

/// Finds the feet of points on a curve within limits, ends included. Copies share their preparation.
class VEK_API VekDistanceMinPtCrv {
 public:
  explicit VekDistanceMinPtCrv(const VekCurve& curve);
  VekDistanceMinPtCrv(const VekCurve& curve, const VekCrvLimits& limits);

  VekCurveFoot Nearest(const VekMathPoint& point) const;
  /// Every local minimum of the distance, the nearest first. A stretch at one distance gives one foot, and so does
  /// the closure of a closed curve.
  std::vector<VekCurveFoot> All(const VekMathPoint& point) const;
  /// The foot reached by going downhill from `seed`. It needs no preparation, and does not cross a closure.
  VekCurveFoot Follow(const VekMathPoint& point, VekCrvParam seed) const;

 private:
  class Engine;
  std::shared_ptr<Engine> engine_;
};

/// Finds the feet of points on a surface within limits, borders included. Copies share their preparation.
class VEK_API VekDistanceMinPtSur {
 public:
  explicit VekDistanceMinPtSur(const VekSurface& surface);
  VekDistanceMinPtSur(const VekSurface& surface, const VekSurLimits& limits);

  /// At a pole, the parameter that does not matter is any within the limits.
  VekSurfaceFoot Nearest(const VekMathPoint& point) const;
  /// Every local minimum of the distance, the nearest first. A region at one distance gives one foot.
  std::vector<VekSurfaceFoot> All(const VekMathPoint& point) const;
  /// The foot reached by going downhill from `seed`. It needs no preparation. Where the limits hold a whole period it
  /// runs on past them, so that a moving point gets continuous parameters. At a pole the parameter that does not
  /// matter stays that of the seed.
  VekSurfaceFoot Follow(const VekMathPoint& point, const VekSurParam& seed) const;

 private:
  class Engine;
  std::shared_ptr<Engine> engine_;
};

/// The nearest point, within the given limits or the object's own.
VEK_API VekCurveFoot VekCreateDistanceMin(const VekMathPoint& point, const VekCurve& curve);
VEK_API VekCurveFoot VekCreateDistanceMin(const VekMathPoint& point, const VekCurve& curve, const VekCrvLimits& limits);
VEK_API VekSurfaceFoot VekCreateDistanceMin(const VekMathPoint& point, const VekSurface& surface);
VEK_API VekSurfaceFoot VekCreateDistanceMin(const VekMathPoint& point, const VekSurface& surface,
                                            const VekSurLimits& limits);

/// Where two curves come near each other.
struct VekCurveApproach {
  VekCrvParam first_param = 0;
  VekCrvParam second_param = 0;
  VekMathPoint first_point;
  VekMathPoint second_point;
  double distance = 0;
};

/// The nearest points of two curves, ends included; one such pair where they run parallel.
VEK_API VekCurveApproach VekCreateDistanceMin(const VekCurve& first, const VekCrvLimits& first_limits,
                                              const VekCurve& second, const VekCrvLimits& second_limits);
/// Every local minimum, along the first curve, of its distance to the second; the nearest first.
VEK_API std::vector<VekCurveApproach> VekFindApproaches(const VekCurve& first, const VekCrvLimits& first_limits,
                                                        const VekCurve& second, const VekCrvLimits& second_limits);
