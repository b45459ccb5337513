/*
 * Sweeps a profile body about an axis, and measures the angles that another body takes up about
 * the same axis. RunOperator checks the axis and the angles, turns the degrees into a Rotation in
 * radians and hands that to SweepProfile, which works with it through the UniformMotion interface.
 * GetAngles does not depend on a run, but the extension must have its silhouette function first:
 * it takes the body's shadow on a plane square to the axis and reads polar angles off the outline.
 */
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/line.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>
#include <vek/topology/loop.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "modeling/builders/input_errors.h"
#include "modeling/builders/profile_sweep.h"

using namespace vek::modeling;

namespace {

// A negative turn is stored as a positive one about the reversed axis, with the start negated to
// match, so the methods can take turn_ as positive. From 30 by -90 degrees becomes from -30 by 90
// about -axis; that ends at 60 there, which is -60 about the given axis.
class Rotation final : public UniformMotion {
 public:
  /// Angles are radians.
  Rotation(VekGeoFactory& factory, const VekMathPoint& origin, const VekMathDirection& axis, double start, double turn)
      : factory_(factory),
        exact_(factory.GetTolerance().SmallLength()),
        origin_(origin),
        axis_(turn > 0 ? axis : -axis),
        start_(turn > 0 ? start : -start),
        turn_(std::abs(turn)) {}

  double GetExtent() const override { return turn_; }
  bool IsClosed() const override { return turn_ == Vek2PI; }
  VekMathTransformation GetPlacement(double s) const override {
    return VekMathTransformation::Rotation(VekMathLine(origin_, axis_), start_ + s);
  }
  VekMathVector GetVelocity(const VekMathPoint& point) const override { return axis_.Cross(point - origin_); }
  bool IsFixed(const VekMathPoint& point) const override { return Radial(point).Norm() <= factory_.GetResolution(); }
  // The foot of the point on the axis is the centre. The radial gives the radius and the zero
  // direction, so the point must be off the axis.
  Rail MakeRail(const VekMathPoint& point) const override {
    const VekMathVector radial = Radial(point);
    VekCircle* circle = factory_.CreateCircle({point - radial, radial, axis_.Cross(radial)}, radial.Norm(), 0, turn_);
    return {circle, circle->GetScale()};
  }

  Side MakeSide(const VekEdge& edge, VekOrientation sign) const override {
    RequireClearOfAxis(edge);
    // Local x is the distance from the axis on the side of the edge's middle, y the distance out
    // of the meridian plane and z the height. RevolveLine and RevolveArc rely on this.
    const VekMathAxis frame = VekMathAxis::FromThird(origin_, axis_, Radial(edge.GetMidPoint()));
    std::optional<Side> side;
    if (IsInMeridianPlane(edge, frame)) {
      if (edge.GetCurve()->AsLine()) side = RevolveLine(edge, sign, frame);
      if (const auto circle = edge.GetCurve()->AsCircle()) side = RevolveArc(*circle, edge.GetLimits(), frame);
    }
    if (!side) {
      VekRevolutionSurface* surface = factory_.CreateRevolutionSurface(*edge.GetCurve(), origin_, axis_, {0, turn_});
      side = {surface, VekSurParamMap{{}, {1, 0}, {0, surface->GetScale()}}};
    }
    if (side->map) Limit(*side->surface, side->map->MapLimits({edge.GetLimits(), {0, turn_}}));
    return *side;
  }

 private:
  VekMathVector Radial(const VekMathPoint& point) const { return (point - origin_).Rejection(axis_); }

  static VekMathAxis Raised(VekMathAxis frame, double height) {
    frame.SetOrigin(frame.GetOrigin() + height * frame.GetThirdDirection());
    return frame;
  }

  /// Rounding must not take the limits past a pole.
  static void Limit(VekSurface& surface, VekSurLimits limits) {
    if (!surface.GetPeriod(VekSurDirection::kV)) limits.v = limits.v.Intersection(surface.GetMaxLimits().v);
    surface.SetLimits(limits);
  }

