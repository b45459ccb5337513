/*
 * Turns Open CASCADE curves, surfaces and parameter-plane curves into our geometry and returns
 * each with the map between the two parametrizations. The public functions refuse null handles,
 * bound infinite ranges and open a factory scope, then hand over to a switch on the adaptor's
 * type. Ranges arrive in their parameters and must pass through the map before they become limits
 * of ours. Extrusions, revolutions and offsets import their basis first and build on its map.
 * Curves with no direct counterpart become NURBS, while such surfaces are an error.
 */
#include "geometry/occt/from_occt.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAPI.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomConvert.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <gp_Circ.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Elips.hxx>
#include <gp_Elips2d.hxx>
#include <gp_Hypr.hxx>
#include <gp_Lin.hxx>
#include <gp_Lin2d.hxx>
#include <gp_Parab.hxx>
#include <gp_Pln.hxx>
#include <gp_Sphere.hxx>
#include <gp_Torus.hxx>

#include "geometry/checks.h"
#include "geometry/occt/approximation.h"
#include "geometry/occt/guard.h"

namespace vek::geometry {
namespace {

/// Open CASCADE's infinite bounds become the size of the largest model.
VekCrvLimits Bounded(const VekGeoFactory& factory, const VekCrvLimits& range) {
  // Each end is tested by itself, so a range that is infinite on one side keeps its finite end.
  const double large = factory.GetTolerance().LargeLength();
  return {range.low < -VekMathInfinite ? -large : range.low, range.high > VekMathInfinite ? large : range.high};
}

VekCrvLimits AtMostOnePeriod(const VekCrvLimits& range, double period) {
  // The start stays and the end gives way: with a period of 2 pi, 1 to 10 becomes 1 to about 7.28.
  return {range.low, std::min(range.high, range.low + period)};
}

VekCrvLimits CutBack(const VekCrvLimits& range, const VekKnotVector& knots) {
  // A periodic range may start anywhere, so only its length is limited. Otherwise the range must
  // stay within the knots, which a mapped end can overstep by rounding or because it was infinite.
  return knots.periodic ? AtMostOnePeriod(range, knots.GetLimits().Span()) : range.Intersection(knots.GetLimits());
}

/// The limits and the map of a parameter that is `scale` times an angle.
struct AngleParam {
  // With a scale of 5 the angles 0 to pi/2 become 0 to about 7.85, and the factor 1/5 leads back
  // to the angle. The scale must be positive.
  AngleParam(const VekCrvLimits& range, double scale) : map{1 / scale} {
    const VekCrvLimits angles = AtMostOnePeriod(range, Vek2PI);
    limits = {angles.low * scale, angles.high * scale};
  }

