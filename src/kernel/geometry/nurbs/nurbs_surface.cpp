/*
 * Wraps a spline object as a surface of the geometry kernel, with a knot vector for each
 * direction. Evaluation is passed on to the spline, and periods, inner knots and the domain come
 * from its knot vectors. The surface's own limits start as the whole domain and can then be
 * narrowed, so copying and reading restore them after the spline is built.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_surface.h>

#include "geometry/checks.h"
#include "geometry/nurbs/nurbs_fields.h"
#include "geometry/nurbs/splines.h"
#include "geometry/occt/from_occt.h"
#include "geometry/occt/guard.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekNurbsSurface);

VekNurbsSurface* VekGeoFactory::CreateNurbsSurface(const VekNurbsSurfaceData& data) {
  return Make<VekNurbsSurface>(data);
}

VekNurbsSurface::VekNurbsSurface(VekGeoFactory& factory, const VekNurbsSurfaceData& data) : VekSurface(factory) {
  Redefine(data);
}

VekNurbsSurface::~VekNurbsSurface() = default;

void VekNurbsSurface::Redefine(const VekNurbsSurfaceData& data) {
  spline_ = std::make_unique<SurfaceSpline>(data);
  // The domain is read from the new spline's knots, so the spline has to be replaced first. Any
  // narrower limits set before are lost.
  SetLimits(GetDomain());  // stamps the edit
}

const VekKnotVector& VekNurbsSurface::GetKnotVector(VekSurDirection direction) const {
  return spline_->GetKnots(direction);
}

bool VekNurbsSurface::IsRational() const {
  // Weights that vary in one direction are enough to make the surface rational.
  return spline_->GetHandle()->IsURational() || spline_->GetHandle()->IsVRational();
}

VekNurbsSurfaceData VekNurbsSurface::GetData() const { return ToData(*spline_->GetHandle()); }

VekNurbsCurveData VekNurbsSurface::GetIsoData(VekSurDirection constant, double value) const {
  RequireFinite(value, "The parameter of an iso-curve");
  return Guarded("extract an iso-curve", [&] {
    const Geom_BSplineSurface& surface = *spline_->GetHandle();
    // Holding u constant leaves a curve that runs in v, and the other way round.
    const Handle(Geom_Curve) iso = constant == VekSurDirection::kU ? surface.UIso(value) : surface.VIso(value);
    // An iso-curve of a B-spline surface is itself a B-spline curve, which is what the downcast
    // relies on.
    return ToData(*Handle(Geom_BSplineCurve)::DownCast(iso));
  });
}

VekMathPoint VekNurbsSurface::EvalPoint(const VekSurParam& param) const { return spline_->EvalPoint(param); }

std::optional<double> VekNurbsSurface::GetPeriod(VekSurDirection direction) const {
  return PeriodOf(GetKnotVector(direction));
}

std::vector<VekKnot> VekNurbsSurface::GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const {
  return GetKnotVector(direction).GetInnerKnots(limits);
}

VekSurEvalResult VekNurbsSurface::Evaluate(const VekSurParam& param, int order, Before before) const {
  // The side to evaluate from is chosen separately for u and v, since a point may lie on a knot of
  // just one direction.
  return spline_->Evaluate(param, order, before.u, before.v);
}

VekSurLimits VekNurbsSurface::GetDomain() const {
  return {GetKnotVector(VekSurDirection::kU).GetLimits(), GetKnotVector(VekSurDirection::kV).GetLimits()};
}

VekGeometry* VekNurbsSurface::Clone(VekCloneManager& manager) const {
  VekNurbsSurfaceData data = GetData();
  // Only the control points are mapped; knots, weights and so the parametrisation carry over as
  // they are.
  for (VekMathPoint& point : data.points) point = manager.Map(point);
  VekNurbsSurface* image = manager.GetFactory().CreateNurbsSurface(data);
  image->SetLimits(GetLimits());
  return image;
}

void VekNurbsSurface::Write(VekObjectWriter& writer) const {
  WriteNurbs(writer, GetData());
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekNurbsSurface::Read(VekObjectReader& reader) {
  VekNurbsSurface* surface = reader.GetFactory().CreateNurbsSurface(ReadNurbsSurface(reader));
  // This replaces the full domain that creation has just set, and so has to come last.
  surface->SetLimits(reader.ReadSurLimits());
  return surface;
}