  // An edge may start on the axis, end on it or do both, but it may not return to the axis and
  // leave it again. A half circle from pole to pole touches the axis only at samples 0 and 64, so
  // it is accepted.
  void RequireClearOfAxis(const VekEdge& edge) const {
    constexpr int kSteps = 64;
    const auto radial_at = [&](int i) { return Radial(edge.GetPoint(edge.GetLimits().At(1.0 * i / kSteps))); };
    const double resolution = factory_.GetResolution();
    bool has_left = false;
    bool is_back = false;
    VekMathVector last;
    for (int i = 0; i <= kSteps; ++i) {
      const VekMathVector radial = radial_at(i);
      if (radial.Norm() <= resolution) {
        is_back = has_left;
        continue;
      }
      // Catches a crossing between two samples: the cross product over the chord's length is the
      // chord's distance from the axis. Radials (2, 0) and (-1, 0) have a dot product of -2 and a
      // distance of 0, so the edge is refused.
      const bool passes = radial.Dot(last) < 0 && radial.Cross(last).Norm() <= resolution * (radial - last).Norm();
      if (is_back || passes) ThrowBadGeometry("the profile meets the axis inside an edge");
      has_left = true;
      last = radial;
    }
  }

  // The frame goes through the edge's middle, so that point needs no test. The quarter point
  // matters for a full circle, whose start and end coincide: start and middle alone would leave
  // its plane free to tilt.
  bool IsInMeridianPlane(const VekEdge& edge, const VekMathAxis& frame) const {
    return std::ranges::all_of(std::array{0.0, 0.25, 1.0}, [&](double fraction) {
      return std::abs(frame.ToLocal(edge.GetPoint(edge.GetLimits().At(fraction))).y) <= exact_;
    });
  }

  /// The side on an elementary surface whose natural v is `v_origin` + `v_rate` x the edge curve's parameter.
  static Side OnElementary(VekElementarySurface& surface, double v_origin, double v_rate) {
    return {&surface, VekSurParamMap{surface.FromNatural({0, v_origin}), surface.FromNatural({0, v_rate}),
                                     surface.FromNatural({1, 0})}};
  }

  Side RevolveLine(const VekEdge& edge, VekOrientation sign, const VekMathAxis& frame) const {
    // From the end that is nearer to the axis, so that an apex is exactly at v = 0.
    const VekOrientation outwards = Radial(edge.GetStartPoint()).Norm() <= Radial(edge.GetEndPoint()).Norm() ? 1 : -1;
    VekMathPoint inner = frame.ToLocal(edge.GetStartPoint(outwards));
    if (IsFixed(edge.GetStartPoint(outwards))) inner.x = 0;
    const VekMathVector run = frame.ToLocal(edge.GetEndPoint(outwards)) - inner;
    const VekMathAxis base = Raised(frame, inner.z);
    // A line at one height sweeps part of a plane. The limits reach the outer radius on both
    // sides: a line from radius 2 to radius 5 gives -5 to 5 in both directions.
    if (std::abs(run.z) <= exact_) {
      const VekMathPlane plane(base.GetOrigin(), base.GetFirstDirection(), outwards * sign * base.GetSecondDirection());
      const VekCrvLimits reach{-inner.x - run.x, inner.x + run.x};
      return {factory_.CreatePlane(plane, {reach, reach}), std::nullopt};
    }

    // The length is negative when the line falls on its way outwards. Take parameters 0 to 10 from
    // radius 5, height 0 to radius 2, height 4: the inner end is at 10, the run is (3, -4), the
    // length -5, the rate -5 / (0 - 10) = 0.5 and v_origin -5. So v is 0 at parameter 10 and -5 at
    // parameter 0.
    const double length = std::copysign(run.Norm(), run.z);
    const VekCrvLimits rulings = VekCrvLimits::Between(0, length);
    const double rate = length / (edge.GetEndParam(outwards) - edge.GetStartParam(outwards));
    const double v_origin = -rate * edge.GetStartParam(outwards);
    if (run.x <= exact_) return OnElementary(*factory_.CreateCylinder(base, inner.x, rulings), v_origin, rate);
    return OnElementary(*factory_.CreateCone(base, inner.x, std::atan(run.x / run.z), rulings), v_origin, rate);
  }

  /// Nothing for an arc whose centre is across the axis.
  std::optional<Side> RevolveArc(const VekEllipseForm& circle, const VekCrvLimits& limits,
                                 const VekMathAxis& frame) const {
    const VekMathPoint center = frame.ToLocal(circle.center);
    if (center.x < -exact_) return std::nullopt;
    const VekMathVector first = frame.ToLocal(circle.first);
    const VekMathVector second = frame.ToLocal(circle.second);
    const double rate = (first.x * second.z > first.z * second.x ? 1 : -1) / circle.scale;
    // Whole turns are added so that the arc's middle comes nearest to latitude 0. With first along
    // -x, rate 1 and limits pi/2 to 3 pi/2, atan2 gives pi, which becomes -pi, and the latitudes
    // run from -pi/2 to pi/2. Left at pi they would lie a turn higher, outside a sphere's limits.
    const double latitude = VekNearestPeriodic(std::atan2(first.z, first.x), -rate * limits.Middle(), Vek2PI);
    const VekMathAxis base = Raised(frame, center.z);
    if (center.x <= exact_) return OnElementary(*factory_.CreateSphere(base, circle.GetRadius()), latitude, rate);
    return OnElementary(*factory_.CreateTorus(base, center.x, circle.GetRadius()), latitude, rate);
  }

