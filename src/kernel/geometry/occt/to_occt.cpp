/*
 * Converts our curves, surfaces and p-curves to Open CASCADE geometry, each with a map from our
 * parameters to theirs. Exact forms are tried first; what has none is approximated by a B-spline
 * over the given limits, at our own parameters. Swept surfaces convert their profile and build its
 * map and error into their own result. P-curves are carried into the parameter plane of the
 * converted surface, so the map of that surface must be known first. The adaptors wrap the same
 * conversions, except that a space curve without an exact form is evaluated directly. The public
 * functions do their work inside `Guarded`.
 */
#include "geometry/occt/to_occt.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>

#include "geometry/knots.h"
#include "geometry/nurbs/splines.h"
#include "geometry/occt/approximation.h"
#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"
#include "geometry/occt/own_curve_adaptor.h"

namespace vek::geometry {
namespace {

using enum VekSurDirection;

// Declared early because the search is recursive: a curve can be an iso-curve of a surface that is
// swept from another curve.
std::optional<OcctCurve> ExactCurve(const VekCurve& curve);

/// An ellipse as Open CASCADE wants it: starting at an end of its major axis.
struct PrincipalEllipse {
  // `form` must stay the first member, since the others are computed from it. The minimum keeps
  // rounding on a near-circle from making the minor radius the larger one, which `Geom_Ellipse`
  // rejects. The map divides by the scale and then subtracts the angle of the new start: with
  // scale 2 and angle 0.5, parameter 3 becomes 1.5 - 0.5 = 1.
  explicit PrincipalEllipse(const VekEllipseForm& ellipse)
      : form(ellipse.StartedAt(ellipse.GetMajorAxisAngle())),
        major(form.first.Norm()),
        minor(std::min(major, form.second.Norm())),
        map{1 / form.scale, -ellipse.GetMajorAxisAngle()} {}

