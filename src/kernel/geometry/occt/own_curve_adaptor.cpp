/*
 * Answers Open CASCADE's queries about a curve by evaluating our own curve between fixed limits
 * and converting the results. The derivative methods go through `Eval`, which picks the side to
 * evaluate from, while `Value` asks for the point alone. The continuity queries rest on
 * `GetBounds`, so the number of intervals and their bounds agree.
 */
#include "geometry/occt/own_curve_adaptor.h"

#include <Precision.hxx>
#include <Standard_OutOfRange.hxx>

#include "geometry/knots.h"
#include "geometry/occt/convert.h"

namespace vek::geometry {
namespace {

int OrderOf(GeomAbs_Shape continuity) {
  switch (continuity) {
    case GeomAbs_C0:
      return 0;
    case GeomAbs_G1:
    case GeomAbs_C1:
      return 1;
    case GeomAbs_G2:
    case GeomAbs_C2:
      return 2;
    case GeomAbs_C3:
      return 3;
    default:
      return kVekAllKnots;
  }
}

}  // namespace

OwnCurveAdaptor::OwnCurveAdaptor(const VekCurve& curve, const VekCrvLimits& limits)
    : curve_(&curve), limits_(limits), knots_(curve.GetInnerKnots(limits)) {}

// Compares the ends of the limits, not of the whole curve: half a circle is open.
bool OwnCurveAdaptor::IsClosed() const {
  return Value(limits_.low).Distance(Value(limits_.high)) <= Precision::Confusion();
}

double OwnCurveAdaptor::Resolution(double length) const {
  constexpr int kSteps = 16;
  double speed = 0;
  for (int i = 0; i <= kSteps; ++i)
    speed = std::max(speed, Eval(limits_.At(static_cast<double>(i) / kSteps), 1).d1.Norm());
  return speed > 0 ? length / speed : limits_.Span();
}

// Tries the strictest class first and returns the first that leaves the limits in one piece. G1
// and G2 are not reported.
GeomAbs_Shape OwnCurveAdaptor::Continuity() const {
  for (const GeomAbs_Shape continuity : {GeomAbs_CN, GeomAbs_C3, GeomAbs_C2, GeomAbs_C1}) {
    if (NbIntervals(continuity) == 1) return continuity;
  }
  return GeomAbs_C0;
}

std::vector<double> OwnCurveAdaptor::GetBounds(GeomAbs_Shape continuity) const {
  return ArcBounds(limits_, knots_, OrderOf(continuity));
}

int OwnCurveAdaptor::NbIntervals(GeomAbs_Shape continuity) const {
  return static_cast<int>(GetBounds(continuity).size()) - 1;
}

// `bounds` needs room for `NbIntervals` + 1 values, counted from its own lower index.
void OwnCurveAdaptor::Intervals(TColStd_Array1OfReal& bounds, GeomAbs_Shape continuity) const {
  int index = bounds.Lower();
  for (const double bound : GetBounds(continuity)) bounds(index++) = bound;
}

VekCrvEvalResult OwnCurveAdaptor::Eval(double param, int order) const {
  return curve_->Eval(param, order, SideOf(param == limits_.high));
}

gp_Pnt OwnCurveAdaptor::Value(double param) const { return ToOcct(curve_->EvalPoint(param)); }

void OwnCurveAdaptor::D1(double param, gp_Pnt& point, gp_Vec& d1) const {
  const VekCrvEvalResult eval = Eval(param, 1);
  point = ToOcct(eval.point);
  d1 = ToOcct(eval.d1);
}

void OwnCurveAdaptor::D2(double param, gp_Pnt& point, gp_Vec& d1, gp_Vec& d2) const {
  const VekCrvEvalResult eval = Eval(param, 2);
  point = ToOcct(eval.point);
  d1 = ToOcct(eval.d1);
  d2 = ToOcct(eval.d2);
}

void OwnCurveAdaptor::D3(double param, gp_Pnt& point, gp_Vec& d1, gp_Vec& d2, gp_Vec& d3) const {
  const VekCrvEvalResult eval = Eval(param, 3);
  point = ToOcct(eval.point);
  d1 = ToOcct(eval.d1);
  d2 = ToOcct(eval.d2);
  d3 = ToOcct(eval.d3);
}

gp_Vec OwnCurveAdaptor::DN(double param, int order) const {
  if (order < 1 || order > 3) throw Standard_OutOfRange("a curve has three derivatives");
  const VekCrvEvalResult eval = Eval(param, order);
  return ToOcct(order == 1 ? eval.d1 : order == 2 ? eval.d2 : eval.d3);
}

}  // namespace vek::geometry