  VekGeoFactory& factory_;
  double exact_;  ///< Within this length a profile has a special position.
  VekMathPoint origin_;
  VekMathDirection axis_;
  double start_;
  double turn_;
};

}  // namespace

VekTopRevol::VekTopRevol(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& profile,
                         const VekMathAxis& axis, double start_angle, double end_angle)
    : VekTopOperator(factory, top_data),
      profile_(&profile),
      axis_(axis),
      start_angle_(start_angle),
      end_angle_(end_angle) {}

int VekTopRevol::RunOperator() {
  if (!axis_.GetOrigin().IsFinite() || !axis_.GetThirdDirection().IsFinite()) {
    ThrowBadGeometry("the axis of the revolution is not finite");
  }
  const double small = Factory().GetTolerance().SmallAngle();
  double turn = VekDegreesToRadians(end_angle_ - start_angle_);
  // The test is negated so that a NaN angle is refused too. 90 to 0 degrees is accepted as a turn
  // of -90; 30 to 400 is refused, being 370.
  if (!(std::abs(turn) > small && std::abs(turn) <= Vek2PI + small)) {
    ThrowBadGeometry("a revolution cannot run from ", start_angle_, " to ", end_angle_, " degrees");
  }
  // This must come before the Rotation is made: IsClosed compares with exactly Vek2PI, so a turn
  // that rounding left just short of full would count as open.
  if (std::abs(turn) >= Vek2PI - small) turn = std::copysign(Vek2PI, turn);
  const Rotation rotation(Factory(), axis_.GetOrigin(), axis_.GetThirdDirection(), VekDegreesToRadians(start_angle_),
                          turn);
  SetResult(&SweepProfile(Factory(), *profile_, rotation, GetJournal()));
  return 0;
}

void VekTopRevol::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(profile_); }

VekTopRevolExtension& VekTopRevol::CreateExtension() {
  if (!extension_) extension_ = std::make_unique<VekTopRevolExtension>();
  return *extension_;
}

namespace {

constexpr int kSamplesPerEdge = 32;

/// Angles about the axis, seen along it from its third direction: on the screen square to it through its origin, the
/// polar angle from the half-plane of the profile.
class AxialView {
 public:
  AxialView(const VekMathAxis& axis, const VekMathVector& reference, double resolution)
      : origin_(axis.GetOrigin()),
        axis_(axis.GetThirdDirection()),
        first_(reference.Rejection(axis_).Normalized()),
        second_(axis_.Cross(first_)),
        resolution_(resolution) {}

  VekMathPlane Screen() const { return VekMathPlane(origin_, axis_); }

  /// The polar angle in (-pi, pi]; a point on the axis has none.
  double AngleOf(const VekMathPoint& point) const {
    const VekMathVector radial = point - origin_;
    const double x = radial.Dot(first_), y = radial.Dot(second_);
    if (std::hypot(x, y) <= resolution_)
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the body reaches the axis: it has no angles about it");
    return std::atan2(y, x);
  }

 private:
  VekMathPoint origin_;
  VekMathVector axis_, first_, second_;
  double resolution_;
};

/// The angle in [0, 2 pi) that is `angle` less `from`, a turn being added or taken away.
double AngleAbove(double angle, double from) {
  // fmod keeps the sign of its first operand, so a negative remainder needs a turn added: -3 less
  // 1 gives -4, then about 2.28.
  const double turn = std::fmod(angle - from, Vek2PI);
  return turn < 0 ? turn + Vek2PI : turn;
}

}  // namespace

