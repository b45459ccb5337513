/*
 * Projects points and curves onto curves and surfaces. Of the feet of a point, the orthogonal ones
 * are returned. A curve becomes an `Image`, made by `FootTrack` for a nearest-point projection or
 * by `PlaneMap` for a parallel one onto a plane. From the image the p-curve is built as a p-line
 * if it is straight, on a plane also as an exact conic or NURBS, and otherwise by fitting. It
 * comes with the largest distance met on the way.
 */
#include <vek/geometry/operators/projection.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include "geometry/operators/fitting/coordinates.h"
#include "geometry/operators/operator_errors.h"
#include "geometry/operators/sampling.h"

#include <algorithm>
#include <map>

using namespace vek::geometry;

namespace {

/// The image of a curve in the parameter plane of a surface, as a function of the curve's parameter.
struct Image {
  std::function<VekSurParam(double)> at;
  /// The derivative on one side; nothing where it is not known.
  std::function<std::optional<VekSurParam>(double, VekKnotSide)> velocity;
  /// Parameters close enough to show the shape of the image.
  std::vector<double> samples;
};

/// The p-line that the image is, if it is one. A short image must be straighter, or its tangents would be lost.
VekPCurve* StraightImage(VekGeoFactory& factory, VekSurface& surface, const Image& image, const VekCrvLimits& limits,
                         double tolerance) {
  const VekSurParam start = image.at(limits.low);
  VekSurParam chord = image.at(limits.high) - start;
  // A component that is only rounding noise is dropped, so that a p-line along u or v follows it
  // exactly: a chord of (5, 1e-9) becomes (5, 0).
  if (std::abs(chord.u) < 1e-8 * std::abs(chord.v)) chord.u = 0;
  if (std::abs(chord.v) < 1e-8 * std::abs(chord.u)) chord.v = 0;
  double length = 0, deviation = 0;
  VekMathPoint previous = surface.EvalPoint(start);
  for (double t : image.samples) {
    const VekMathPoint point = surface.EvalPoint(image.at(t));
    length += std::exchange(previous, point).DistanceTo(point);
    // Points are compared at the same parameter, so a straight image run at uneven speed fails
    // too: a p-line has constant velocity.
    deviation = std::max(deviation, point.DistanceTo(surface.EvalPoint(start + chord * limits.FractionOf(t))));
    if (deviation > tolerance) return nullptr;
  }
  if (length <= factory.GetTolerance().SmallLength()) ThrowInvalidInput("The projection of the curve is a point.");
  // This bound scales with the length: an image of length 1 may deviate by 1e-5 only, even if the
  // tolerance is 1e-3.
  if (deviation > 1e-5 * length) return nullptr;
  const VekSurParam velocity = chord / limits.Span();
  // The p-line is given by its point at parameter 0: if u is 7 at low = 2 and the velocity is 3,
  // it begins at u = 1.
  return factory.CreatePLine(surface, start - velocity * limits.low, velocity, limits);
}

VekPCurve* FittedImage(VekGeoFactory& factory, VekSurface& surface, const Image& image, const VekCurve& curve,
                       const VekCrvLimits& limits, double tolerance) {
  const auto derivatives = [&](double t, bool from_left) {
    const std::optional<VekSurParam> velocity =
        image.velocity(t, from_left ? VekKnotSide::kBefore : VekKnotSide::kAfter);
    return velocity ? std::vector{velocity->u, velocity->v} : std::vector<double>();
  };
  return VekApproximatePCurve(factory, surface, image.at, limits,
                              {.tolerance = tolerance,
                               .breaks = curve.GetKnots(limits, 2),
                               .seeds = VekSampleCurve(curve, limits, 1.5),
                               .derivatives = derivatives})
      .geometry;
}

/// A parallel projection into the parameter plane of a plane. It is affine, so conics and NURBS have exact images.
class PlaneMap {
 public:
  PlaneMap(VekPlane& plane, const VekMathVector& direction) : plane_(plane), math_(plane.GetMathPlane()) {
    const double rise = direction.Dot(math_.GetNormal());
    // The test is relative to the length of the direction; a null direction compares 0 > 0 and so
    // throws too.
    if (!(std::abs(rise) > VekMathLooseEpsilon * direction.Norm())) {
      ThrowInvalidInput("The direction of a projection is null or parallel to the plane.");
    }
    // Dividing by the rise makes `slide_` climb by 1 along the normal: with normal (0, 0, 1),
    // direction (0, 3, 4) gives (0, 0.75, 1).
    slide_ = direction / rise;
  }