  VekCrvLimits limits;
  CurveParamMap map;
};

/// The map of a B-spline whose knots were stretched from `theirs` onto `ours`.
CurveParamMap MapBetween(const VekCrvLimits& ours, const VekCrvLimits& theirs) {
  // Equal limits give the exact identity, free of rounding. Otherwise, for theirs 2 to 4 and ours
  // 0 to 10, the factor is 0.2 and the shift 2, so our 5 is their 3.
  if (ours == theirs) return {};
  const double factor = theirs.Span() / ours.Span();
  return {factor, theirs.low - factor * ours.low};
}

/// Gives `data` the knots that were asked for.
CurveParamMap ChooseKnots(VekNurbsCurveData& data, Knots knots) {
  // Read before the knots are replaced, since the map compares the old limits with the new ones.
  // If the rescaling leaves the knots alone, the map is the identity.
  const VekCrvLimits theirs = data.knots.GetLimits();
  if (knots == Knots::kLengthLike) data = VekWithLengthLikeKnots(std::move(data));
  return MapBetween(data.knots.GetLimits(), theirs);
}

VekNurbsCurveData ToNurbs(const Handle(Geom_Curve) & curve, const VekCrvLimits& range, double tolerance) {
  const GeomAdaptor_Curve whole(curve);
  // B-splines and Bezier curves are converted exactly and whole, whatever the range, so the caller
  // still has to set the limits. Other curves are approximated, and on the range only.
  if (whole.GetType() == GeomAbs_BSplineCurve) return ToData(*whole.BSpline());
  if (whole.GetType() == GeomAbs_BezierCurve) return ToData(*GeomConvert::CurveToBSplineCurve(whole.Bezier()));
  const GeomAdaptor_Curve part(curve, range.low, range.high);
  // n intervals have n + 1 ends, so the breaks include both ends of the range.
  TColStd_Array1OfReal breaks(1, part.NbIntervals(GeomAbs_C2) + 1);
  part.Intervals(breaks, GeomAbs_C2);
  return Approximate([&](double param) { return FromOcct(part.Value(param)); }, range, {breaks.begin(), breaks.end()},
                     tolerance)
      .data;
}

VekConic::Shape ShapeIn(const gp_Ax2& frame, double first, double second, double scale) {
  // The axes carry the radii as their lengths, while the scale tells how many units of our
  // parameter make one radian, or one unit of a hyperbola's parameter.
  return {FromOcct(frame.Location()), first * FromOcct(frame.XDirection()), second * FromOcct(frame.YDirection()),
          scale};
}

template <class Conic>
ImportedCurve ImportEllipse(VekGeoFactory& factory, const gp_Ax2& frame, double first, double second,
                            const VekCrvLimits& range) {
  // For a circle this is the radius, so our parameter is arc length. For an ellipse with radii 3
  // and 1 it is 2, which makes the parameter like a length on average only.
  const double scale = (first + second) / 2;
  const AngleParam param(range, scale);
  return {factory.Make<Conic>(ShapeIn(frame, first, second, scale), param.limits), param.map};
}

ImportedCurve ImportCurve(VekGeoFactory& factory, const Handle(Geom_Curve) & curve, const VekCrvLimits& range,
                          Knots knots) {
  const GeomAdaptor_Curve theirs(curve);
  switch (theirs.GetType()) {
    case GeomAbs_Line:
      // Their line runs along a unit direction, so its parameter is a length already and the map
      // is the identity.
      return {factory.Make<VekLine>(
                  VekLineForm{FromOcct(theirs.Line().Location()), FromOcct(theirs.Line().Direction())}, range),
              {}};
    case GeomAbs_Circle: {
      const gp_Circ circle = theirs.Circle();
      return ImportEllipse<VekCircle>(factory, circle.Position(), circle.Radius(), circle.Radius(), range);
    }
    case GeomAbs_Ellipse: {
      const gp_Elips ellipse = theirs.Ellipse();
      return ImportEllipse<VekEllipse>(factory, ellipse.Position(), ellipse.MajorRadius(), ellipse.MinorRadius(),
                                       range);
    }
    case GeomAbs_Hyperbola: {
      const gp_Hypr hyperbola = theirs.Hyperbola();
      // The parameter of a hyperbola is not an angle and has no period, so the range is only
      // mapped and not cut as AngleParam does.
      const double scale = hyperbola.MinorRadius();
      const CurveParamMap map{1 / scale};
      return {factory.Make<VekHyperbola>(ShapeIn(hyperbola.Position(), hyperbola.MajorRadius(), scale, scale),
                                         map.FromOcct(range)),
              map};
    }
    case GeomAbs_Parabola:
      return {factory.CreateParabola(FromOcct(theirs.Parabola().Position()), theirs.Parabola().Focal(), range), {}};
    default: {
      VekNurbsCurveData data = ToNurbs(curve, range, BridgeTolerance(&factory));
      const CurveParamMap map = ChooseKnots(data, knots);
      VekCurve* nurbs = factory.CreateNurbsCurve(data);
      // The curve holds all of the spline, and the limits pick out the part asked for. The range
      // is mapped first because `data` has its new knots by now.
      nurbs->SetLimits(CutBack(map.FromOcct(range), data.knots));
      return {nurbs, map};
    }
  }
}

ImportedPCurve ImportPEllipse(VekSurface& surface, const VekSurParamMap& ours, const gp_Ax22d& frame, double first,
                              double second, const VekCrvLimits& range) {
  // The centre is mapped as a position, but the axes as vectors, without the shift. A circle can
  // become an ellipse here: on a cylinder of radius 5, one of radius 0.1 gets axes of lengths 0.5
  // and 0.1, and so a scale of 0.3.
  VekPConic::Shape shape{ours.Map({frame.Location().X(), frame.Location().Y()}),
                         first * ours.MapVector({frame.XDirection().X(), frame.XDirection().Y()}),
                         second * ours.MapVector({frame.YDirection().X(), frame.YDirection().Y()})};
  shape.scale = (shape.first.Norm() + shape.second.Norm()) / 2;
  const AngleParam param(range, shape.scale);
  return {VekPConic::Create(surface, shape, param.limits), param.map};
}

ImportedPCurve ImportPNurbs(VekSurface& surface, const VekSurParamMap& ours, const Handle(Geom2d_Curve) & curve,
                            const VekCrvLimits& range, Knots knots) {
  // Mapping to our parameters enlarges an error by up to this factor, so the fit has to be that
  // much finer. On a cylinder of radius 10 it gets a tenth of the tolerance.
  const double stretch = std::max(ours.u_image.Norm(), ours.v_image.Norm());
  VekNurbsCurveData data =
      ToNurbs(GeomAPI::To3d(curve, gp_Pln()), range, BridgeTolerance(surface.GetContainer()) / stretch);
  VekPNurbsData flat;
  // `data` is mapped along with `flat`, because ChooseKnots measures the curve and the length has
  // to be that in our parameter plane. The map is affine, so weights and knots need no change.
  for (VekMathPoint& point : data.points) {
    const VekSurParam param = flat.points.emplace_back(ours.Map({point.x, point.y}));
    point = {param.u, param.v, 0};
  }
  const CurveParamMap map = ChooseKnots(data, knots);
  // Copied only now, after ChooseKnots may have rescaled them, so that the curve and the map
  // agree.
  flat.knots = data.knots;
  flat.weights = data.weights;
  VekPCurve* nurbs = surface.GetFactory().CreatePNurbs(surface, flat);
  nurbs->SetLimits(CutBack(map.FromOcct(range), data.knots));
  return {nurbs, map};
}

ImportedPCurve ImportPCurve(VekSurface& surface, const VekSurParamMap& ours, const Handle(Geom2d_Curve) & curve,
                            const VekCrvLimits& range, Knots knots) {
  const Geom2dAdaptor_Curve theirs(curve);
  switch (theirs.GetType()) {
    case GeomAbs_Line: {
      const gp_Lin2d line = theirs.Line();
      const VekSurParam velocity = ours.MapVector({line.Direction().X(), line.Direction().Y()});
      // The norm is how far our line moves per unit of theirs. A velocity of (3, 4) gives the
      // direction (0.6, 0.8) and a factor of 1/5, so our parameter is a length in our plane.
      const CurveParamMap map{1 / velocity.Norm()};
      return {surface.GetFactory().CreatePLine(surface, ours.Map({line.Location().X(), line.Location().Y()}),
                                               velocity / velocity.Norm(), map.FromOcct(range)),
              map};
    }
    case GeomAbs_Circle: {
      const gp_Circ2d circle = theirs.Circle();
      return ImportPEllipse(surface, ours, circle.Position(), circle.Radius(), circle.Radius(), range);
    }
    case GeomAbs_Ellipse: {
      const gp_Elips2d ellipse = theirs.Ellipse();
      return ImportPEllipse(surface, ours, ellipse.Axis(), ellipse.MajorRadius(), ellipse.MinorRadius(), range);
    }
    default:
      return ImportPNurbs(surface, ours, theirs.Curve(), range, knots);
  }
}

using Placement = VekElementarySurface::Placement;

ImportedSurface ImportCylinder(VekGeoFactory& factory, const gp_Cylinder& cylinder, const VekSurLimits& range) {
  const double radius = cylinder.Radius();
  // Their u is an angle and becomes arc length, while v is a length along the axis on both sides
  // and keeps its range and the identity map.
  const AngleParam u(range.u, radius);
  const Placement placement{FromOcct(cylinder.Position()), {radius, 1}};
  return {factory.Make<VekCylinder>(placement, radius, VekSurLimits{u.limits, range.v}), {u.map, {}}};
}

ImportedSurface ImportCone(VekGeoFactory& factory, const gp_Cone& cone, const VekSurLimits& range) {
  VekMathAxis frame = FromOcct(cone.Position());
  double radius = cone.RefRadius();
  double half_angle = cone.SemiAngle();
  // The middle of the range decides which side counts. Turning the first two directions round and
  // negating radius and angle gives the same points at the same parameters: radius 1, sine 0.5 and
  // v = -5 give -1.5 before and 1.5 after.
  if (radius + range.v.Middle() * std::sin(half_angle) < 0) {  // Beyond the apex their radii are negative.
    frame.SetDirections(-frame.GetFirstDirection(), -frame.GetSecondDirection(), frame.GetThirdDirection());
    radius = -radius;
    half_angle = -half_angle;
  }
  const double slope = std::sin(half_angle);
  // The apex lies at v = -radius / slope, and the end towards it is cut there. With radius 1 and
  // slope 0.5 that is -2, so -3 to 4 becomes -2 to 4, while 0 to 4 stays, as Clamp keeps the value
  // inside the range.
  VekCrvLimits lengths = range.v;
  (slope > 0 ? lengths.low : lengths.high) = range.v.Clamp(-radius / slope);
  // The radius at the end away from the apex, such as 1 + 0.5 x 4 = 3, scales u. It makes u arc
  // length on the widest circle, and the apex, where the radius is 0, is no use as a scale.
  const double widest = radius + slope * (slope > 0 ? lengths.high : lengths.low);
  const AngleParam u(range.u, widest);
  return {factory.Make<VekCone>(Placement{frame, {widest, 1}}, radius, half_angle, VekSurLimits{u.limits, lengths}),
          {u.map, {}}};
}

ImportedSurface ImportSphere(VekGeoFactory& factory, const gp_Sphere& sphere, const VekSurLimits& range) {
  const double radius = sphere.Radius();
  const AngleParam u(range.u, radius);
  // Their v is the latitude, so it is cut at the poles instead of by a period.
  const AngleParam v(range.v.Intersection({-VekPIBY2, VekPIBY2}), radius);
  const Placement placement{FromOcct(sphere.Position()), {radius, radius}};
  return {factory.Make<VekSphere>(placement, radius, VekSurLimits{u.limits, v.limits}), {u.map, v.map}};
}

ImportedSurface ImportTorus(VekGeoFactory& factory, const gp_Torus& torus, const VekSurLimits& range) {
  // The larger radius scales u, so a major radius close to 0, as on a torus that crosses itself,
  // does not lead to a division by almost nothing.
  const Placement placement{FromOcct(torus.Position()),
                            {std::max(torus.MajorRadius(), torus.MinorRadius()), torus.MinorRadius()}};
  const AngleParam u(range.u, placement.scales.u);
  const AngleParam v(range.v, placement.scales.v);
  return {factory.Make<VekTorus>(placement, torus.MajorRadius(), torus.MinorRadius(), VekSurLimits{u.limits, v.limits}),
          {u.map, v.map}};
}

ImportedSurface ImportNurbs(VekGeoFactory& factory, const Geom_BSplineSurface& surface, const VekSurLimits& range,
                            Knots knots) {
  VekNurbsSurfaceData data = ToData(surface);
  // As in ChooseKnots, their limits must be read before the knots are replaced. Each direction
  // then has a map of its own.
  const VekSurLimits theirs{data.u_knots.GetLimits(), data.v_knots.GetLimits()};
  if (knots == Knots::kLengthLike) data = VekWithLengthLikeKnots(std::move(data));
  const SurfaceParamMap map{MapBetween(data.u_knots.GetLimits(), theirs.u),
                            MapBetween(data.v_knots.GetLimits(), theirs.v)};
  VekSurface* nurbs = factory.CreateNurbsSurface(data);
  nurbs->SetLimits({CutBack(map.u.FromOcct(range.u), data.u_knots), CutBack(map.v.FromOcct(range.v), data.v_knots)});
  return {nurbs, map};
}

ImportedSurface ImportExtrusion(VekGeoFactory& factory, const Geom_SurfaceOfLinearExtrusion& surface,
                                const VekSurLimits& range, Knots knots) {
  // The profile runs along u on both sides, so its map is that of u. Along the unit direction v is
  // a length already and needs no map.
  const auto [profile, map] = ImportCurve(factory, surface.BasisCurve(), range.u, knots);
  return {factory.CreateTabulatedCylinder(*profile, FromOcct(surface.Direction()), range.v), {map, {}}};
}

ImportedSurface ImportRevolution(VekGeoFactory& factory, const Geom_SurfaceOfRevolution& surface,
                                 const VekSurLimits& range, Knots knots) {
  // Their u is the angle and their v runs along the profile; ours are the other way round. So the
  // profile takes range.v, and its map becomes that of our u.
  const auto [profile, map] = ImportCurve(factory, surface.BasisCurve(), range.v, knots);
  VekRevolutionSurface* revolution = factory.CreateRevolutionSurface(
      *profile, FromOcct(surface.Location()), FromOcct(surface.Direction()), AtMostOnePeriod(range.u, Vek2PI));
  // The scale is known only once the surface exists. With a scale of 4, our v = 2 is their u =
  // 0.5.
  return {revolution, {map, {1 / revolution->GetScale()}, true}};
}

ImportedSurface ImportSurface(VekGeoFactory& factory, const Handle(Geom_Surface) & surface, const VekSurLimits& range,
                              Knots knots) {
  const GeomAdaptor_Surface theirs(surface);
  // The adaptor sees through a trimmed surface to its basis, so the casts below meet the type that
  // the switch found. Only `range` tells which part is wanted.
  const Geom_Surface& untrimmed = *theirs.Surface();
  switch (theirs.GetType()) {
    case GeomAbs_Plane:
      return {factory.CreatePlane(FromOcct(theirs.Plane().Position()).GetPlane(), range), {}};
    case GeomAbs_Cylinder:
      return ImportCylinder(factory, theirs.Cylinder(), range);
    case GeomAbs_Cone:
      return ImportCone(factory, theirs.Cone(), range);
    case GeomAbs_Sphere:
      return ImportSphere(factory, theirs.Sphere(), range);
    case GeomAbs_Torus:
      return ImportTorus(factory, theirs.Torus(), range);
    case GeomAbs_BSplineSurface:
      return ImportNurbs(factory, *theirs.BSpline(), range, knots);
    case GeomAbs_BezierSurface:
      return ImportNurbs(factory, *GeomConvert::SurfaceToBSplineSurface(theirs.Bezier()), range, knots);
    case GeomAbs_SurfaceOfExtrusion:
      return ImportExtrusion(factory, dynamic_cast<const Geom_SurfaceOfLinearExtrusion&>(untrimmed), range, knots);
    case GeomAbs_SurfaceOfRevolution:
      return ImportRevolution(factory, dynamic_cast<const Geom_SurfaceOfRevolution&>(untrimmed), range, knots);
    case GeomAbs_OffsetSurface: {
      const auto& offset = dynamic_cast<const Geom_OffsetSurface&>(untrimmed);
      const auto [basis, map] = ImportSurface(factory, offset.BasisSurface(), range, knots);
      // An offset has the parameters of its basis, so the basis map serves for both. A swapped map
      // means opposite normals, and then an offset of 2 has to become -2 to lie on the same side.
      return {factory.CreateParallelSurface(*basis, map.swapped ? -offset.Offset() : offset.Offset()), map};
    }
    default:
      ThrowInvalid(untrimmed.DynamicType()->Name(), "is a kind of surface that cannot be imported");
  }
}

}  // namespace

ImportedCurve FromOcct(VekGeoFactory& factory, const Handle(Geom_Curve) & curve, const VekCrvLimits& range,
                       Knots knots) {
  if (curve.IsNull()) ThrowInvalid("A curve to import", "is missing");
  VekFactoryScope scope(factory);
  const ImportedCurve imported =
      Guarded("import a curve", [&] { return ImportCurve(factory, curve, Bounded(factory, range), knots); });
  // Reached only when the import did not throw.
  scope.Keep(imported.curve);
  return imported;
}

ImportedSurface FromOcct(VekGeoFactory& factory, const Handle(Geom_Surface) & surface, const VekSurLimits& range,
                         Knots knots) {
  if (surface.IsNull()) ThrowInvalid("A surface to import", "is missing");
  VekFactoryScope scope(factory);
  // ImportSurface, which calls itself and ImportCurve for basis geometry, does not bound ranges,
  // so it is done here once for all of them.
  const VekSurLimits bounded{Bounded(factory, range.u), Bounded(factory, range.v)};
  const ImportedSurface imported =
      Guarded("import a surface", [&] { return ImportSurface(factory, surface, bounded, knots); });
  // Only the finished surface is named here, not the profile or basis that it was built on.
  scope.Keep(imported.surface);
  return imported;
}

ImportedPCurve FromOcct2d(VekSurface& surface, const SurfaceParamMap& surface_map, const Handle(Geom2d_Curve) & curve,
                          const VekCrvLimits& range, Knots knots) {
  if (curve.IsNull()) ThrowInvalid("A p-curve to import", "is missing");
  VekFactoryScope scope(surface.GetFactory());
  const ImportedPCurve imported = Guarded("import a p-curve", [&] {
    // The surface's map leads from our parameters to theirs, and the p-curve needs the way back,
    // so it is inverted. It must be the map of this very surface: on a cylinder of radius 5 their
    // u = 0.2 becomes our 1. A swap of u and v is undone as well.
    return ImportPCurve(surface, surface_map.AsAffine().Inverse(), curve, Bounded(surface.GetFactory(), range), knots);
  });
  scope.Keep(imported.curve);
  return imported;
}

}  // namespace vek::geometry
