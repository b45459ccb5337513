#include "occt/trim_curve.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/topology/edge.h>

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopoDS_Edge.hxx>
#include <algorithm>
#include <optional>

namespace vek::occt {
namespace {

// Points of a surface, as `GeomAdaptor_Surface` gives them. The offset of a spline is the one exception: Open CASCADE
// evaluates it from its basis' first derivatives, by the basis' cached polynomial span, except at a parameter that
// lies on the basis' bounds, where it runs the full evaluation of the span, several times as long; and the edges whose
// gaps are measured lie on those bounds. Here the basis is read by its cache everywhere, and its point moved along the
// unit normal as Open CASCADE moves it; where the normal vanishes, the offset's own evaluation answers.
class SurfacePoints {
 public:
  explicit SurfacePoints(const Handle(Geom_Surface) & surface) : support_(surface) {
    if (surface->DynamicType() != STANDARD_TYPE(Geom_OffsetSurface)) return;
    const Handle(Geom_Surface)& basis = static_cast<const Geom_OffsetSurface&>(*surface).BasisSurface();
    if (basis->DynamicType() != STANDARD_TYPE(Geom_BSplineSurface)) return;
    const Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(basis);
    if (spline->IsUPeriodic() || spline->IsVPeriodic()) return;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    spline->Bounds(u0, u1, v0, v1);
    // Bounds that no parameter of the spline meets.
    basis_.emplace(spline, u0 - (u1 - u0), u1 + (u1 - u0), v0 - (v1 - v0), v1 + (v1 - v0));
    distance_ = static_cast<const Geom_OffsetSurface&>(*surface).Offset();
  }

  GeomAbs_SurfaceType GetType() const { return support_.GetType(); }

  gp_Pnt Value(double u, double v) const {
    if (basis_) {
      // As Open CASCADE's evaluator of offset surfaces tells a regular normal.
      constexpr double kLeastDerivative = 1e-9;
      gp_Pnt point;
      gp_Vec du, dv;
      basis_->D1(u, v, point, du, dv);
      gp_Vec normal = du.Crossed(dv);
      if (normal.SquareMagnitude() > kLeastDerivative * kLeastDerivative) {
        normal.Normalize();
        point.SetXYZ(point.XYZ() + distance_ * normal.XYZ());
        return point;
      }
    }
    return support_.Value(u, v);
  }

 private:
  GeomAdaptor_Surface support_;
  std::optional<GeomAdaptor_Surface> basis_;
  double distance_ = 0;
};

using geometry::CurveParamMap;

// A copy of `curve` that runs from its parameter `from` to `to` while the new one runs over `range`; null where no
// curve of the same kind does.
Handle(Geom2d_Curve)
    Reparametrized(const Handle(Geom2d_Curve) & curve, double from, double to, const VekCrvLimits& range) {
  const double speed = std::abs(to - from) / range.Span();
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Line))) {
    const gp_Pnt2d start = curve->Value(from), end = curve->Value(to);
    const gp_Dir2d direction(gp_Vec2d(start, end));
    if (std::abs(speed - 1) < 1e-11) return new Geom2d_Line(start.XY() - range.low * direction.XY(), direction);
    const gp_Pnt2d poles[] = {start, end};
    const double knots[] = {range.low, range.high};
    const int multiplicities[] = {2, 2};
    return new Geom2d_BSplineCurve(TColgp_Array1OfPnt2d(poles[0], 1, 2), TColStd_Array1OfReal(knots[0], 1, 2),
                                   TColStd_Array1OfInteger(multiplicities[0], 1, 2), 1);
  }
  const Handle(Geom2d_Curve) copy = Handle(Geom2d_Curve)::DownCast(curve->Copy());
  if (const auto spline = Handle(Geom2d_BSplineCurve)::DownCast(copy)) {
    if (to < from) {
      from = spline->ReversedParameter(from);
      spline->Reverse();
    }
    TColStd_Array1OfReal knots = spline->Knots();
    for (double& knot : knots) knot = range.low + (knot - from) / speed;
    spline->SetKnots(knots);
    const bool covers = spline->FirstParameter() <= range.low + 1e-9 && spline->LastParameter() >= range.high - 1e-9;
    return covers || spline->IsPeriodic() ? copy : nullptr;
  }
  return std::abs(from - range.low) + std::abs(to - range.high) < 1e-11 ? copy : nullptr;
}

