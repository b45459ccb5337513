/*
 * Offsets a curve on a plane by a constant distance, working in the parameters of that plane.
 * `Run` checks the input, settles the stretch to offset and chooses by the type of the curve:
 * lines and circles give exact results, and other curves are fitted with a spline. The three ways
 * share `GetLeft` for the side of the parallel and rely on the limits that `Run` has set.
 */
#include <vek/modeling/parallel/parallel_curve.h>

#include <vek/base/error.h>
#include <vek/geometry/curves/pconics.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include <cmath>

namespace {

constexpr double kSampleAngle = 0.05;

/// The sign that turns a left normal of the parameter plane into one of the oriented support. The parameter plane of
/// a plane is an orthonormal frame of it, whose normal is u x v.
double Side(VekOrientation curve_sign, VekOrientation normal_sign) { return curve_sign * normal_sign; }

}  // namespace

VekParallelCurve::VekParallelCurve(VekGeoFactory& factory, const VekPCurve& curve, VekOrientation curve_sign,
                                   VekPlane& plane, VekOrientation normal_sign, double distance)
    : factory_(factory),
      curve_(curve),
      curve_sign_(curve_sign),
      plane_(plane),
      normal_sign_(normal_sign),
      distance_(distance) {}

VekSurParam VekParallelCurve::GetLeft(VekCrvParam param) const {
  const VekSurParam d1 = curve_.EvalUV(param, 1).d1;
  const double norm = d1.Norm();
  // A zero derivative has no direction, and dividing by its length would spoil the result.
  if (norm == 0) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the curve to offset stops at a point");
  // A quarter turn to the left, scaled to length 1: the derivative (3, 4) gives (-0.8, 0.6). If
  // one of the two signs is -1 it gives (0.8, -0.6), and two such signs cancel out.
  return VekSurParam{-d1.v, d1.u} * (Side(curve_sign_, normal_sign_) / norm);
}

void VekParallelCurve::Run() {
  // Cleared first, so that a run that throws does not leave the result of an earlier one.
  result_ = nullptr;
  // The surfaces are compared by address, so an equal plane that is another object is refused.
  if (&curve_.GetSurface() != &plane_) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the curve to offset is not on the plane of the parallel");
  }
  if (std::abs(curve_sign_) != 1 || std::abs(normal_sign_) != 1 || !std::isfinite(distance_)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a parallel needs signs of 1 or -1 and a finite distance");
  }
  if (!limits_) limits_ = curve_.GetLimits();
  if (!limits_->IsValid()) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the stretch to offset is empty");
  // The casts in `OffsetLine` and `OffsetCircle` rely on these tests. Conics that are not circles
  // go to the fit.
  if (dynamic_cast<const VekPLine*>(&curve_)) {
    result_ = OffsetLine();
  } else if (dynamic_cast<const VekPCircle*>(&curve_)) {
    result_ = OffsetCircle();
  } else {
    result_ = OffsetFreeForm();
  }
}

VekPCurve* VekParallelCurve::OffsetLine() const {
  const auto& line = static_cast<const VekPLine&>(curve_);
  // A line has the same normal all along, so one shift moves it whole. The velocity is kept, and
  // with it the limits stay valid.
  const VekSurParam shift = distance_ * GetLeft(limits_->low);
  return factory_.CreatePLine(plane_, line.GetOrigin() + shift, line.GetVelocity(), *limits_);
}

VekPCurve* VekParallelCurve::OffsetCircle() const {
  const auto& circle = static_cast<const VekPCircle&>(curve_);
  const VekPConic::Shape& shape = circle.GetShape();
  const double radius = circle.GetRadius();
  // The circle turns left, as it runs, when the left normal points to its centre.
  const VekCrvParam middle = limits_->Middle();
  const double towards_center = GetLeft(middle).Dot(shape.center - curve_.EvalUV(middle)) > 0 ? 1 : -1;
  // For a radius of 10 and a distance of 3 the parallel has a radius of 7 when the centre is on
  // the left, and 13 when it is on the right. A negative distance swaps the two.
  const double new_radius = radius - towards_center * distance_;
  if (new_radius <= factory_.GetResolution()) {
    VekThrow<VekTopOpInError>("TopOpInParallelTwist",
                              VekText("a circle of radius ", radius, " has no parallel at a distance of ", distance_));
  }
  const double ratio = new_radius / radius;
  const VekPConic::Shape offset{shape.center, shape.first * ratio, shape.second * ratio, shape.scale * ratio};
  // The limits take the same ratio as the scale, so that their quotient stays as it was: for 7 /
  // 10, limits of [0, 20] become [0, 14].
  return VekPConic::Create(plane_, offset, {limits_->low * ratio, limits_->high * ratio});
}

VekPCurve* VekParallelCurve::OffsetFreeForm() const {
  // Where the curve bends tighter than the distance towards the parallel, the parallel turns back.
  for (const VekCrvParam t : VekSampleCurve(curve_, *limits_, kSampleAngle)) {
    const VekPCrvEvalResult at = curve_.EvalUV(t, 2);
    const double speed = at.d1.Norm();
    // The signed curvature, positive where the curve bends to the left of the support. A left bend
    // of radius 5 has 0.2, so a distance of 4 gives 0.8 and passes, while 5 gives 1 and fails.
    const double left_curvature = Side(curve_sign_, normal_sign_) * at.d1.Cross(at.d2) / (speed * speed * speed);
    if (distance_ * left_curvature >= 1) {
      VekThrow<VekTopOpInError>("TopOpInParallelTwist",
                                VekText("the curve bends tighter than ", std::abs(distance_), " at ", t));
    }
  }
  VekSplineApproximation options;
  // The fit aims at a tenth of the resolution but is accepted up to the whole of it, which leaves
  // room for curves that are hard to fit.
  options.tolerance = 0.1 * factory_.GetResolution();
  // The offset depends on the first derivative, so it may be less smooth than the curve at a knot;
  // the fit is told where.
  for (const VekKnot& knot : curve_.GetInnerUVKnots(*limits_)) options.breaks.push_back(knot.param);
  const auto offset = [&](double t) { return curve_.EvalUV(t) + distance_ * GetLeft(t); };
  const VekFitted<VekPNurbs> fitted = VekApproximatePCurve(factory_, plane_, offset, *limits_, options);
  if (fitted.deviation > factory_.GetResolution()) {
    // The rejected curve already belongs to the factory and would stay there after the error.
    factory_.Remove(fitted.geometry);
    VekThrow<VekTopOpIntError>("TopOpIntBadGeometry",
                               VekText("the parallel cannot be fitted within ", factory_.GetResolution()));
  }
  return fitted.geometry;
}