  VekSurParam Map(const VekMathVector& vector) const {
    // Taking away as many slides as the vector is high leaves it in the plane: with slide (0,
    // 0.75, 1), (0, 3, 2) becomes (0, 1.5, 0).
    const VekMathVector2D flat = math_.GetComponents(vector - slide_ * vector.Dot(math_.GetNormal()));
    return plane_.FromNatural({flat.x, flat.y});
  }
  VekSurParam Map(const VekMathPoint& point) const { return Map(point - math_.GetOrigin()); }
  // A point travels along the slide, not the normal: height 2 with slide (0, 0.75, 1) is a
  // distance of 2.5.
  double DistanceFrom(const VekMathPoint& point) const { return math_.DistanceTo(point) * slide_.Norm(); }

  VekPCurve* ExactImage(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits) const {
    if (const std::optional<VekEllipseForm> form = curve.AsEllipse()) {
      const VekPConic::Shape shape{Map(form->center), Map(form->first), Map(form->second), form->scale};
      const double size = shape.first.Dot(shape.first) + shape.second.Dot(shape.second);
      // Half diameters that become nearly parallel mean an ellipse seen edge on; for perpendicular
      // ones the bound is a length ratio of about 1 to 10000. Below it the null result sends the
      // caller on to the fit.
      if (std::abs(shape.first.Cross(shape.second)) > 1e-4 * size) return VekPConic::Create(plane_, shape, limits);
    } else if (const auto* nurbs = LeafOf(curve).As<VekNurbsCurve>()) {
      const VekNurbsCurveData data = nurbs->GetData();
      if (!data.knots.periodic && !data.knots.GetLimits().Contains(limits)) return nullptr;
      // Mapping the points is enough: an affine map preserves weighted averages, so knots, weights
      // and parameter stay the same.
      VekPNurbsData image{data.knots, {}, data.weights};
      for (const VekMathPoint& point : data.points) image.points.push_back(Map(point));
      VekPCurve* result = factory.CreatePNurbs(plane_, image);
      result->SetLimits(limits);
      return result;
    }
    return nullptr;
  }

 private:
  VekPlane& plane_;
  VekMathPlane math_;
  VekMathVector slide_;  ///< along the direction, rising by 1
};

/// Follows the foot of a point that runs along a curve, from the middle to both ends.
class FootTrack {
 public:
  FootTrack(const VekCurve& curve, const VekCrvLimits& limits, const VekSurface& surface,
            const VekCurveProjectionOptions& options)
      : curve_(curve),
        limits_(limits),
        surface_(surface),
        projector_(surface, options.limits.value_or(surface.GetLimits())) {
    std::vector<double> params = VekSampleCurve(curve, limits);
    // Short lists are refined: 2 samples give 8 parts, 5 samples 2 parts per step, and 6 or more
    // stay as they are.
    params = Subdivided(params, std::max(1, 8 / static_cast<int>(params.size() - 1)));
    const double middle = limits.Middle();
    const VekMathPoint point = curve.EvalPoint(middle);
    // The middle must be in the guide before the first `March`, which reads its start from there.
    // Starting inside also avoids a first seed at a pole, where an end may lie.
    guide_[middle] = FootFrom(middle, options.seed ? *options.seed : projector_.Nearest(point).param);
    double reached = middle;
    for (double t : params) {
      if (t > middle) March(std::exchange(reached, t), t, 0);
    }
    reached = middle;
    for (auto t = params.rbegin(); t != params.rend(); ++t) {
      if (*t < middle) March(std::exchange(reached, *t), *t, 0);
    }
  }