// The p-curve fitted on the parameter of its edge curve.
VekPCurve& Refitted(const VekTrim& trim) {
  const VekEdgeCurve& edge_curve = *trim.edge->GetCurve();
  const VekPCurve& pcurve = *trim.span.curve;
  VekGeoFactory& factory = edge_curve.GetFactory();
  VekSplineApproximation options{.tolerance =
                                     std::max(factory.GetTolerance().SmallLength() / 10, edge_curve.GetGap() / 10)};
  for (const VekKnot& knot : pcurve.GetInnerUVKnots(trim.span.GetLimits())) {
    (knot.continuity < 2 ? options.breaks : options.seeds).push_back(edge_curve.FromMember(pcurve, knot.param));
  }
  for (const VekKnot& knot : edge_curve.GetInnerKnots(trim.edge->GetLimits())) {
    if (knot.continuity < 1) options.breaks.push_back(knot.param);
  }
  std::ranges::sort(options.breaks);
  std::ranges::sort(options.seeds);
  const auto uv = [&](double t) { return pcurve.EvalUV(edge_curve.ToMember(pcurve, t)); };
  return *VekApproximatePCurve(factory, pcurve.GetSurface(), uv, trim.edge->GetLimits(), options).geometry;
}

Handle(Geom2d_Curve) Converted(const VekPCurve& pcurve, const VekParamMap& from_edge_curve, const VekCrvLimits& limits,
                               const CurveParamMap& curve_map, const geometry::SurfaceParamMap& surface_map) {
  const geometry::OcctCurve2d image = geometry::ToOcct2d(pcurve, surface_map);
  return Reparametrized(image.handle, image.map.ToOcct(from_edge_curve.Map(limits.low)),
                        image.map.ToOcct(from_edge_curve.Map(limits.high)), curve_map.ToOcct(limits));
}

}  // namespace

Handle(Geom2d_Curve) ProjectedOnPlane(Handle(Geom_Curve) curve, double first, double last, const Geom_Plane& plane) {
  const Handle(Geom_Curve) given = curve;
  while (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
    curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();
  const gp_Ax3& frame = plane.Position();
  const auto to_plane = [&](const gp_Pnt& point) {
    const gp_Vec offset(frame.Location(), point);
    return gp_Pnt2d(offset.Dot(frame.XDirection()), offset.Dot(frame.YDirection()));
  };
  // The plane's parameters are coordinates in its orthonormal frame, so the orthogonal projection is affine: a line
  // goes to the line of its projected points, and a polynomial curve to the curve of its projected poles, each on
  // the curve's own parameter.
  if (const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve); !line.IsNull()) {
    const gp_Pnt2d origin = to_plane(line->Position().Location());
    const gp_Vec2d direction(line->Position().Direction().Dot(frame.XDirection()),
                             line->Position().Direction().Dot(frame.YDirection()));
    // A line in the plane keeps its unit speed there; one that leans out of it, however little, is given its
    // projection as a segment on the same parameter.
    if (std::abs(direction.Magnitude() - 1.0) <= 1e-12) return new Geom2d_Line(origin, gp_Dir2d(direction));
    const gp_Pnt2d poles[] = {origin.Translated(first * direction), origin.Translated(last * direction)};
    if (poles[0].Distance(poles[1]) <= gp::Resolution()) return {};
    const double knots[] = {first, last};
    const int multiplicities[] = {2, 2};
    return new Geom2d_BSplineCurve(TColgp_Array1OfPnt2d(poles[0], 1, 2), TColStd_Array1OfReal(knots[0], 1, 2),
                                   TColStd_Array1OfInteger(multiplicities[0], 1, 2), 1);
  }
  if (const Handle(Geom_BezierCurve) bezier = Handle(Geom_BezierCurve)::DownCast(curve); !bezier.IsNull()) {
    TColgp_Array1OfPnt2d poles(1, bezier->NbPoles());
    for (int i = 1; i <= bezier->NbPoles(); ++i) poles(i) = to_plane(bezier->Pole(i));
    if (bezier->IsRational()) return new Geom2d_BezierCurve(poles, *bezier->Weights());
    return new Geom2d_BezierCurve(poles);
  }
  if (const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve); !spline.IsNull()) {
    TColgp_Array1OfPnt2d poles(1, spline->NbPoles());
    for (int i = 1; i <= spline->NbPoles(); ++i) poles(i) = to_plane(spline->Pole(i));
    if (spline->IsRational()) {
      return new Geom2d_BSplineCurve(poles, *spline->Weights(), spline->Knots(), spline->Multiplicities(),
                                     spline->Degree(), spline->IsPeriodic());
    }
    return new Geom2d_BSplineCurve(poles, spline->Knots(), spline->Multiplicities(), spline->Degree(),
                                   spline->IsPeriodic());
  }
  // Any other curve: Open CASCADE's projection of the edge.
  const BRep_Builder builder;
  TopoDS_Edge edge;
  builder.MakeEdge(edge, given, Precision::Confusion());
  builder.Range(edge, first, last);
  return BRep_Tool::CurveOnPlane(edge, new Geom_Plane(plane), TopLoc_Location(), first, last);
}

