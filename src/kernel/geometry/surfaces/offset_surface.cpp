/*
 * Implements the surface at a fixed distance along the normal of a basis surface, and the factory
 * functions that create it. Points and derivatives are those of the basis plus the offset times
 * those of its normal, so evaluating needs one derivative more of the basis. CreateParallelSurface
 * prefers an exact elementary surface and falls back to an offset surface. A basis is never an
 * offset surface itself; CreateOffsetSurface merges nested offsets to keep it so.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces.h>

#include "geometry/checks.h"
#include "geometry/knots.h"
#include "geometry/surfaces/normal.h"

using namespace vek::geometry;
using enum VekSurDirection;

VEK_REGISTER_GEOMETRY(VekOffsetSurface);

namespace {

/// The third derivatives of the normal by one parameter and any two others.
struct NormalThirds {
  VekMathVector uu, uv, vv;
};

/// Differences are one-sided, so that they stay on the patch that is being evaluated.
NormalThirds DifferentiateNormal(const VekSurface& basis, const VekSurParam& param, const VekSurNormal& normal,
                                 VekSurDirection direction, VekKnotSide u_side, VekKnotSide v_side) {
  const double turning = (direction == kU ? normal.du : normal.dv).Norm();
  // The step shrinks where the normal turns fast: at a turning rate of 100 the size is at most
  // 0.01 and the step 1e-7. Where the normal does not turn, the span alone decides, which avoids
  // dividing by zero.
  const double size = std::min(basis.GetLimits()[direction].Span(), turning > 0 ? 1 / turning : VekMathInfinite);
  VekSurParam step;
  step[direction] = ((direction == kU ? u_side : v_side) == VekKnotSide::kBefore ? -1e-5 : 1e-5) * size;
  const VekSurNormal near = basis.EvalNormal(param + step, 2, u_side, v_side);
  const VekSurNormal far = basis.EvalNormal(param + 2 * step, 2, u_side, v_side);
  const auto difference = [&](VekMathVector VekSurNormal::*member) {
    // A one-sided difference that is exact for quadratics. For x + x^2 at 0 with step 1 it gives
    // (4 * 2 - 0 - 6) / 2 = 1. The step has a sign, so the formula holds in both directions.
    return (4 * (near.*member) - 3 * (normal.*member) - far.*member) / (2 * step[direction]);
  };
  return {difference(&VekSurNormal::duu), difference(&VekSurNormal::duv), difference(&VekSurNormal::dvv)};
}

VekSurface* ParallelCone(VekGeoFactory& factory, const VekCone& cone, double outwards) {
  const double sin = std::sin(cone.GetHalfAngle());
  const double radius = cone.GetRadius() + outwards * std::cos(cone.GetHalfAngle());
  VekCone::Placement placement = cone.GetPlacement();
  // The outward normal of a cone leans against the axis, so the reference circle moves along the
  // axis as it grows. At a half angle of 30 degrees, an offset of 2 adds 1.73 to the radius and
  // moves the origin back by 1. Each point keeps its parameters this way.
  placement.frame.SetOrigin(placement.frame.GetOrigin() - outwards * sin * placement.frame.GetThirdDirection());
  // Moving inwards cuts the tip off.
  VekSurLimits limits = cone.GetLimits();
  double& narrow_end = sin > 0 ? limits.v.low : limits.v.high;
  // The radius reaches zero at the natural v = -radius / sin. With radius 1 and sin 0.5 the tip is
  // at -2, so at scale 1 limits from -3 to 5 become -2 to 5. A tip outside the limits on the
  // narrow side changes nothing.
  narrow_end = limits.v.Clamp(-radius / sin * placement.scales.v);
  return factory.Make<VekCone>(placement, radius, cone.GetHalfAngle(), limits);
}

}  // namespace

VekOffsetSurface* VekGeoFactory::CreateOffsetSurface(VekSurface& basis, double offset) {
  const VekSurLimits& limits = basis.GetLimits();
  const auto* inner = basis.As<VekOffsetSurface>();
  if (!inner) return Make<VekOffsetSurface>(basis, offset, limits);
  // Beyond a centre of curvature the normal of an offset surface is opposite to that of its basis.
  VekSurface& first = inner->GetBasisSurface();
  const bool is_flipped = inner->EvalNormal(limits.Middle()).Dot(first.EvalNormal(limits.Middle())) < 0;
  // With an inner offset of 3, a further 2 gives 5, or 1 if the normal is flipped. The flip is
  // judged at the middle of the limits and applied to the whole surface.
  return Make<VekOffsetSurface>(first, inner->GetOffset() + (is_flipped ? -offset : offset), limits);
}

VekSurface* VekGeoFactory::CreateParallelSurface(VekSurface& basis, double offset) {
  const auto* elementary = basis.As<VekElementarySurface>();
  if (!elementary) return CreateOffsetSurface(basis, offset);
  VekElementarySurface::Placement placement = elementary->GetPlacement();
  const VekSurLimits& limits = basis.GetLimits();
  // In a right-handed frame the normal points away from the axis or centre; a left-handed one
  // reverses it, and with it the sense of the offset.
  const double outwards = placement.frame.IsRightHanded() ? offset : -offset;
  const auto grown = [&](double radius, double by) {
    RequireLength(*this, radius + by, "The radius of a parallel surface");
    return radius + by;
  };
  if (const auto* cone = basis.As<VekCone>()) return ParallelCone(*this, *cone, outwards);
  if (const auto* cylinder = basis.As<VekCylinder>()) {
    return Make<VekCylinder>(placement, grown(cylinder->GetRadius(), outwards), limits);
  }
  if (const auto* sphere = basis.As<VekSphere>())
    return Make<VekSphere>(placement, grown(sphere->GetRadius(), outwards), limits);
  if (const auto* torus = basis.As<VekTorus>()) {
    // On the inner sheet of a torus that crosses its axis, the normal points into the tube.
    const double angle = torus->ToNatural(limits.Middle()).v;
    // With major radius 1 and minor radius 2, the inner sheet runs from 120 to 240 degrees, less
    // than half a turn. The span is tested so that limits reaching round more of the tube are not
    // taken for it.
    const bool is_inner = torus->GetMajorRadius() + torus->GetMinorRadius() * std::cos(angle) < 0 &&
                          limits.v.Span() < VekPI * placement.scales.v;
    return Make<VekTorus>(placement, torus->GetMajorRadius(),
                          grown(torus->GetMinorRadius(), is_inner ? -outwards : outwards), limits);
  }
  // `offset` can be used as it is, because a plane's frame is right-handed and its third direction
  // is the normal.
  placement.frame.SetOrigin(placement.frame.GetOrigin() + offset * placement.frame.GetThirdDirection());
  return Make<VekPlane>(placement, limits);
}

VekOffsetSurface::VekOffsetSurface(VekGeoFactory& factory, VekSurface& basis, double offset, const VekSurLimits& limits)
    : VekSurface(factory), basis_(&basis), offset_(offset) {
  RequireSameFactory(factory, basis);
  RequireFinite(offset, "The offset of a surface");
  if (basis.As<VekOffsetSurface>()) ThrowInvalid("The basis of an offset surface", "is an offset surface");
  SetLimits(limits);
}

VekSurEvalResult VekOffsetSurface::Evaluate(const VekSurParam& param, int order, Before before) const {
  const VekKnotSide u_side = SideOf(before.u);
  const VekKnotSide v_side = SideOf(before.v);
  // Normals come with at most two derivatives in closed form, since a third would need fourth
  // derivatives of the basis. Third order is completed by differences below.
  const int normal_order = std::min(order, 2);
  // The result starts as the basis's own values, one order beyond the normal's. Entries above the
  // requested order therefore do not describe the offset surface.
  VekSurEvalResult result = basis_->Eval(param, normal_order + 1, u_side, v_side);
  const std::optional<VekSurNormal> regular = RegularNormal(result, normal_order);
  const VekSurNormal normal = regular ? *regular : SingularNormal(*basis_, param, normal_order);
  result.point += offset_ * normal.normal;
  result.du += offset_ * normal.du;
  result.dv += offset_ * normal.dv;
  result.duu += offset_ * normal.duu;
  result.duv += offset_ * normal.duv;
  result.dvv += offset_ * normal.dvv;
  if (order < 3) return result;
  // Differences by u give the uuu and uuv terms, those by v the uvv and vvv terms.
  const NormalThirds by_u = DifferentiateNormal(*basis_, param, normal, kU, u_side, v_side);
  const NormalThirds by_v = DifferentiateNormal(*basis_, param, normal, kV, u_side, v_side);
  result.duuu += offset_ * by_u.uu;
  result.duuv += offset_ * by_u.uv;
  result.duvv += offset_ * by_v.uv;
  result.dvvv += offset_ * by_v.vv;
  return result;
}

std::vector<VekKnot> VekOffsetSurface::GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const {
  std::vector<VekKnot> knots = basis_->GetInnerKnots(direction, limits);
  // The normal uses up one derivative, so a knot where the basis is C2 is C1 here. Continuity 0
  // stays 0.
  for (VekKnot& knot : knots) knot.continuity = std::max(0, knot.continuity - 1);
  return knots;
}

VekIsoShape VekOffsetSurface::GetIsoShape(VekSurDirection running) const {
  // Offsetting moves the straight lines of a tabulated cylinder and the circles of a revolution
  // surface as a whole, but changes the shape of their profiles. Elementary surfaces keep both
  // families.
  const bool is_kept = basis_->As<VekElementarySurface>() ||
                       (running == kV && (basis_->As<VekTabulatedCylinder>() || basis_->As<VekRevolutionSurface>()));
  return is_kept ? basis_->GetIsoShape(running) : VekIsoShape::kGeneral;
}

void VekOffsetSurface::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(basis_); }

VekGeometry* VekOffsetSurface::Clone(VekCloneManager& manager) const {
  // Mirroring reverses du x dv relative to the mirrored normal, so the offset changes sign: 3
  // under a mirror with scale 2 becomes -6.
  const double offset = offset_ * (manager.IsMirror() ? -manager.GetScale() : manager.GetScale());
  // Made directly, since the stored basis is no offset surface and this surface's own limits must
  // be kept rather than taken from the basis.
  return manager.GetFactory().Make<VekOffsetSurface>(manager.Image(*basis_), offset, GetLimits());
}

void VekOffsetSurface::Write(VekObjectWriter& writer) const {
  writer.WriteObject(basis_);
  writer.WriteDouble(offset_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekOffsetSurface::Read(VekObjectReader& reader) {
  VekSurface& basis = reader.ReadObject<VekSurface>();
  const double offset = reader.ReadDouble();
  return reader.GetFactory().Make<VekOffsetSurface>(basis, offset, reader.ReadSurLimits());
}