// The result is in degrees from the profile's half-plane, not from start_angle_. The second angle
// is never below the first and may pass 360: a body that lies across the zero direction can give
// 350 and 370.
std::array<double, 2> VekTopRevol::GetAngles(const VekBody& body) {
  if (!extension_ || !extension_->GetSilhouetteCreator())
    VekThrow<VekTopOpInError>("TopOpInNull", "the revolve has no silhouette function to see bodies along its axis");
  VekGeoFactory& factory = Factory();
  const double resolution = factory.GetResolution();
  // The profile's half-plane: that of its first point off the axis.
  std::optional<VekMathVector> reference;
  const VekMathDirection& axis = axis_.GetThirdDirection();
  for (const VekEdge* edge : profile_->GetEdges()) {
    for (const double share : {0.0, 0.5, 1.0}) {
      const VekMathVector radial = (edge->GetPoint(edge->GetLimits().At(share)) - axis_.GetOrigin()).Rejection(axis);
      if (!reference && radial.Norm() > resolution) reference = radial;
    }
  }
  if (!reference) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the profile lies on the axis");
  const AxialView view(axis_, *reference, resolution);

  VekFactoryScope scope(factory);
  const VekTopData quiet = GetTopData().WithoutJournal();
  const std::unique_ptr<VekTopOperator> silhouette =
      extension_->GetSilhouetteCreator()(factory, quiet, body, view.Screen());
  if (!silhouette) VekThrow<VekTopOpInError>("TopOpInNull", "the silhouette function gives no operator");
  silhouette->Run();
  const VekBody* shadow = silhouette->GetResult();
  if (!shadow || shadow->GetFaces().empty())
    VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the body casts no shadow along the axis");

  // The outline by samples, each loop round: a loop that winds round the axis leaves no angle free of the body.
  struct Sample {
    const VekEdge* edge;
    VekOrientation sign;
    int index;
    double angle;
  };
  std::vector<Sample> samples;
  for (const VekFace* face : shadow->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      double winding = 0;
      std::optional<double> last;
      for (const auto [edge, sign] : loop->GetOrientedEdges()) {
        const auto span = edge->GetSpan(sign);
        for (int i = 0; i <= kSamplesPerEdge; ++i) {
          const double angle = view.AngleOf(edge->GetPoint(span.At(static_cast<double>(i) / kSamplesPerEdge)));
          // The remainder brings each step between -pi and pi, so the jump of atan2 does not
          // count. Round a closed loop the steps add up to about 0, or to about a full turn if it
          // encloses the axis.
          if (last) winding += std::remainder(angle - *last, Vek2PI);
          last = angle;
          samples.push_back({edge, sign, i, angle});
        }
      }
      if (std::abs(winding) > VekPI)
        VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the body lies round the axis: it has no angles about it");
    }
  }
  // The body's angles are the turn but the widest gap between them; counted from inside that gap they run on
  // without a jump.
  std::vector<double> angles;
  angles.reserve(samples.size());
  for (const Sample& sample : samples) angles.push_back(sample.angle);
  std::ranges::sort(angles);
  // The first candidate is the gap across the ends of the sorted list. For samples at -175, -170,
  // 170, 175 and 180 degrees it is 5, but the gap from -170 to 170 is 340 and wins. Then free is 0
  // and the body runs from 170 to 190.
  double gap = angles.front() + Vek2PI - angles.back(), free = angles.back() + gap / 2;
  for (std::size_t i = 1; i < angles.size(); ++i) {
    if (angles[i] - angles[i - 1] > gap) gap = angles[i] - angles[i - 1], free = angles[i - 1] + gap / 2;
  }
  // Each extreme sample is narrowed along its edge to where the half-plane touches the outline.
  const auto extreme = [&](double sense) {
    const auto best = std::ranges::max_element(
        samples, {}, [&](const Sample& sample) { return sense * AngleAbove(sample.angle, free); });
    const auto span = best->edge->GetSpan(best->sign);
    const auto value = [&](double share, int) -> std::optional<double> {
      return sense * AngleAbove(view.AngleOf(best->edge->GetPoint(span.At(share))), free);
    };
    const double step = 1.0 / kSamplesPerEdge;
    const VekMathInterval range{std::max(0.0, (best->index - 1) * step), std::min(1.0, (best->index + 1) * step)};
    const VekMathInterval narrowed = VekNarrowToMaximum(value, range, {.steps = 40});
    // Narrowing can end just short of a maximum at an end of the edge, and then the sample itself
    // is the better value.
    return std::max(sense * AngleAbove(best->angle, free), *value(narrowed.Middle(), 0)) * sense;
  };
  const double low = extreme(-1.0), high = extreme(1.0);
  const double first = AngleAbove(free + low, 0);
  return {VekRadiansToDegrees(first), VekRadiansToDegrees(first + high - low)};
}

std::unique_ptr<VekTopRevol> VekCreateTopRevol(VekGeoFactory& factory, const VekTopData& top_data,
                                               const VekBody& profile, const VekMathAxis& axis, double start_angle,
                                               double end_angle) {
  return std::make_unique<VekTopRevol>(factory, top_data, profile, axis, start_angle, end_angle);
}