Handle(Geom2d_Curve)
    SameParameterPCurve(const VekTrim& trim, const geometry::OcctCurve& curve, const geometry::OcctSurface& surface) {
  const VekCrvLimits limits = trim.edge->GetLimits();
  Handle(Geom2d_Curve) pcurve;
  if (surface.handle->IsKind(STANDARD_TYPE(Geom_Plane))) {
    const VekCrvLimits range = curve.map.ToOcct(limits);
    pcurve = ProjectedOnPlane(curve.handle, range.low, range.high, *Handle(Geom_Plane)::DownCast(surface.handle));
  } else if (const auto map = trim.edge->GetCurve()->GetAffineMap(*trim.span.curve)) {
    pcurve = Converted(*trim.span.curve, *map, limits, curve.map, surface.map);
  }
  if (pcurve.IsNull()) {
    const VekFactoryScope scratch(trim.edge->GetFactory());
    pcurve = Converted(Refitted(trim), {}, limits, curve.map, surface.map);
  }
  const VekSurParam shift = surface.map.AsAffine().MapVector(trim.shift);
  if (shift != VekSurParam()) pcurve->Translate(gp_Vec2d(shift.u, shift.v));
  return pcurve;
}

double MeasureGap(const Handle(Geom_Curve) & curve, const Handle(Geom2d_Curve) & pcurve,
                  const Handle(Geom_Surface) & surface, const VekCrvLimits& range) {
  const GeomAdaptor_Curve in_space(curve);
  const Geom2dAdaptor_Curve in_plane(pcurve);
  const SurfacePoints support(surface);
  const auto gap_at = [&](double t) {
    const gp_Pnt2d uv = in_plane.Value(t);
    return support.Value(uv.X(), uv.Y()).Distance(in_space.Value(t));
  };
  // A line, and a line in the parameters of a plane, both move at constant velocity: the vector between them is
  // affine in the parameter, so its length is convex and greatest at an end of the range.
  if (in_space.GetType() == GeomAbs_Line && in_plane.GetType() == GeomAbs_Line && support.GetType() == GeomAbs_Plane) {
    return std::max(gap_at(range.low), gap_at(range.high));
  }
  // A multiple of the 22 steps at which Open CASCADE verifies a tolerance.
  const int steps = 22 * (2 + (in_space.NbIntervals(GeomAbs_CN) + in_plane.NbIntervals(GeomAbs_CN)) / 5);
  double gap = 0;
  for (int i = 0; i <= steps; ++i) gap = std::max(gap, gap_at(range.At(1.0 * i / steps)));
  return gap;
}

}  // namespace vek::occt
