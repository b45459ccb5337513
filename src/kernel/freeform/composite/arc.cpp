/*
 * Evaluates a bounded stretch of a curve that may be run backwards. Parameters stay those of the
 * underlying curve, and the orientation only changes the signs of results. For a support normal, a
 * parameter passes through the edge curve to the support curve, whose UV point is then evaluated
 * on its surface.
 */
#include <vek/freeform/composite/arc.h>

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/topology/edge.h>

namespace {

// With limits [0, 2], a knot at 2 is read from the span before it, knots at 0 and 1 from the span
// after.
VekKnotSide InnerSide(const VekCrvLimits& limits, VekCrvParam param) {
  return param >= limits.high ? VekKnotSide::kBefore : VekKnotSide::kAfter;
}

}  // namespace

VekFrFArc VekFrFArc::Of(VekCurve& curve, VekOrientation orientation) {
  return {.curve = &curve, .limits = curve.GetLimits(), .orientation = orientation};
}

VekFrFArc VekFrFArc::Of(const VekEdge& edge, VekOrientation sign) {
  const VekEdgeSpan<VekEdgeCurve> span = edge.GetSpan(sign);
  return {.curve = &span.curve->GetRefCurve(),
          .limits = span.GetLimits(),
          .orientation = span.orientation,
          .edge_curve = span.curve};
}

// The limits stay low to high, and normal_sign is kept, so the support normal does not turn over.
VekFrFArc VekFrFArc::Reversed() const {
  VekFrFArc reversed = *this;
  reversed.orientation = static_cast<VekOrientation>(-orientation);
  return reversed;
}

VekCrvEvalResult VekFrFArc::Eval(VekCrvParam param, int order) const {
  VekCrvEvalResult result = curve->Eval(param, order, InnerSide(limits, param));
  // Reversal multiplies the nth derivative by (-1)^n, so d2 keeps its sign.
  result.d1 *= orientation;
  result.d3 *= orientation;
  return result;
}

VekMathVector VekFrFArc::EvalTangent(VekCrvParam param) const {
  return orientation * curve->EvalTangent(param, InnerSide(limits, param));
}

// The curvature vector is the same in both senses, hence no orientation here.
VekMathVector VekFrFArc::EvalCurvature(VekCrvParam param) const {
  return CurveCurvature(*curve, param, InnerSide(limits, param));
}

double VekFrFArc::GetLength() const { return VekCrvLength(*curve, limits); }

VekCrvParam VekFrFArc::ToEdgeCurve(VekCrvParam param) const {
  return edge_curve && edge_curve->Contains(*curve) ? edge_curve->FromMember(*curve, param) : param;
}

VekPCurve* VekFrFArc::GetSupportCurve() const { return pcurve ? pcurve.Get() : curve->As<VekPCurve>(); }

VekCrvParam VekFrFArc::ToSupportCurve(VekCrvParam param) const {
  // Without a shared edge curve to convert through, the parameter is passed on unchanged.
  const bool is_other_member = pcurve && pcurve.Get() != curve.Get() && edge_curve && edge_curve->Contains(*pcurve);
  return is_other_member ? edge_curve->ToMember(*pcurve, ToEdgeCurve(param)) : param;
}

std::optional<VekMathVector> VekFrFArc::EvalSupportNormal(VekCrvParam param) const {
  const VekPCurve* trace = GetSupportCurve();
  if (!trace) return std::nullopt;
  const VekMathVector normal = trace->GetSurface().EvalNormal(trace->EvalUV(ToSupportCurve(param)));
  return normal_sign < 0 ? -normal : normal;
}
