/*
 * Builds straight lines in a surface's (u, v) plane, with points origin + t * velocity, and finds
 * out when their image in space is a line or a circle. ShapeOf asks the surface for the kind of
 * curve, and AsLine and AsEllipse then derive its form from an evaluation at parameter 0.
 * CreateIsoCurve builds on this to replace a p-line of constant u or v by a plain curve in space
 * where it can.
 */
#include <vek/geometry/curves/conics.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/nurbs_surface.h>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekPLine);

namespace {

// On a plane every p-line is straight. Elsewhere only lines of constant u or v are recognised, and
// the surface is asked about the direction that runs, not the one that stands still.
VekIsoShape ShapeOf(const VekPLine& line) {
  if (line.GetSurface().IsATypeOf(VekGeometricType::kPlane)) return VekIsoShape::kLine;
  const std::optional<VekSurDirection> constant = line.GetConstantDirection();
  return constant ? line.GetSurface().GetIsoShape(VekOtherDirection(*constant)) : VekIsoShape::kGeneral;
}

/// Whether a length computed at `point` is more than rounding noise, as it is not at a pole.
bool IsSignificant(double length, const VekMathPoint& point) {
  // The bound grows with the distance from the origin, as rounding does; the 1e-3 keeps it above
  // zero at the origin itself.
  return length > 100 * VekMathEpsilon * (1e-3 + point.AsVector().Norm());
}

}  // namespace

VekPLine* VekGeoFactory::CreatePLine(VekSurface& surface, const VekSurParam& start, const VekSurParam& end) {
  const double length = start.DistanceTo(end);
  // Must precede the comparison below, which is false for NaN and would let it through.
  RequireFinite(length, "The length of a p-line");
  if (length <= tolerance_.LengthEpsilon()) ThrowInvalid("The length of a p-line", "is zero");
  // Dividing by the length makes the parameter the distance in (u, v): from (1, 1) to (4, 5) the
  // length is 5, the velocity (0.6, 0.8) and the limits 0 to 5.
  return CreatePLine(surface, start, (end - start) / length, {0, length});
}

VekPLine* VekGeoFactory::CreatePLine(VekSurface& surface, const VekSurParam& origin, const VekSurParam& velocity,
                                     const VekCrvLimits& limits) {
  return Make<VekPLine>(surface, origin, velocity, limits);
}

VekPLine* VekGeoFactory::CreateIsoPLine(VekSurface& surface, VekSurDirection constant, double value) {
  const VekSurDirection running = VekOtherDirection(constant);
  VekSurParam origin;
  VekSurParam velocity;
  origin[constant] = value;
  velocity[running] = 1;
  // At unit velocity the parameter advances exactly as the running coordinate does, so the
  // surface's limits in that direction serve unchanged.
  return CreatePLine(surface, origin, velocity, surface.GetLimits()[running]);
}

VekCurve* VekGeoFactory::CreateIsoCurve(VekSurface& surface, VekSurDirection constant, double value) {
  // Claims everything made below, so the p-line goes at the end unless it is itself kept or still
  // in use.
  VekFactoryScope scope(*this);
  VekPLine* on_surface = CreateIsoPLine(surface, constant, value);
  const VekCrvLimits limits = on_surface->GetLimits();
  if (const auto line = on_surface->AsLine()) return scope.Keep(Make<VekLine>(*line, limits));
  if (const auto circle = on_surface->AsCircle()) {
    return scope.Keep(
        Make<VekCircle>(VekConic::Shape{circle->center, circle->first, circle->second, circle->scale}, limits));
  }
  const auto* nurbs = surface.As<VekNurbsSurface>();
  // With neither a simple form nor a NURBS surface to take a curve from, the p-line itself is the
  // answer.
  if (!nurbs) return scope.Keep(on_surface);
  VekCurve* curve = CreateNurbsCurve(nurbs->GetIsoData(constant, value));
  curve->SetLimits(limits);
  return scope.Keep(curve);
}

VekPLine::VekPLine(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& origin, const VekSurParam& velocity,
                   const VekCrvLimits& limits)
    : VekPCurve(factory, surface), origin_(origin), velocity_(velocity) {
  RequireFinite(origin, "The origin of a p-line");
  RequirePositive(velocity.Norm(), "The length of a p-line's direction");
  SetLimits(limits);
}

std::optional<VekSurDirection> VekPLine::GetConstantDirection() const {
  // The test is relative, so the length of the velocity does not matter: (0, 5) and (0, 0.01) both
  // hold u constant. The constructor has ruled out a zero velocity, which would pass as constant
  // u.
  if (std::abs(velocity_.u) <= VekMathEpsilon * std::abs(velocity_.v)) return VekSurDirection::kU;
  if (std::abs(velocity_.v) <= VekMathEpsilon * std::abs(velocity_.u)) return VekSurDirection::kV;
  return std::nullopt;
}

VekPCurve* VekPLine::CopyOnto(VekSurface& surface, const VekSurParamMap& map) const {
  return surface.GetFactory().CreatePLine(surface, map.Map(origin_), map.MapVector(velocity_), GetLimits());
}

std::optional<VekLineForm> VekPLine::AsLine() const {
  if (ShapeOf(*this) != VekIsoShape::kLine) return std::nullopt;
  const VekCrvEvalResult eval = Eval(0);
  // The derivative vanishes where the whole line maps to one point, which has no direction to
  // give.
  if (eval.d1.SquareNorm() == 0) return std::nullopt;
  return VekLineForm{eval.point, eval.d1};
}

std::optional<VekEllipseForm> VekPLine::AsEllipse() const {
  if (ShapeOf(*this) != VekIsoShape::kCircle) return std::nullopt;
  const VekCrvEvalResult eval = Eval(0, 2);
  if (eval.d2.SquareNorm() == 0) return std::nullopt;
  // At w radians per unit of parameter, a circle of radius r has |d1| = rw and |d2| = rw², so the
  // scale is 1/w. For r = 3 and w = 2 these are 6 and 12, the scale is 0.5 and the radial vector
  // has length 0.25 * 12 = 3. It points away from the centre, against d2.
  const double scale = eval.d1.Norm() / eval.d2.Norm();
  const VekMathVector radial = -scale * scale * eval.d2;
  // Close to a pole the circle shrinks to rounding noise, and its radius and centre would mean
  // nothing.
  if (!IsSignificant(radial.Norm(), eval.point)) return std::nullopt;
  return VekEllipseForm{eval.point - radial, radial, scale * eval.d1, scale};
}

VekPCrvEvalResult VekPLine::EvaluateUV(VekCrvParam param, int, bool) const {
  return {origin_ + param * velocity_, velocity_, {}, {}};
}

VekCrvLimits VekPLine::GetDomain() const { return kUnbounded; }

void VekPLine::Write(VekObjectWriter& writer) const {
  writer.WriteObject(&GetSurface());
  writer.WriteParam(origin_);
  writer.WriteParam(velocity_);
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekPLine::Read(VekObjectReader& reader) {
  VekSurface& surface = reader.ReadObject<VekSurface>();
  // Named locals fix the order of the reads to that of Write; as arguments of one call they could
  // be evaluated in any order.
  const VekSurParam origin = reader.ReadParam();
  const VekSurParam velocity = reader.ReadParam();
  return reader.GetFactory().CreatePLine(surface, origin, velocity, reader.ReadCrvLimits());
}
