// The cylinder, the cone, the sphere and the torus.

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>

#include "geometry/checks.h"

using namespace vek::geometry;
using enum VekSurDirection;

VEK_REGISTER_GEOMETRY(VekCylinder);
VEK_REGISTER_GEOMETRY(VekCone);
VEK_REGISTER_GEOMETRY(VekSphere);
VEK_REGISTER_GEOMETRY(VekTorus);

namespace {

using Placement = VekElementarySurface::Placement;

// Limits of one turn, as arc length on a circle whose radius is the scale: a scale of 2 gives 0 to
// 4 pi.
VekCrvLimits FullTurn(double scale) { return {0, Vek2PI * scale}; }
VekCrvLimits PoleToPole(double scale) { return {-VekPIBY2 * scale, VekPIBY2 * scale}; }
// The angle lies between -pi and pi, while FullTurn starts at 0. The point (0, -1) gives -pi/2,
// not 3 pi/2, so the result may need a shift by one period to fall within the limits.
double Longitude(const VekMathPoint& local) { return std::atan2(local.y, local.x); }
double DistanceToAxis(const VekMathPoint& local) { return std::hypot(local.x, local.y); }

// Serves the surfaces that close round the axis in u but not in v.
std::optional<double> PeriodRoundAxis(const VekElementarySurface& surface, VekSurDirection direction) {
  return direction == kU ? std::optional(Vek2PI * surface.GetScale(kU)) : std::nullopt;
}

VekIsoShape ShapeOnRuled(VekSurDirection running) { return running == kU ? VekIsoShape::kCircle : VekIsoShape::kLine; }

}  // namespace

VekCylinder* VekGeoFactory::CreateCylinder(const VekMathAxis& frame, double radius, const VekCrvLimits& heights) {
  RequireLength(*this, radius, "The radius of a cylinder");
  // With the radius as scale of u and 1 as scale of v, both parameters measure length on the
  // surface.
  return Make<VekCylinder>(Placement{frame, {radius, 1}}, radius, VekSurLimits{FullTurn(radius), heights});
}

// The radius and the scales in the placement arrive separately and need not agree. Parameter
// ranges must therefore be built from GetScale, and shape from radius_.
VekCylinder::VekCylinder(VekGeoFactory& factory, const Placement& placement, double radius, const VekSurLimits& limits)
    : VekElementarySurface(factory, placement), radius_(radius) {
  RequirePositive(radius, "The radius of a cylinder");
  SetLimits(limits);
}

std::optional<double> VekCylinder::GetPeriod(VekSurDirection direction) const {
  return PeriodRoundAxis(*this, direction);
}
VekIsoShape VekCylinder::GetIsoShape(VekSurDirection running) const { return ShapeOnRuled(running); }
// The results are a plain angle and a height, without the parameter scales.
VekSurParam VekCylinder::Invert(const VekMathPoint& local) const { return {Longitude(local), local.z}; }
VekSurLimits VekCylinder::GetDomain() const { return {FullTurn(GetScale(kU)), kUnbounded}; }

VekSurEvalResult VekCylinder::Evaluate(const VekSurParam& param, int order, Before) const {
  // The two lists hold the distance from the axis and the height, each followed by its derivatives
  // with respect to v divided by its scale. The distance is constant, so it has no derivatives
  // here.
  return Revolve({{radius_}, {param.v / GetScale(kV), 1}}, param.u, order);
}

VekGeometry* VekCylinder::Clone(VekCloneManager& manager) const {
  // The radius follows the transformation's scale while the limits stay, so afterwards u need no
  // longer be arc length.
  return manager.GetFactory().Make<VekCylinder>(MapPlacement(manager, false, true), radius_ * manager.GetScale(),
                                                GetLimits());
}

