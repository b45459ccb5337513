/*
 * Holds what surfaces with a frame and parameter scales have in common, and the plane as the
 * simplest of them. A parameter is the natural value, an angle or a length, times its scale;
 * evaluation divides by the scale and inversion multiplies by it. Derived surfaces supply a
 * meridian to Revolve or evaluate themselves, and use the placement helpers for cloning and
 * streaming. The frame and scales are checked on construction, so created, cloned and read
 * surfaces obey the same rules.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekPlane);

namespace {

void RequireOrthonormal(const VekMathAxis& frame) {
  RequireFinite(frame.GetOrigin(), "The origin of a frame");
  const VekMathVector directions[] = {frame.GetFirstDirection(), frame.GetSecondDirection(), frame.GetThirdDirection()};
  for (int i = 0; i < 3; ++i) {
    // Testing each direction against the next covers all three pairs. Handedness is not tested
    // here, because other surfaces than the plane may have a left-handed frame.
    const double error =
        std::abs(directions[i].SquareNorm() - 1) + std::abs(directions[i].Dot(directions[(i + 1) % 3]));
    // Written as a negated comparison so that a NaN is refused as well. A direction of length
    // 1.000001 has an error of about 2e-6 and fails.
    if (!(error < 1e-7)) ThrowInvalid("The frame of a surface", "is not orthonormal");
  }
}

}  // namespace

VekElementarySurface::VekElementarySurface(VekGeoFactory& factory, const Placement& placement)
    : VekSurface(factory), placement_(placement) {
  RequireOrthonormal(placement.frame);
  // Evaluation divides by the scales, so zero must not get through.
  for (const double scale : {placement.scales.u, placement.scales.v})
    RequirePositive(scale, "The scale of a parameter");
}

VekSurParam VekElementarySurface::GetParam(const VekMathPoint& point) const {
  // The inverse gives one of many equivalent periodic values; the one nearest the middle of the
  // limits is taken. With a period of 2 pi and limits from pi to 3 pi, 0.1 becomes 2 pi + 0.1.
  return NearestPeriodic(FromNatural(Invert(GetAxis().ToLocal(point))), GetLimits().Middle());
}

// Evaluates origin + r(v) * radial(u) + h(v) * axis. `meridian` holds r and h with their
// derivatives by the natural v, and must be filled up to `order`, at most 3. The parameter u still
// includes its scale.
VekSurEvalResult VekElementarySurface::Revolve(const Meridian& meridian, double u, int order) const {
  const VekMathAxis& frame = GetAxis();
  // Chain rule factors, one for each derivative by u or v. With radius 2 and a u scale of 2, du
  // gets the length 0.5 * 2 = 1, so u measures arc length.
  const double a = 1 / placement_.scales.u;
  const double b = 1 / placement_.scales.v;
  const double cos = std::cos(u / placement_.scales.u);
  const double sin = std::sin(u / placement_.scales.u);
  const VekMathVector radial = cos * frame.GetFirstDirection() + sin * frame.GetSecondDirection();
  const VekMathVector around = cos * frame.GetSecondDirection() - sin * frame.GetFirstDirection();
  const double* radius = meridian.radius;
  const auto in_meridian = [&](int k) { return radius[k] * radial + meridian.height[k] * frame.GetThirdDirection(); };

  VekSurEvalResult result;
  result.point = frame.GetOrigin() + in_meridian(0);
  if (order < 1) return result;
  result.du = a * radius[0] * around;
  result.dv = b * in_meridian(1);
  if (order < 2) return result;
  result.duu = -a * a * radius[0] * radial;
  result.duv = a * b * radius[1] * around;
  result.dvv = b * b * in_meridian(2);
  if (order < 3) return result;
  // Differentiating twice more by the angle just negates the vector, so du can be reused.
  result.duuu = -a * a * result.du;
  result.duuv = -a * a * b * radius[1] * radial;
  result.duvv = a * b * b * radius[2] * around;
  result.dvvv = b * b * b * in_meridian(3);
  return result;
}

VekElementarySurface::Placement VekElementarySurface::MapPlacement(const VekCloneManager& manager, bool u_is_length,
                                                                   bool v_is_length) const {
  if (!manager.GetTransformation()) return placement_;
  const VekMathAxis& frame = GetAxis();
  // Each direction is mapped by itself, so a mirror leaves the frame with the other hand.
  Placement image{{manager.Map(frame.GetOrigin()), manager.Map(frame.GetFirstDirection()),
                   manager.Map(frame.GetSecondDirection()), manager.Map(frame.GetThirdDirection())},
                  placement_.scales};
  // Dividing the scale keeps parameters valid on the enlarged surface. At scale factor 2,
  // parameter 10 with scale 1 gets scale 0.5 and so the natural length 20. Angles need no such
  // change.
  if (u_is_length) image.scales.u /= manager.GetScale();
  if (v_is_length) image.scales.v /= manager.GetScale();
  return image;
}

void VekElementarySurface::WritePlacement(VekObjectWriter& writer) const {
  writer.WritePoint(GetAxis().GetOrigin());
  writer.WriteVector(GetAxis().GetFirstDirection());
  writer.WriteVector(GetAxis().GetSecondDirection());
  writer.WriteVector(GetAxis().GetThirdDirection());
  writer.WriteParam(placement_.scales);
}

VekElementarySurface::Placement VekElementarySurface::ReadPlacement(VekObjectReader& reader) {
  const auto direction = [&reader] { return VekMathDirection::FromUnit(reader.ReadVector()); };
  // Braces make C++ evaluate the reads from left to right, matching WritePlacement. With
  // parentheses the order would be unspecified.
  return {VekMathAxis{reader.ReadPoint(), direction(), direction(), direction()}, reader.ReadParam()};
}

VekPlane* VekGeoFactory::CreatePlane(const VekMathPlane& plane) {
  const VekCrvLimits side{-tolerance_.LargeLength(), tolerance_.LargeLength()};
  return CreatePlane(plane, {side, side});
}

VekPlane* VekGeoFactory::CreatePlane(const VekMathPlane& plane, const VekSurLimits& limits) {
  return Make<VekPlane>(VekPlane::Placement{VekMathAxis(plane)}, limits);
}

VekPlane::VekPlane(VekGeoFactory& factory, const Placement& placement, const VekSurLimits& limits)
    : VekElementarySurface(factory, placement) {
  // The normal then equals first x second, which lets GetMathPlane pass on two directions without
  // losing the third.
  if (!placement.frame.IsRightHanded()) ThrowInvalid("The frame of a plane", "is left-handed");
  SetLimits(limits);
}

VekMathPlane VekPlane::GetMathPlane() const {
  return VekMathPlane::FromOrthonormal(GetAxis().GetOrigin(), GetAxis().GetFirstDirection(),
                                       GetAxis().GetSecondDirection());
}

VekMathPoint VekPlane::EvalPoint(const VekSurParam& param) const {
  const VekSurParam natural = ToNatural(param);
  return GetAxis().GetOrigin() + natural.u * GetAxis().GetFirstDirection() + natural.v * GetAxis().GetSecondDirection();
}

// The order is ignored: first derivatives are constant and filled in on each call, and the higher
// ones keep their initial value.
VekSurEvalResult VekPlane::Evaluate(const VekSurParam& param, int, Before) const {
  VekSurEvalResult result;
  result.point = VekPlane::EvalPoint(param);
  result.du = GetAxis().GetFirstDirection() / GetScale(VekSurDirection::kU);
  result.dv = GetAxis().GetSecondDirection() / GetScale(VekSurDirection::kV);
  return result;
}

VekSurLimits VekPlane::GetDomain() const { return {kUnbounded, kUnbounded}; }

VekGeometry* VekPlane::Clone(VekCloneManager& manager) const {
  Placement image = MapPlacement(manager, true, true);
  // Rebuilding the frame from its plane makes it right-handed again. The u and v directions stay,
  // so the limits still fit.
  if (manager.IsMirror()) image.frame = VekMathAxis(image.frame.GetPlane());
  return manager.GetFactory().Make<VekPlane>(image, GetLimits());
}

void VekPlane::Write(VekObjectWriter& writer) const {
  WritePlacement(writer);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekPlane::Read(VekObjectReader& reader) {
  const Placement placement = ReadPlacement(reader);
  return reader.GetFactory().Make<VekPlane>(placement, reader.ReadSurLimits());
}
