/*
 * Keeps a NURBS curve of a surface's parameter plane as a CurveSpline in space: u and v become x
 * and y, and z is 0. Redefine builds that spline for the constructor and for later edits, and
 * Flatten drops the z again when data is read back. Write and Read depend on one order: surface,
 * NURBS data, limits.
 */
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>

#include "geometry/nurbs/nurbs_fields.h"
#include "geometry/nurbs/splines.h"
#include "geometry/occt/from_occt.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekPNurbs);

namespace {

VekPNurbsData Flatten(VekNurbsCurveData data) {
  VekPNurbsData flat{std::move(data.knots), {}, std::move(data.weights)};
  for (const VekMathPoint& point : data.points) flat.points.push_back({point.x, point.y});
  return flat;
}

}  // namespace

VekPNurbs* VekGeoFactory::CreatePNurbs(VekSurface& surface, const VekPNurbsData& data) {
  return Make<VekPNurbs>(surface, data);
}

VekPNurbs::VekPNurbs(VekGeoFactory& factory, VekSurface& surface, const VekPNurbsData& data)
    : VekPCurve(factory, surface) {
  Redefine(data);
}

VekPNurbs::~VekPNurbs() = default;

void VekPNurbs::Redefine(const VekPNurbsData& data) {
  VekNurbsCurveData in_space{data.knots, {}, data.weights};
  for (const VekSurParam& point : data.points) in_space.points.emplace_back(point.u, point.v, 0);
  // The new spline is complete before the old one goes, so data that its constructor throws on
  // leaves the curve as it was.
  spline_ = std::make_unique<CurveSpline>(in_space);
  SetLimits(data.knots.GetLimits());  // stamps the edit
}

const VekKnotVector& VekPNurbs::GetKnotVector() const { return spline_->GetKnots(); }
VekPNurbsData VekPNurbs::GetData() const { return Flatten(ToData(*spline_->GetHandle())); }
std::optional<double> VekPNurbs::GetPeriod() const { return PeriodOf(GetKnotVector()); }
VekCrvLimits VekPNurbs::GetDomain() const { return GetKnotVector().GetLimits(); }

std::vector<VekKnot> VekPNurbs::GetInnerUVKnots(const VekCrvLimits& limits) const {
  return GetKnotVector().GetInnerKnots(limits);
}

VekPCrvEvalResult VekPNurbs::EvaluateUV(VekCrvParam param, int order, bool before) const {
  const auto [point, d1, d2, d3] = spline_->Evaluate(param, order, before);
  // Dropping z loses nothing, since every control point has z = 0.
  return {{point.x, point.y}, {d1.x, d1.y}, {d2.x, d2.y}, {d3.x, d3.y}};
}

VekPCurve* VekPNurbs::CopyOnto(VekSurface& surface, const VekSurParamMap& map) const {
  VekPNurbsData data = GetData();
  // An affine map of the control points maps the whole curve, so knots and weights stay as they
  // are.
  for (VekSurParam& point : data.points) point = map.Map(point);
  VekPNurbs* copy = surface.GetFactory().CreatePNurbs(surface, data);
  // Creation sets the limits to the full knot range, so a trimmed curve needs its own put back.
  copy->SetLimits(GetLimits());
  return copy;
}

void VekPNurbs::Write(VekObjectWriter& writer) const {
  writer.WriteObject(&GetSurface());
  WriteNurbs(writer, ToData(*spline_->GetHandle()));
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekPNurbs::Read(VekObjectReader& reader) {
  VekSurface& surface = reader.ReadObject<VekSurface>();
  VekPNurbs* curve = reader.GetFactory().CreatePNurbs(surface, Flatten(ReadNurbsCurve(reader)));
  curve->SetLimits(reader.ReadCrvLimits());
  return curve;
}