  Image GetImage() {
    // The functions hold `this`, so the image must not outlive the track; calling them can still
    // raise the distance and set the border flag.
    Image image{
        [this](double t) { return At(t); }, [this](double t, VekKnotSide side) { return VelocityAt(t, side); }, {}};
    for (const auto& entry : guide_) image.samples.push_back(entry.first);
    return image;
  }

  double GetDistance() const { return distance_; }
  bool MeetsBorder() const { return meets_border_; }

 private:
  static constexpr int kMaxDepth = 12;

  VekSurParam FootFrom(double t, VekSurParam seed) {
    // An end may be at a pole, where the right meridian is the one along which the curve arrives.
    if (t == limits_.low || t == limits_.high) {
      seed = projector_.Follow(curve_.EvalPoint(std::lerp(t, limits_.Middle(), 1e-5)), seed).param;
    }
    const VekSurfaceFoot foot = projector_.Follow(curve_.EvalPoint(t), seed);
    distance_ = std::max(distance_, foot.distance);
    meets_border_ |= !foot.is_orthogonal;
    return foot.param;
  }

  /// Steps from a known parameter to another, in halves until the image is nearly straight in between.
  void March(double from, double to, int depth) {
    const double half = (from + to) / 2;
    // Seeding the middle from the start and the end from the middle keeps each search close to its
    // foot. `from` must already be in the guide, or the index operator would insert a default
    // entry.
    const VekSurParam start = guide_[from], middle = FootFrom(half, start), end = FootFrom(to, middle);
    const double slack = 0.1 * start.DistanceTo(end) + ToleranceOf(surface_).SmallLength();
    if (depth < kMaxDepth && middle.DistanceTo((start + end) / 2) > slack) {
      // The first half stores the foot at `half`, from which the second one starts, so their order
      // matters.
      March(from, half, depth + 1);
      March(half, to, depth + 1);
    } else {
      guide_[half] = middle;
      guide_[to] = end;
    }
  }

  VekSurParam At(double t) {
    const auto after = guide_.lower_bound(limits_.Clamp(t));
    // A stored parameter returns its foot unchanged. Between two, the seed is interpolated, for t
    // = 0.25 between 0.2 and 0.4 a quarter of the way. The new foot is not stored, so results do
    // not depend on the order of calls.
    if (after->first == t || after == guide_.begin()) return after->second;
    const auto before = std::prev(after);
    const double share = (t - before->first) / (after->first - before->first);
    return FootFrom(t, before->second + (after->second - before->second) * share);
  }

  /// From differentiating the two conditions that make the foot orthogonal.
  std::optional<VekSurParam> VelocityAt(double t, VekKnotSide side) {
    // The conditions do not hold for a foot that is not orthogonal; a single one turns derivatives
    // off for the whole image.
    if (meets_border_) return std::nullopt;
    const double inside = t + (side == VekKnotSide::kBefore ? -1e-7 : 1e-7) * limits_.Span();
    // The small step shows whether u and v rise or fall on this side, which picks the side of the
    // surface derivatives at a knot. With no step left after clamping, both count as rising.
    const VekSurParam param = At(t), inward = At(limits_.Clamp(inside)) - param;
    const auto side_of = [](double step) { return step < 0 ? VekKnotSide::kBefore : VekKnotSide::kAfter; };
    const VekSurEvalResult jet = surface_.Eval(param, 2, side_of(inward.u), side_of(inward.v));
    const VekCrvEvalResult along = curve_.Eval(t, 1, side);
    const VekMathVector away = jet.point - along.point;
    // With `away` running from the curve to its foot, away.du = 0 and away.dv = 0 hold along the
    // curve. Their derivatives by t give a linear system for the velocity with matrix (a, b; b, c)
    // and right side (x, y), solved by Cramer's rule.
    const double a = jet.du.SquareNorm() + away.Dot(jet.duu), b = jet.du.Dot(jet.dv) + away.Dot(jet.duv);
    const double c = jet.dv.SquareNorm() + away.Dot(jet.dvv), determinant = a * c - b * b;
    // Near 0 the velocity is undetermined, as at a pole or a centre of curvature. The square of a
    // + c makes the bound relative.
    if (!(determinant > 1e-10 * (a + c) * (a + c))) return std::nullopt;
    const double x = along.d1.Dot(jet.du), y = along.d1.Dot(jet.dv);
    return VekSurParam{c * x - b * y, a * y - b * x} / determinant;
  }

