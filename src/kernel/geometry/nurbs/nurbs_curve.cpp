/*
 * Wraps a spline object as a curve of the geometry kernel. The spline holds the shape, and
 * evaluation and knot queries are passed on to it, while the curve itself keeps limits that may be
 * narrower than the knot range. Cloning and storing go through plain data, from which a new spline
 * is built.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>

#include "geometry/nurbs/nurbs_fields.h"
#include "geometry/nurbs/splines.h"
#include "geometry/occt/from_occt.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekNurbsCurve);

VekNurbsCurve* VekGeoFactory::CreateNurbsCurve(const VekNurbsCurveData& data) { return Make<VekNurbsCurve>(data); }

VekNurbsCurve::VekNurbsCurve(VekGeoFactory& factory, const VekNurbsCurveData& data) : VekCurve(factory) {
  Redefine(data);
}

// Defaulted where CurveSpline is complete, as the unique_ptr needs in order to delete it.
VekNurbsCurve::~VekNurbsCurve() = default;

void VekNurbsCurve::Redefine(const VekNurbsCurveData& data) {
  // The new spline is built before the old one is released, so data that its constructor rejects
  // leaves the curve unchanged.
  spline_ = std::make_unique<CurveSpline>(data);
  SetLimits(data.knots.GetLimits());  // stamps the edit
}

const VekKnotVector& VekNurbsCurve::GetKnotVector() const { return spline_->GetKnots(); }
bool VekNurbsCurve::IsRational() const { return spline_->GetHandle()->IsRational(); }
VekNurbsCurveData VekNurbsCurve::GetData() const { return ToData(*spline_->GetHandle()); }
VekMathPoint VekNurbsCurve::EvalPoint(VekCrvParam param) const { return spline_->EvalPoint(param); }
std::optional<double> VekNurbsCurve::GetPeriod() const { return PeriodOf(GetKnotVector()); }
VekCrvLimits VekNurbsCurve::GetDomain() const { return GetKnotVector().GetLimits(); }

std::vector<VekKnot> VekNurbsCurve::GetInnerKnots(const VekCrvLimits& limits) const {
  return GetKnotVector().GetInnerKnots(limits);
}

VekCrvEvalResult VekNurbsCurve::Evaluate(VekCrvParam param, int order, bool before) const {
  return spline_->Evaluate(param, order, before);
}

VekGeometry* VekNurbsCurve::Clone(VekCloneManager& manager) const {
  VekNurbsCurveData data = GetData();
  for (VekMathPoint& point : data.points) point = manager.Map(point);
  VekNurbsCurve* image = manager.GetFactory().CreateNurbsCurve(data);
  // Creation sets the limits to the full knot range, so a curve on 0 to 4 trimmed to 1 to 3 must
  // be trimmed again here.
  image->SetLimits(GetLimits());
  return image;
}

void VekNurbsCurve::Write(VekObjectWriter& writer) const {
  WriteNurbs(writer, GetData());
  writer.WriteLimits(GetLimits());
}

VekGeometry* VekNurbsCurve::Read(VekObjectReader& reader) {
  VekNurbsCurve* curve = reader.GetFactory().CreateNurbsCurve(ReadNurbsCurve(reader));
  // Limits follow the spline data in the stream, as Write puts them.
  curve->SetLimits(reader.ReadCrvLimits());
  return curve;
}
