/*
 * Supplies what curves share, built on the Evaluate, domain and period of each class: points,
 * tangents, limits, knots and boxes. It also holds the calculations on ellipse forms, whose two
 * vectors need be neither equal nor perpendicular.
 */
#include <vek/geometry/curves/curve.h>

#include "geometry/checks.h"
#include "geometry/curves/monotone_sampling.h"
#include "geometry/knots.h"

using namespace vek::geometry;

bool VekEllipseForm::IsCircular() const {
  // Squared like the values compared, so the test does not depend on size.
  const double tolerance = 1e-10 * first.SquareNorm();
  return std::abs(first.SquareNorm() - second.SquareNorm()) <= tolerance && std::abs(first.Dot(second)) <= tolerance;
}

double VekEllipseForm::GetMajorAxisAngle() const {
  if (IsCircular()) return 0;
  // The angle at which the radius is greatest. Vectors (1,0) and (0,2) give atan2(0, -3) / 2, a
  // quarter turn, which is the second one.
  return std::atan2(2 * first.Dot(second), first.SquareNorm() - second.SquareNorm()) / 2;
}

VekEllipseForm VekEllipseForm::StartedAt(double angle) const {
  const double cos = std::cos(angle);
  const double sin = std::sin(angle);
  return {center, cos * first + sin * second, cos * second - sin * first, scale};
}

VekMathPoint VekCurve::EvalPoint(VekCrvParam param) const { return Evaluate(param, 0, false).point; }

VekMathVector VekCurve::EvalTangent(VekCrvParam param, VekKnotSide side) const {
  const bool before = IsBefore(param, side);
  const VekCrvEvalResult first_order = Evaluate(param, 1, before);
  // Capped so that unbounded limits do not make every tiny derivative count as movement.
  const double span = std::min(limits_.Span(), 1e3 * (1 + std::abs(param)));
  const double noise = VekMathEpsilon * (1 + first_order.point.AsVector().Norm());
  if (first_order.d1.Norm() * span > noise) return first_order.d1.Normalized();
  // The first derivative that does not vanish gives the direction; an even one points backwards on arrival.
  const VekCrvEvalResult eval = Evaluate(param, 3, before);
  // For t * t the first derivative vanishes at 0 and the second is 2 on both sides, yet arrival
  // runs backwards.
  if (eval.d2.Norm() * span * span > noise) return (before ? -eval.d2 : eval.d2).Normalized();
  return eval.d3.Norm() * span * span * span > noise ? eval.d3.Normalized() : VekMathVector();
}

void VekCurve::SetLimits(const VekCrvLimits& limits) {
  // Checked before storing, so a throw leaves the old limits in place.
  RequireLimits(limits, GetDomain(), GetPeriod());
  limits_ = limits;
  NoteEdit();
}

VekCrvLimits VekCurve::GetMaxLimits() const { return MaxLimits(limits_, GetDomain(), GetPeriod()); }

std::vector<VekKnot> VekCurve::GetInnerKnots(const VekCrvLimits&) const { return {}; }

std::vector<double> VekCurve::GetKnots(const VekCrvLimits& limits, int order) const {
  return ArcBounds(limits, GetInnerKnots(limits), order);
}

VekMathBox VekCurve::GetBox(const VekCrvLimits& limits) const {
  if (AsLine()) return {EvalPoint(limits.low), EvalPoint(limits.high)};
  const auto curve = [this](double param, VekKnotSide side) { return Eval(param, 1, side); };
  VekMathBox box;
  for (const CurveSample& sample : SampleMonotone(curve, GetKnots(limits))) box.AddInside(sample.point);
  return box;
}

std::optional<VekEllipseForm> VekCurve::AsCircle() const {
  const std::optional<VekEllipseForm> form = AsEllipse();
  return form && form->IsCircular() ? form : std::nullopt;
}