void VekCylinder::Write(VekObjectWriter& writer) const {
  WritePlacement(writer);
  writer.WriteDouble(radius_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekCylinder::Read(VekObjectReader& reader) {
  // Placement, radius and limits must be read in the order in which Write puts them out.
  const Placement placement = ReadPlacement(reader);
  const double radius = reader.ReadDouble();
  return reader.GetFactory().Make<VekCylinder>(placement, radius, reader.ReadSurLimits());
}

VekCone* VekGeoFactory::CreateCone(const VekMathAxis& frame, double radius, double half_angle,
                                   const VekCrvLimits& ruling_lengths) {
  const double slope = std::sin(half_angle);
  // The radius changes linearly along a ruling, so its maximum is at one end, and the sign of the
  // slope decides which. A radius of 1, a half angle of 30 degrees and lengths 0 to 4 give 3. With
  // -30 degrees the low end wins and gives 1.
  const double widest = radius + std::max(slope * ruling_lengths.low, slope * ruling_lengths.high);
  RequireLength(*this, widest, "The largest radius of a cone");
  return Make<VekCone>(Placement{frame, {widest, 1}}, radius, half_angle,
                       VekSurLimits{FullTurn(widest), ruling_lengths});
}

VekCone::VekCone(VekGeoFactory& factory, const Placement& placement, double radius, double half_angle,
                 const VekSurLimits& limits)
    : VekElementarySurface(factory, placement), radius_(radius), half_angle_(half_angle) {
  // This is the radius at v = 0, which the limits need not include, so zero and negative values
  // are accepted.
  RequireFinite(radius, "The radius of a cone");
  // The negative tolerance narrows the range, so that neither 0 nor a right angle passes. At 0 the
  // sine is zero and GetApexParam would have no finite result. The sign is free: a negative angle
  // makes the cone narrow as v grows.
  if (!VekCrvLimits{0, VekPIBY2}.Contains(std::abs(half_angle), -VekMathEpsilon)) {
    ThrowInvalid("The half angle of a cone", "is not between 0 and a right angle");
  }
  SetLimits(limits);
}

// Solves radius + length * sin = 0 for the length and scales it to v. A radius of 1 and 30 degrees
// give -2 at scale 1.
double VekCone::GetApexParam() const { return -radius_ / std::sin(half_angle_) * GetScale(kV); }
std::optional<double> VekCone::GetPeriod(VekSurDirection direction) const { return PeriodRoundAxis(*this, direction); }
VekIsoShape VekCone::GetIsoShape(VekSurDirection running) const { return ShapeOnRuled(running); }

VekSurParam VekCone::Invert(const VekMathPoint& local) const {
  // Projects the point onto the ruling in its half-plane, which starts at (radius, 0) and runs
  // along (sin, cos). With radius 1 and 30 degrees, a point at distance 3 and height 3.464 gives 1
  // + 3 = 4.
  const double length = (DistanceToAxis(local) - radius_) * std::sin(half_angle_) + local.z * std::cos(half_angle_);
  // A point beyond the apex is clamped to it, since the domain ends there. Clamping works on
  // scaled values, so the scale is multiplied in first and divided out again.
  return {Longitude(local), GetDomain().v.Clamp(length * GetScale(kV)) / GetScale(kV)};
}

VekSurLimits VekCone::GetDomain() const {
  // A very small half angle puts the apex extremely far away, so it is held within the unbounded
  // range.
  const double apex = kUnbounded.Clamp(GetApexParam());
  return {FullTurn(GetScale(kU)),
          half_angle_ > 0 ? VekCrvLimits{apex, kUnbounded.high} : VekCrvLimits{kUnbounded.low, apex}};
}

VekSurEvalResult VekCone::Evaluate(const VekSurParam& param, int order, Before) const {
  const double length = param.v / GetScale(kV);
  const double sin = std::sin(half_angle_);
  const double cos = std::cos(half_angle_);
  return Revolve({{radius_ + length * sin, sin}, {length * cos, cos}}, param.u, order);
}

VekGeometry* VekCone::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().Make<VekCone>(MapPlacement(manager, false, true), radius_ * manager.GetScale(),
                                            half_angle_, GetLimits());
}

void VekCone::Write(VekObjectWriter& writer) const {
  WritePlacement(writer);
  writer.WriteDouble(radius_);
  writer.WriteDouble(half_angle_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekCone::Read(VekObjectReader& reader) {
  const Placement placement = ReadPlacement(reader);
  const double radius = reader.ReadDouble();
  const double half_angle = reader.ReadDouble();
  return reader.GetFactory().Make<VekCone>(placement, radius, half_angle, reader.ReadSurLimits());
}

VekSphere* VekGeoFactory::CreateSphere(const VekMathAxis& frame, double radius) {
  RequireLength(*this, radius, "The radius of a sphere");
  // Both scales are the radius, so v is arc length along a meridian, with 0 at the equator and the
  // poles at the ends.
  return Make<VekSphere>(Placement{frame, {radius, radius}}, radius,
                         VekSurLimits{FullTurn(radius), PoleToPole(radius)});
}

VekSphere::VekSphere(VekGeoFactory& factory, const Placement& placement, double radius, const VekSurLimits& limits)
    : VekElementarySurface(factory, placement), radius_(radius) {
  RequirePositive(radius, "The radius of a sphere");
  SetLimits(limits);
}

std::optional<double> VekSphere::GetPeriod(VekSurDirection direction) const {
  return PeriodRoundAxis(*this, direction);
}
VekSurLimits VekSphere::GetDomain() const { return {FullTurn(GetScale(kU)), PoleToPole(GetScale(kV))}; }

VekSurParam VekSphere::Invert(const VekMathPoint& local) const {
  // The distance is never negative, so the latitude stays between -pi/2 and pi/2.
  return {Longitude(local), std::atan2(local.z, DistanceToAxis(local))};
}

VekSurEvalResult VekSphere::Evaluate(const VekSurParam& param, int order, Before) const {
  const double x = radius_ * std::cos(param.v / GetScale(kV));
  const double z = radius_ * std::sin(param.v / GetScale(kV));
  // Each list holds a value and its first three derivatives by the latitude. Since x' = -z and z'
  // = x, no further sines or cosines are needed.
  return Revolve({{x, -z, -x, z}, {z, x, -z, -x}}, param.u, order);
}

VekGeometry* VekSphere::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().Make<VekSphere>(MapPlacement(manager, false, false), radius_ * manager.GetScale(),
                                              GetLimits());
}

void VekSphere::Write(VekObjectWriter& writer) const {
  WritePlacement(writer);
  writer.WriteDouble(radius_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekSphere::Read(VekObjectReader& reader) {
  const Placement placement = ReadPlacement(reader);
  const double radius = reader.ReadDouble();
  return reader.GetFactory().Make<VekSphere>(placement, radius, reader.ReadSurLimits());
}

VekTorus* VekGeoFactory::CreateTorus(const VekMathAxis& frame, double major_radius, double minor_radius) {
  RequireLength(*this, minor_radius, "The minor radius of a torus");
  // The larger radius scales u: radii of 1 and 2 give a scale of 2 in both directions. The minor
  // radius may exceed the major one.
  const VekSurParam scales{std::max(major_radius, minor_radius), minor_radius};
  return Make<VekTorus>(Placement{frame, scales}, major_radius, minor_radius,
                        VekSurLimits{FullTurn(scales.u), FullTurn(scales.v)});
}

VekTorus::VekTorus(VekGeoFactory& factory, const Placement& placement, double major_radius, double minor_radius,
                   const VekSurLimits& limits)
    : VekElementarySurface(factory, placement), major_radius_(major_radius), minor_radius_(minor_radius) {
  for (const double radius : {major_radius, minor_radius}) RequirePositive(radius, "A radius of a torus");
  SetLimits(limits);
}

VekSurLimits VekTorus::GetDomain() const { return {FullTurn(GetScale(kU)), FullTurn(GetScale(kV))}; }

VekSurParam VekTorus::Invert(const VekMathPoint& local) const {
  // Measures the tube angle about the tube centre on the point's own side of the axis.
  const VekSurParam near_side{Longitude(local), std::atan2(local.z, DistanceToAxis(local) - major_radius_)};
  // A tube wider than the major radius reaches across the axis; limits on that part select the inner sheet.
  const double middle = GetLimits().v.Middle() / GetScale(kV);
  // A negative radius at the middle of v means that this part lies across the axis. The span must
  // also be under half a turn; wider limits keep the near side.
  const bool is_inner_sheet =
      major_radius_ + minor_radius_ * std::cos(middle) < 0 && GetLimits().v.Span() < VekPI * GetScale(kV);
  if (!is_inner_sheet) return near_side;
  // Across the axis the longitude is half a turn off and the distance counts as negative. With
  // radii 1 and 2, a point at distance 1 and height 0 gives atan2(0, -2) = pi, where the radius is
  // 1 - 2 = -1.
  return {near_side.u + VekPI, std::atan2(local.z, -DistanceToAxis(local) - major_radius_)};
}

VekSurEvalResult VekTorus::Evaluate(const VekSurParam& param, int order, Before) const {
  const double x = minor_radius_ * std::cos(param.v / GetScale(kV));
  const double z = minor_radius_ * std::sin(param.v / GetScale(kV));
  // The major radius only shifts the tube's circle outwards, so it enters the value but none of
  // the derivatives.
  return Revolve({{major_radius_ + x, -z, -x, z}, {z, x, -z, -x}}, param.u, order);
}

VekGeometry* VekTorus::Clone(VekCloneManager& manager) const {
  const double scale = manager.GetScale();
  return manager.GetFactory().Make<VekTorus>(MapPlacement(manager, false, false), major_radius_ * scale,
                                             minor_radius_ * scale, GetLimits());
}

void VekTorus::Write(VekObjectWriter& writer) const {
  WritePlacement(writer);
  writer.WriteDouble(major_radius_);
  writer.WriteDouble(minor_radius_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekTorus::Read(VekObjectReader& reader) {
  const Placement placement = ReadPlacement(reader);
  const double major_radius = reader.ReadDouble();
  const double minor_radius = reader.ReadDouble();
  return reader.GetFactory().Make<VekTorus>(placement, major_radius, minor_radius, reader.ReadSurLimits());
}