  VekEllipseForm form;
  double major;
  double minor;
  CurveParamMap map;
};

OcctCurve EllipseToOcct(const VekEllipseForm& ellipse) {
  const auto [form, major, minor, map] = PrincipalEllipse(ellipse);
  if (form.IsCircular()) return {new Geom_Circle(ToOcct(form.GetPlane()), major), map};
  return {new Geom_Ellipse(ToOcct(form.GetPlane()), major, minor), map};
}

// Open CASCADE's parabola parameter is the distance along the y axis of its frame, so the length
// of the second vector enters the factor: length 6 and scale 2 give 3. A hyperbola's parameter is
// the argument of cosh and sinh, so only the scale counts.
OcctCurve OpenConicToOcct(const VekConic& conic) {
  const VekConic::Shape& shape = conic.GetShape();
  if (const auto* parabola = conic.As<VekParabola>()) {
    return {new Geom_Parabola(ToOcct(conic.GetPlane()), parabola->GetFocalLength()),
            {shape.second.Norm() / shape.scale}};
  }
  return {new Geom_Hyperbola(ToOcct(conic.GetPlane()), shape.first.Norm(), shape.second.Norm()), {1 / shape.scale}};
}

/// The same B-spline with `map` applied to its control points.
template <class Map>
VekNurbsCurveData MapControlPoints(const VekPNurbs& curve, const Map& map) {
  // Knots and weights carry over unchanged, which gives the image of the curve only if `map` is
  // affine.
  VekPNurbsData data = curve.GetData();
  VekNurbsCurveData image{std::move(data.knots), {}, std::move(data.weights)};
  for (const VekSurParam& point : data.points) image.points.push_back(map(point));
  return image;
}

OcctSurface ElementaryToOcct(const VekElementarySurface& surface) {
  gp_Ax3 frame = ToOcct(surface.GetAxis());
  SurfaceParamMap map{{1 / surface.GetScale(kU)}, {1 / surface.GetScale(kV)}};
  if (const auto* cylinder = surface.As<VekCylinder>())
    return {new Geom_CylindricalSurface(frame, cylinder->GetRadius()), map};
  if (const auto* sphere = surface.As<VekSphere>()) return {new Geom_SphericalSurface(frame, sphere->GetRadius()), map};
  if (const auto* torus = surface.As<VekTorus>()) {
    return {new Geom_ToroidalSurface(frame, torus->GetMajorRadius(), torus->GetMinorRadius()), map};
  }
  const auto* cone = surface.As<VekCone>();
  if (!cone) return {new Geom_Plane(frame), map};
  if (cone->GetRadius() < 0) {  // Its frame is beyond the apex, which theirs cannot be.
    frame.SetLocation(ToOcct(cone->GetApex()));
    // Makes their v zero at the apex, to match the moved frame and the radius of 0 below. With
    // scale 2 and the apex at v = 8, the factor is 0.5 and the shift -4, so v = 10 becomes 1.
    map.v.shift = -map.v.factor * cone->GetApexParam();
  }
  return {new Geom_ConicalSurface(frame, cone->GetHalfAngle(), std::max(0.0, cone->GetRadius())), map};
}

// Open CASCADE extrudes along a unit direction, so the length of the velocity becomes the factor
// of v: at length 3, v = 2 becomes 6.
OcctSurface Extrude(const VekTabulatedCylinder& surface, const OcctCurve& profile) {
  return {new Geom_SurfaceOfLinearExtrusion(profile.handle, ToOcctDir(surface.GetVelocity())),
          {profile.map, {surface.GetVelocity().Norm()}},
          profile.error};
}

OcctSurface Revolve(const VekRevolutionSurface& surface, const OcctCurve& profile) {
  const gp_Ax1 axis(ToOcct(surface.GetAxisOrigin()), ToOcctDir(surface.GetAxisDirection()));
  // Their u is the angle and their v runs along the profile, the other way round from ours; `true`
  // marks the directions as swapped.
  return {
      new Geom_SurfaceOfRevolution(profile.handle, axis), {profile.map, {1 / surface.GetScale()}, true}, profile.error};
}

/// The surfaces whose iso-curves Open CASCADE extracts exactly, where they are not lines or circles.
std::optional<OcctSurface> ExactFreeFormSurface(const VekSurface& surface) {
  if (const auto* nurbs = surface.As<VekNurbsSurface>()) return OcctSurface{nurbs->GetSpline().GetHandle().get(), {}};
  if (const auto* tabulated = surface.As<VekTabulatedCylinder>()) {
    // A profile without an exact form ends the attempt here, whereas `SurfaceToOcct` would
    // approximate it.
    if (const auto profile = ExactCurve(tabulated->GetProfile())) return Extrude(*tabulated, *profile);
  } else if (const auto* revolution = surface.As<VekRevolutionSurface>()) {
    if (const auto profile = ExactCurve(revolution->GetProfile())) return Revolve(*revolution, *profile);
  }
  return std::nullopt;
}

std::optional<OcctCurve> ExactIsoCurve(const VekPLine& line) {
  const std::optional<VekSurDirection> our_constant = line.GetConstantDirection();
  if (!our_constant) return std::nullopt;
  // Lines and circles that were not recognised as such are poles.
  if (line.GetSurface().GetIsoShape(VekOtherDirection(*our_constant)) != VekIsoShape::kGeneral) return std::nullopt;
  const std::optional<OcctSurface> surface = ExactFreeFormSurface(line.GetSurface());
  if (!surface) return std::nullopt;

  // The direction in which the line runs on their surface. On a revolution, a line with our u
  // constant runs along their u, and is therefore a `VIso`.
  const VekSurDirection running = surface->map.swapped ? *our_constant : VekOtherDirection(*our_constant);
  const VekSurParam origin = surface->map.AsAffine().Map(line.GetOrigin());
  const double speed = surface->map.AsAffine().MapVector(line.GetVelocity())[running];
  const Handle(Geom_Curve) iso = running == kV ? surface->handle->UIso(origin.u) : surface->handle->VIso(origin.v);
  if (speed > 0) return OcctCurve{iso, {speed, origin[running]}};
  // A line that runs against the iso-curve gets the reversed curve, which keeps the factor
  // positive. On a B-spline over 0 to 10, speed -2 and origin 3 become factor 2 and shift 7:
  // parameter 1 gives 9 there, which is 1 on the unreversed curve, as 3 - 2 demands.
  return OcctCurve{iso->Reversed(), {-speed, iso->ReversedParameter(origin[running])}};
}

// The line and ellipse forms are asked for before the class is tested, so a curve of another class
// that has such a form becomes analytic.
std::optional<OcctCurve> ExactCurve(const VekCurve& curve) {
  if (const auto* edge_curve = curve.As<VekEdgeCurve>()) return ExactCurve(edge_curve->GetLeafCurve());
  if (const auto line = curve.AsLine()) {
    return OcctCurve{new Geom_Line(ToOcct(line->origin), ToOcctDir(line->velocity)), {line->velocity.Norm()}};
  }
  if (const auto ellipse = curve.AsEllipse()) return EllipseToOcct(*ellipse);
  if (const auto* conic = curve.As<VekConic>()) return OpenConicToOcct(*conic);
  if (const auto* nurbs = curve.As<VekNurbsCurve>()) return OcctCurve{nurbs->GetSpline().GetHandle().get(), {}};
  if (const auto* line = curve.As<VekPLine>()) return ExactIsoCurve(*line);
  const auto* nurbs = curve.As<VekPNurbs>();
  // A plane maps its parameters affinely to space, so mapping the control points is exact. On
  // other surfaces it would not be.
  if (!nurbs || !nurbs->GetSurface().As<VekPlane>()) return std::nullopt;
  const auto on_plane = [&plane = nurbs->GetSurface()](const VekSurParam& param) { return plane.EvalPoint(param); };
  return OcctCurve{ToOcct(MapControlPoints(*nurbs, on_plane)), {}};
}

// `limits` matter only where something is approximated; an exact surface is returned untrimmed.
OcctSurface SurfaceToOcct(const VekSurface& surface, const VekSurLimits& limits) {
  if (const auto* elementary = surface.As<VekElementarySurface>()) return ElementaryToOcct(*elementary);
  if (const auto* nurbs = surface.As<VekNurbsSurface>()) return {nurbs->GetSpline().GetHandle().get(), {}};
  // This calls the guarded public conversion. If the profile fails, its kernel error passes the
  // outer guard unchanged and still names the curve.
  if (const auto* tabulated = surface.As<VekTabulatedCylinder>())
    return Extrude(*tabulated, ToOcct(tabulated->GetProfile(), limits.u));
  if (const auto* revolution = surface.As<VekRevolutionSurface>())
    return Revolve(*revolution, ToOcct(revolution->GetProfile(), limits.u));
  if (const auto* offset = surface.As<VekOffsetSurface>()) {
    const OcctSurface basis = SurfaceToOcct(offset->GetBasisSurface(), limits);
    // The offset of an approximation would magnify the error of its normal.
    if (basis.error == 0) {
      // Swapping u and v turns the normal round, so the distance changes sign to stay on the same
      // side.
      const double distance = basis.map.swapped ? -offset->GetOffset() : offset->GetOffset();
      return {new Geom_OffsetSurface(basis.handle, distance, /*isNotCheckC0=*/true), basis.map};
    }
  }
  const auto [data, error] = Approximate(surface, limits);
  return {ToOcct(data), {}, error};
}

// Lifts a parameter pair to z = 0, so that the ellipse and B-spline code for space also serves
// p-curves.
VekMathVector InSpace(const VekSurParam& param) { return {param.u, param.v, 0}; }

/// Drops z.
Handle(Geom2d_Curve) Flatten(const VekNurbsCurveData& data) {
  const Handle(Geom_BSplineCurve) curve = ToOcct(data);
  TColgp_Array1OfPnt2d poles(1, curve->NbPoles());
  TColStd_Array1OfReal weights(1, curve->NbPoles());
  for (int i = 1; i <= curve->NbPoles(); ++i) poles(i) = {curve->Pole(i).X(), curve->Pole(i).Y()};
  // Fills in ones if the curve is not rational.
  curve->Weights(weights);
  return new Geom2d_BSplineCurve(poles, weights, curve->Knots(), curve->Multiplicities(), curve->Degree(),
                                 curve->IsPeriodic());
}

OcctCurve2d PConicToOcct(const VekPConic::Shape& shape, const VekSurParamMap& affine) {
  // The map may scale u and v differently, so the axes are sought again after mapping: with
  // factors 1 and 2, a circle of radius 3 becomes an ellipse with radii 6 and 3.
  const auto [form, major, minor, map] =
      PrincipalEllipse({VekMathPoint(InSpace(affine.Map(shape.center))), InSpace(affine.MapVector(shape.first)),
                        InSpace(affine.MapVector(shape.second)), shape.scale});
  // Both directions are passed because the conic may run clockwise, as it does after a swap of u
  // and v. The x direction alone would lose that.
  const gp_Ax22d frame(gp_Pnt2d(form.center.x, form.center.y), gp_Dir2d(form.first.x, form.first.y),
                       gp_Dir2d(form.second.x, form.second.y));
  if (form.IsCircular()) return {new Geom2d_Circle(frame, major), map};
  return {new Geom2d_Ellipse(frame, major, minor), map};
}

OcctCurve2d PCurveToOcct(const VekPCurve& curve, const VekCrvLimits& limits, const VekSurParamMap& affine) {
  if (const auto* line = curve.As<VekPLine>()) {
    const VekSurParam origin = affine.Map(line->GetOrigin());
    const VekSurParam velocity = affine.MapVector(line->GetVelocity());
    return {new Geom2d_Line(gp_Pnt2d(origin.u, origin.v), gp_Dir2d(velocity.u, velocity.v)), {velocity.Norm()}};
  }
  if (const auto* conic = curve.As<VekPConic>()) return PConicToOcct(conic->GetShape(), affine);
  const auto theirs = [&affine](const VekSurParam& param) { return VekMathPoint(InSpace(affine.Map(param))); };
  if (const auto* nurbs = curve.As<VekPNurbs>()) return {Flatten(MapControlPoints(*nurbs, theirs)), {}};

  // Approximated in our parameters, so the tolerance applies before the map scales anything. The
  // error is dropped, as the result has no place for it.
  VekNurbsCurveData data =
      Approximate([&curve](double param) { return VekMathPoint(InSpace(curve.EvalUV(param))); }, limits,
                  ArcBounds(limits, curve.GetInnerUVKnots(limits), 2), BridgeTolerance(curve.GetContainer()))
          .data;
  // The map is affine, so moving the control points moves the whole curve.
  for (VekMathPoint& point : data.points) point = theirs({point.x, point.y});
  return {Flatten(data), {}};
}

}  // namespace

// An exact result is the whole curve, not cut to `limits`; callers trim it through the map.
OcctCurve ToOcct(const VekCurve& curve, const VekCrvLimits& limits) {
  return Guarded("convert a curve", [&]() -> OcctCurve {
    if (const std::optional<OcctCurve> exact = ExactCurve(curve)) return *exact;
    const auto [data, error] = Approximate([&curve](double param) { return curve.EvalPoint(param); }, limits,
                                           curve.GetKnots(limits, 2), BridgeTolerance(curve.GetContainer()));
    return {ToOcct(data), {}, error};
  });
}

OcctCurve ToOcct(const VekCurve& curve) { return ToOcct(curve, curve.GetLimits()); }

OcctSurface ToOcct(const VekSurface& surface, const VekSurLimits& limits) {
  return Guarded("convert a surface", [&] { return SurfaceToOcct(surface, limits); });
}

OcctSurface ToOcct(const VekSurface& surface) { return ToOcct(surface, surface.GetLimits()); }

// `surface_map` must come from converting the surface on which `curve` lies, or the result lies in
// the wrong parameter plane.
OcctCurve2d ToOcct2d(const VekPCurve& curve, const SurfaceParamMap& surface_map) {
  return Guarded("convert a p-curve", [&] { return PCurveToOcct(curve, curve.GetLimits(), surface_map.AsAffine()); });
}

CurveAdaptor Adapt(const VekCurve& curve, const VekCrvLimits& limits) {
  return Guarded("adapt a curve", [&]() -> CurveAdaptor {
    const std::optional<OcctCurve> exact = ExactCurve(curve);
    // Our curve is evaluated as it is, at its own parameters, so there is no approximation error
    // and nothing to map.
    if (!exact) return {new OwnCurveAdaptor(curve, limits), {}};
    const VekCrvLimits range = exact->map.ToOcct(limits);
    return {new GeomAdaptor_Curve(exact->handle, range.low, range.high), exact->map};
  });
}

Curve2dAdaptor Adapt2d(const VekPCurve& curve, const VekCrvLimits& limits, const SurfaceParamMap& surface_map) {
  return Guarded("adapt a p-curve", [&]() -> Curve2dAdaptor {
    // Unlike a space curve, a p-curve without an exact form is approximated here, over `limits`
    // only.
    const auto [handle, map] = PCurveToOcct(curve, limits, surface_map.AsAffine());
    return {new Geom2dAdaptor_Curve(handle, map.ToOcct(limits.low), map.ToOcct(limits.high)), map};
  });
}

SurfaceAdaptor Adapt(const VekSurface& surface, const VekSurLimits& limits) {
  return Guarded("adapt a surface", [&]() -> SurfaceAdaptor {
    const OcctSurface theirs = SurfaceToOcct(surface, limits);
    // These are ranges in their directions: for a revolution, `u` is the range of angles.
    const auto [u, v] = theirs.map.ToOcct(limits);
    return {new GeomAdaptor_Surface(theirs.handle, u.low, u.high, v.low, v.high), theirs.map};
  });
}

}  // namespace vek::geometry
