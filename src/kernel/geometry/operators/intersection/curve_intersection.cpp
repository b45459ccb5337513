/*
 * Intersects a curve with another curve, a plane or a bounded surface. Each function describes the
 * second operand as an obstacle, giving its nearest point and a feature size, and leaves the
 * search along the first curve to FindContacts. The parameters found are then projected onto the
 * second operand to complete the result. Points and overlaps therefore follow the order of the
 * first curve.
 */
#include <vek/geometry/operators/intersection.h>

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/plane.h>

#include "geometry/operators/intersection/contacts.h"
#include "geometry/operators/sampling.h"

using namespace vek::geometry;

namespace {

/// The mean distance between samples; unbounded when one step covers all, as on a line.
template <class Eval>
double MeanStep(const std::vector<double>& params, const Eval& eval) {
  // Two samples or fewer mean a single step at most, and the infinite result stops the scan from
  // splitting on account of size. Otherwise the chords are averaged: five samples whose chords add
  // up to 8 give 2.
  if (params.size() <= 2) return VekMathInfinite;
  double length = 0;
  for (size_t i = 1; i < params.size(); ++i) length += eval(params[i - 1]).DistanceTo(eval(params[i]));
  return length / (params.size() - 1);
}

// Samples only the two middle lines of the surface and takes the smaller step, so the direction
// with the finer features sets the scale.
double FeatureSize(const VekSurface& surface, const VekSurLimits& limits) {
  const VekSurParam middle = limits.Middle();
  const auto along_u = [&](double u) { return surface.EvalPoint({u, middle.v}); };
  const auto along_v = [&](double v) { return surface.EvalPoint({middle.u, v}); };
  return std::min(MeanStep(SampleSurface(surface, limits, VekSurDirection::kU), along_u),
                  MeanStep(SampleSurface(surface, limits, VekSurDirection::kV), along_v));
}

/// An overlap that passes the closure of the second curve is two ranges of that curve.
std::vector<VekCrvLimits> CutAtClosure(const VekCurve& first, const VekCrvLimits& range, const VekCurve& second,
                                       const VekCrvLimits& second_limits, double tolerance) {
  const VekMathPoint closure = second.EvalPoint(second_limits.low);
  const auto is_at = [&](const VekCurve& curve, double t) {
    return curve.EvalPoint(t).DistanceTo(closure) <= 2 * tolerance;
  };
  // Nothing is cut if the second curve is open, or if the overlap already begins or ends at the
  // closure, where a cut would leave an empty piece.
  if (!is_at(second, second_limits.high) || is_at(first, range.low) || is_at(first, range.high)) return {range};
  const double cut = VekCreateDistanceMin(closure, first, range).param;
  // The nearest point of the range may still be far from the closure, in which case the overlap
  // does not pass it.
  if (!is_at(first, cut)) return {range};
  return {{range.low, cut}, {cut, range.high}};
}

VekCurveCurveIntersection::Overlap OverlapOn(const VekCurve& first, const VekCrvLimits& range,
                                             const VekDistanceMinPtCrv& on_second) {
  // Each end is approached from inside, which tells the two ends of a closed curve apart.
  const auto foot = [&](double fraction, double inside) {
    // At the closure one point has two parameters, and a plain projection could return either. If
    // the overlap covers a closed curve on [0, 1], the seeds near 0.01 and 0.99 lead to 0 and 1
    // instead of the same value twice.
    const double seed = on_second.Nearest(first.EvalPoint(range.At(inside))).param;
    return on_second.Follow(first.EvalPoint(range.At(fraction)), seed).param;
  };
  const double start = foot(0, 0.01), end = foot(1, 0.99);
  // The second curve runs the same way exactly when its parameter grows from the start of the
  // overlap to its end.
  return {range, VekCrvLimits::Between(start, end), start < end ? kVekPositive : kVekNegative};
}

}  // namespace

VekCurveCurveIntersection VekCreateIntersection(const VekCurve& first, const VekCrvLimits& first_limits,
                                                const VekCurve& second, const VekCrvLimits& second_limits,
                                                double tolerance) {
  const VekDistanceMinPtCrv on_second(second, second_limits);
  // The obstacle refers to the projector by reference, so the projector must live until
  // FindContacts returns.
  const Obstacle obstacle{
      [&](const VekMathPoint& point) { return on_second.Nearest(point).point; },
      MeanStep(VekSampleCurve(second, second_limits), [&](double t) { return second.EvalPoint(t); })};
  const Contacts contacts = FindContacts(first, first_limits, obstacle, tolerance);

  VekCurveCurveIntersection result;
  for (double param : contacts.points) {
    const VekMathPoint point = first.EvalPoint(param);
    const VekCurveFoot foot = on_second.Nearest(point);
    // The point reported lies on the first curve; the distance is the gap left to the second, not
    // zero in general.
    result.points.push_back({param, foot.param, point, foot.distance});
  }
  for (const VekCrvLimits& overlap : contacts.overlaps) {
    for (const VekCrvLimits& range : CutAtClosure(first, overlap, second, second_limits, tolerance)) {
      result.overlaps.push_back(OverlapOn(first, range, on_second));
    }
  }
  return result;
}

VekCurveSurfaceIntersection VekCreateIntersection(const VekCurve& curve, const VekCrvLimits& limits,
                                                  const VekMathPlane& plane, double tolerance) {
  // A plane has no bends, so its feature size is infinite and only the curve's own shape makes the
  // scan split.
  const Obstacle obstacle{[&](const VekMathPoint& point) { return plane.Project(point); }, VekMathInfinite};
  Contacts contacts = FindContacts(curve, limits, obstacle, tolerance);
  // Only the overlaps are moved out; the points of the same object are still read below.
  VekCurveSurfaceIntersection result{{}, std::move(contacts.overlaps)};
  for (double param : contacts.points) {
    const VekMathPoint point = curve.EvalPoint(param);
    const VekMathPoint2D flat = plane.GetCoordinates(point);
    // The plane has no surface parameters of its own, so its flat coordinates take their place.
    result.points.push_back({param, {flat.x, flat.y}, point, plane.DistanceTo(point)});
  }
  return result;
}

VekCurveSurfaceIntersection VekCreateIntersection(const VekCurve& curve, const VekCrvLimits& limits,
                                                  const VekSurface& surface, const VekSurLimits& surface_limits,
                                                  double tolerance) {
  const VekDistanceMinPtSur projector(surface, surface_limits);
  const Obstacle obstacle{[&](const VekMathPoint& point) { return projector.Nearest(point).point; },
                          FeatureSize(surface, surface_limits)};
  Contacts contacts = FindContacts(curve, limits, obstacle, tolerance);
  // An overlap is reported only as a range of the curve, with no trace on the surface.
  VekCurveSurfaceIntersection result{{}, std::move(contacts.overlaps)};
  for (double param : contacts.points) {
    const VekMathPoint point = curve.EvalPoint(param);
    const VekSurfaceFoot foot = projector.Nearest(point);
    // Projects again because the contacts carry only curve parameters; this supplies the surface
    // parameters and the remaining gap.
    result.points.push_back({param, foot.param, point, foot.distance});
  }
  return result;
}
