/*
 * Maps points between a surface about an axis of revolution and its flat image, in both
 * directions. In the image, x runs along the frame's first direction or along a meridian, and y is
 * the angle about the axis times a radius. Both mappings share a base that measures angles and
 * turns points: developing reads the angle off, while wrapping finds the point for x and then
 * turns it by y over the radius. That radius is constant in one mapping and follows the meridian
 * in the other.
 */
#include <vek/freeform/development/development_mapping.h>

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>

#include <cmath>

VekSurTo2DGlobalMapping::VekSurTo2DGlobalMapping(const VekMathAxis& frame, const VekMathLine& revolution)
    : frame_(frame), revolution_(revolution), radial_(frame.GetOrigin() - revolution.Project(frame.GetOrigin())) {
  // An origin on the axis would leave radial_ without a direction, and so no zero to count angles
  // from.
  if (revolution.DistanceTo(frame.GetOrigin()) <= VekMathLooseEpsilon) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInInvalidAxis", "the invariant point of a development lies on its axis");
  }
}

double VekSurTo2DGlobalMapping::GetAngleOf(const VekMathPoint& point) const {
  const VekMathVector outwards = point - revolution_.Project(point);
  // Zero lies towards radial_ and positive angles towards the second direction; the result stays
  // within half a turn either way.
  return std::atan2(outwards.Dot(frame_.GetSecondDirection()), outwards.Dot(radial_));
}

VekMathPoint VekSurTo2DGlobalMapping::Turn(const VekMathPoint& point, double angle) const {
  const VekMathPoint center = revolution_.Project(point);
  return center + (point - center).Rotated(radial_.Cross(frame_.GetSecondDirection()), angle);
}

// A radius of zero or less stands for the distance of the frame's origin from the axis.
VekSurTo2DGlobalDevProjMapping::VekSurTo2DGlobalDevProjMapping(const VekMathAxis& frame, const VekMathLine& revolution,
                                                               double radius)
    : VekSurTo2DGlobalMapping(frame, revolution),
      radius_(radius > 0 ? radius : revolution.DistanceTo(frame.GetOrigin())) {}

VekMathPoint2D VekSurTo2DGlobalDevProjMapping::Develop(const VekMathPoint& point) const {
  return {GetAxis().ToLocal(point).x, radius_ * GetAngleOf(point)};
}

std::optional<VekMathPoint> VekSurTo2DGlobalDevProjMapping::Wrap(const VekMathPoint2D& image) const {
  const VekMathPoint on_ruling = GetAxis().GetOrigin() + image.x * GetAxis().GetFirstDirection();
  const VekMathPoint center = GetRevolutionAxis().Project(on_ruling);
  return Turn(center + radius_ * (on_ruling - center).Normalized(), image.y / radius_);
}

VekSurTo2DGlobalDevDevMapping::VekSurTo2DGlobalDevDevMapping(const VekFrFCompositeCurve& meridian,
                                                             const VekMathAxis& frame, double sign,
                                                             const VekMathLine& revolution)
    : VekSurTo2DGlobalMapping(frame, revolution), meridian_(meridian), sign_(sign) {
  const VekFrFCCvParam origin = ComputeDistanceMinPtCcv(frame.GetOrigin(), meridian).param;
  origin_w_ = meridian_.ToW(origin);
  // At a corner the frame may follow either side, so the side that agrees with it best decides.
  const double step = meridian.GetTolerance().Resolution() / meridian_.GetLength();
  const double before = meridian_.EvalTangent(origin_w_ - step).Dot(frame.GetFirstDirection());
  const double after = meridian_.EvalTangent(origin_w_ + step).Dot(frame.GetFirstDirection());
  // Negative where w runs against the first direction, so that x still grows along it: on an
  // opposed meridian of length 10, a step of 0.1 in w gives x = -1.
  length_per_w_ = std::copysign(meridian_.GetLength(), std::abs(before) > std::abs(after) ? before : after);
}

VekMathPoint2D VekSurTo2DGlobalDevDevMapping::Develop(const VekMathPoint& point) const {
  const VekFrFCompositeCurve& meridian = meridian_.GetCompositeCurve();
  const double angle = GetAngleOf(point);
  const VekFrFCCvPoint foot = ComputeDistanceMinPtCcv(Turn(point, -angle), meridian);
  double along = meridian_.ToW(foot.param) - origin_w_;
  // Round a closed meridian the shorter way counts: 0.9 of its length becomes -0.1.
  if (meridian.IsClosed()) along -= std::round(along);
  // The radius is taken at the foot, not at the point, because Wrap divides by the radius on the
  // meridian.
  return {along * length_per_w_, GetRevolutionAxis().DistanceTo(foot.point) * angle};
}

std::optional<VekMathPoint> VekSurTo2DGlobalDevDevMapping::Wrap(const VekMathPoint2D& image) const {
  const VekFrFCompositeCurve& meridian = meridian_.GetCompositeCurve();
  const double resolution = meridian.GetTolerance().Resolution();
  const double w = origin_w_ + image.x / length_per_w_;
  if (!meridian.IsClosed() && !VekMathInterval{0, 1}.Contains(w, resolution / meridian_.GetLength()))
    return std::nullopt;
  const VekMathPoint point = meridian_.EvalPoint(w);
  const double radius = GetRevolutionAxis().DistanceTo(point);
  // On the axis there is no radius to divide by, and turning would leave the point in place.
  if (radius <= meridian.GetTolerance().SmallLength()) return point;
  // A meridian that passes through the axis goes on with the far side of the surface.
  if (std::abs(GetAngleOf(point)) > VekPIBY2) return std::nullopt;
  return Turn(point, image.y / radius);
}