  const VekCurve& curve_;
  VekCrvLimits limits_;
  const VekSurface& surface_;
  VekDistanceMinPtSur projector_;
  std::map<double, VekSurParam> guide_;
  double distance_ = 0;
  bool meets_border_ = false;
};

double ToleranceOrDefault(const VekGeoFactory& factory, double tolerance) {
  // Zero selects a tenth of the resolution; negative values and NaN throw.
  if (tolerance == 0) return factory.GetResolution() / 10;
  RequirePositive(tolerance, "The tolerance of a projection");
  return tolerance;
}

template <class Foot>
std::vector<Foot> OrthogonalOnly(std::vector<Foot> feet) {
  // Dropping feet can leave the result empty, which is not an error.
  std::erase_if(feet, [](const Foot& foot) { return !foot.is_orthogonal; });
  return feet;
}

}  // namespace

std::vector<VekCurveFoot> VekCreateProjection(const VekMathPoint& point, const VekCurve& curve,
                                              const VekCrvLimits& limits) {
  return OrthogonalOnly(VekDistanceMinPtCrv(curve, limits).All(point));
}

std::vector<VekSurfaceFoot> VekCreateProjection(const VekMathPoint& point, const VekSurface& surface,
                                                const VekSurLimits& limits) {
  return OrthogonalOnly(VekDistanceMinPtSur(surface, limits).All(point));
}

VekProjectedCurve VekCreateProjection(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                      VekSurface& surface, const VekCurveProjectionOptions& options) {
  RequireInterval(limits.low, limits.high);
  const double tolerance = ToleranceOrDefault(factory, options.tolerance);
  FootTrack track(curve, limits, surface, options);
  // Projecting along the normal gives the same feet and allows exact conics and NURBS, but ignores
  // the borders of the surface, so it needs a track that met none.
  if (VekPlane* plane = surface.As<VekPlane>(); plane && !track.MeetsBorder()) {
    return VekCreateProjection(factory, curve, limits, *plane, plane->GetMathPlane().GetNormal(), tolerance);
  }
  const Image image = track.GetImage();
  VekPCurve* result = StraightImage(factory, surface, image, limits, tolerance);
  if (!result) result = FittedImage(factory, surface, image, curve, limits, tolerance);
  return {result, track.GetDistance()};
}

VekProjectedCurve VekCreateProjection(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                      VekPlane& plane, const VekMathVector& direction, double tolerance) {
  RequireInterval(limits.low, limits.high);
  tolerance = ToleranceOrDefault(factory, tolerance);
  const PlaneMap map(plane, direction);
  const Image image{[&](double t) { return map.Map(curve.EvalPoint(t)); },
                    [&](double t, VekKnotSide side) { return map.Map(curve.Eval(t, 1, side).d1); },
                    Subdivided(VekSampleCurve(curve, limits), 4)};
  VekFactoryScope scope(factory);
  VekProjectedCurve result;
  // Ellipses skip the straight test, so a flat arc stays a conic instead of becoming a p-line.
  if (!curve.AsEllipse()) result.curve = StraightImage(factory, plane, image, limits, tolerance);
  if (!result.curve) result.curve = map.ExactImage(factory, curve, limits);
  if (!result.curve) result.curve = FittedImage(factory, plane, image, curve, limits, tolerance);
  for (double t : image.samples) result.distance = std::max(result.distance, map.DistanceFrom(curve.EvalPoint(t)));
  scope.Keep(result.curve);
  return result;
}
