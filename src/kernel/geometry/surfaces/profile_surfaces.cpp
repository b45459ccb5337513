/*
 * Sweeps a profile curve into a surface, either along a straight vector or round an axis, with u
 * following the profile and v the sweep. The factory methods check the shape and choose the scale
 * of v. The constructors repeat the basic checks, because Clone and Read reach them through Make
 * without passing the factory methods. Evaluation takes the profile's derivatives at u and
 * combines them with the sweep at v. Period, knots and domain in u are asked of the stored
 * profile, so it must be in place before any limits are checked.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/profile_surfaces.h>

#include "geometry/checks.h"
#include "geometry/knots.h"

using namespace vek::geometry;
using enum VekSurDirection;

VEK_REGISTER_GEOMETRY(VekTabulatedCylinder);
VEK_REGISTER_GEOMETRY(VekRevolutionSurface);

namespace {

// Surfaces refer to the leaf of an edge curve, not to the edge curve itself. Any other curve is
// returned as it is. The factory check runs on the curve that the caller passed in.
VekCurve* LeafOf(VekGeoFactory& factory, VekCurve& profile) {
  RequireSameFactory(factory, profile);
  const auto* edge_curve = profile.As<VekEdgeCurve>();
  return edge_curve ? &edge_curve->GetLeafCurve() : &profile;
}

VekIsoShape ShapeOf(const VekCurve& profile) {
  if (profile.AsLine()) return VekIsoShape::kLine;
  return profile.AsCircle() ? VekIsoShape::kCircle : VekIsoShape::kGeneral;
}

/// The largest sampled distance of a curve from a line.
double Reach(const VekCurve& curve, const VekMathPoint& origin, const VekMathDirection& direction) {
  constexpr int kSteps = 32;
  double reach = 0;
  for (int i = 0; i <= kSteps; ++i) {
    const VekMathPoint point = curve.EvalPoint(curve.GetLimits().At(static_cast<double>(i) / kSteps));
    // Only the part perpendicular to the line counts, so sliding a point along the line changes
    // nothing.
    reach = std::max(reach, (point - origin).Rejection(direction).Norm());
  }
  return reach;
}

}  // namespace

VekTabulatedCylinder* VekGeoFactory::CreateTabulatedCylinder(VekCurve& profile, const VekMathVector& direction,
                                                             const VekCrvLimits& lengths) {
  RequirePositive(direction.Norm(), "The length of a tabulated cylinder's direction");
  // The line starts at the profile's own start point, so a reach near zero means that the profile
  // is straight and parallel to the direction. Sweeping it would give a line, not a surface.
  if (Reach(profile, profile.GetStartPoint(), direction) <= tolerance_.SmallLength()) {
    ThrowInvalid("The profile of a tabulated cylinder", "runs along its direction");
  }
  // The unit vector makes v a length: a direction of (0, 0, 5) with lengths 0 to 2 gives a height
  // of 2, not 10.
  return Make<VekTabulatedCylinder>(profile, direction.Normalized(), VekSurLimits{profile.GetLimits(), lengths});
}

VekTabulatedCylinder::VekTabulatedCylinder(VekGeoFactory& factory, VekCurve& profile, const VekMathVector& velocity,
                                           const VekSurLimits& limits)
    : VekSurface(factory), profile_(LeafOf(factory, profile)), velocity_(velocity) {
  RequirePositive(velocity.Norm(), "The length of a tabulated cylinder's direction");
  // SetLimits asks GetDomain and GetPeriod, which read profile_, so it has to run in this body
  // after the members are set.
  SetLimits(limits);
}

VekMathPoint VekTabulatedCylinder::EvalPoint(const VekSurParam& param) const {
  return profile_->EvalPoint(param.u) + param.v * velocity_;
}

VekSurEvalResult VekTabulatedCylinder::Evaluate(const VekSurParam& param, int order, Before before) const {
  const VekCrvEvalResult profile = profile_->Eval(param.u, order, SideOf(before.u));
  // The point is linear in v, so the mixed derivatives and those of second and third order in v
  // are zero.
  return {profile.point + param.v * velocity_, profile.d1, velocity_, profile.d2, {}, {}, profile.d3, {}, {}, {}};
}

std::optional<double> VekTabulatedCylinder::GetPeriod(VekSurDirection direction) const {
  return direction == kU ? profile_->GetPeriod() : std::nullopt;
}

std::vector<VekKnot> VekTabulatedCylinder::GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const {
  return direction == kU ? profile_->GetInnerKnots(limits) : std::vector<VekKnot>();
}

VekIsoShape VekTabulatedCylinder::GetIsoShape(VekSurDirection running) const {
  return running == kU ? ShapeOf(*profile_) : VekIsoShape::kLine;
}

VekSurLimits VekTabulatedCylinder::GetDomain() const { return {profile_->GetMaxLimits(), kUnbounded}; }

void VekTabulatedCylinder::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(profile_); }

VekGeometry* VekTabulatedCylinder::Clone(VekCloneManager& manager) const {
  // The limits go over unchanged, so a change of length must be carried by the velocity. This is
  // why the constructor takes any positive length and not just unit vectors.
  return manager.GetFactory().Make<VekTabulatedCylinder>(manager.Image(*profile_), manager.Map(velocity_), GetLimits());
}

void VekTabulatedCylinder::Write(VekObjectWriter& writer) const {
  writer.WriteObject(profile_);
  writer.WriteVector(velocity_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekTabulatedCylinder::Read(VekObjectReader& reader) {
  // The reads follow the order in Write. They go into locals because C++ leaves the evaluation
  // order of arguments open, so only the last read may stand inside the call.
  VekCurve& profile = reader.ReadObject<VekCurve>();
  const VekMathVector velocity = reader.ReadVector();
  return reader.GetFactory().Make<VekTabulatedCylinder>(profile, velocity, reader.ReadSurLimits());
}

VekRevolutionSurface* VekGeoFactory::CreateRevolutionSurface(VekCurve& profile, const VekMathPoint& origin,
                                                             const VekMathVector& axis, const VekCrvLimits& angles) {
  RequireFinite(origin, "The origin of an axis");
  RequirePositive(axis.Norm(), "The length of an axis");
  // The scale turns angles into v, which thus measures arc length on the widest sampled circle.
  // With a reach of 2, angles from 0 to pi become limits from 0 to 2 pi.
  const double scale = Reach(profile, origin, axis);
  RequireLength(*this, scale, "The distance of a profile from its axis");
  return Make<VekRevolutionSurface>(profile, origin, VekMathDirection(axis), scale,
                                    VekSurLimits{profile.GetLimits(), {angles.low * scale, angles.high * scale}});
}

VekRevolutionSurface::VekRevolutionSurface(VekGeoFactory& factory, VekCurve& profile, const VekMathPoint& origin,
                                           const VekMathDirection& axis, double scale, const VekSurLimits& limits)
    : VekSurface(factory), profile_(LeafOf(factory, profile)), origin_(origin), axis_(axis), scale_(scale) {
  RequireFinite(origin, "The origin of an axis");
  // The negated comparison also rejects a NaN, for which a plain "greater or equal" test would be
  // false.
  if (!(std::abs(axis.Norm() - 1) < 1e-9)) ThrowInvalid("The direction of an axis", "is no unit vector");
  RequirePositive(scale, "The scale of an angle");
  SetLimits(limits);
}

VekSurEvalResult VekRevolutionSurface::Evaluate(const VekSurParam& param, int order, Before before) const {
  const VekCrvEvalResult profile = profile_->Eval(param.u, order, SideOf(before.u));
  const double cos = std::cos(GetAngle(param.v));
  const double sin = std::sin(GetAngle(param.v));
  // Rotates a vector about the axis. The part along the axis stays, and at angle zero both added
  // terms vanish.
  const auto turned = [&](const VekMathVector& vector) {
    return vector + (cos - 1) * vector.Rejection(axis_) + sin * axis_.Cross(vector);
  };
  // Differentiating a rotated vector by the angle is a cross product with the axis, and dividing
  // by the scale converts that to v. With scale 2, axis z and arm (2, 0, 0), dv is (0, 1, 0) and
  // dvv is (-0.5, 0, 0). Applying it again to a result therefore gives the next derivative in v.
  const auto by_v = [&](const VekMathVector& vector) { return axis_.Cross(vector) / scale_; };

  VekSurEvalResult result;
  const VekMathVector arm = turned(profile.point - origin_);
  result.point = origin_ + arm;
  if (order < 1) return result;
  result.du = turned(profile.d1);
  result.dv = by_v(arm);
  if (order < 2) return result;
  result.duu = turned(profile.d2);
  result.duv = by_v(result.du);
  result.dvv = by_v(result.dv);
  if (order < 3) return result;
  result.duuu = turned(profile.d3);
  result.duuv = by_v(result.duu);
  result.duvv = by_v(result.duv);
  result.dvvv = by_v(result.dvv);
  return result;
}

std::optional<double> VekRevolutionSurface::GetPeriod(VekSurDirection direction) const {
  return direction == kU ? profile_->GetPeriod() : Vek2PI * scale_;
}

std::vector<VekKnot> VekRevolutionSurface::GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const {
  return direction == kU ? profile_->GetInnerKnots(limits) : std::vector<VekKnot>();
}

VekIsoShape VekRevolutionSurface::GetIsoShape(VekSurDirection running) const {
  return running == kU ? ShapeOf(*profile_) : VekIsoShape::kCircle;
}

VekSurLimits VekRevolutionSurface::GetDomain() const { return {profile_->GetMaxLimits(), {0, Vek2PI * scale_}}; }

void VekRevolutionSurface::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(profile_); }

VekGeometry* VekRevolutionSurface::Clone(VekCloneManager& manager) const {
  // For example, a mirror in the plane z = 0 maps the axis z to -z but leaves turns in that plane
  // as they were, so the copy needs z again.
  VekMathDirection axis = axis_;
  // A mirrored right-handed turn is right-handed about the opposite direction.
  if (manager.GetTransformation()) axis = manager.Map(manager.IsMirror() ? -axis_ : axis_);
  // The scale is copied as it is, because the unchanged limits in v stand for the same angles only
  // with the same scale.
  return manager.GetFactory().Make<VekRevolutionSurface>(manager.Image(*profile_), manager.Map(origin_), axis, scale_,
                                                         GetLimits());
}

void VekRevolutionSurface::Write(VekObjectWriter& writer) const {
  writer.WriteObject(profile_);
  writer.WritePoint(origin_);
  writer.WriteVector(axis_);
  writer.WriteDouble(scale_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekRevolutionSurface::Read(VekObjectReader& reader) {
  VekCurve& profile = reader.ReadObject<VekCurve>();
  const VekMathPoint origin = reader.ReadPoint();
  // The stored components are taken over without normalizing, and the constructor checks that
  // their length is 1.
  const VekMathDirection axis = VekMathDirection::FromUnit(reader.ReadVector());
  const double scale = reader.ReadDouble();
  return reader.GetFactory().Make<VekRevolutionSurface>(profile, origin, axis, scale, reader.ReadSurLimits());
}
