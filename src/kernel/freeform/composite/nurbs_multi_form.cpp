/*
 * Holds curves as splines with three coordinates and converts a composite curve into one such form
 * per arc. The converter fits the arcs at the curve's resolution and keeps the forms together with
 * the worst deviation. A form can also be moved to another knot vector, and then reports how far
 * it strayed.
 */
#include <vek/freeform/composite/nurbs_multi_form.h>

#include <vek/base/error.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/operators/fitting.h>

#include "geometry/operators/fitting/coordinates.h"
#include "geometry/operators/sampling.h"

#include <algorithm>

using namespace vek::geometry;

VekFrFNurbsMultiForm::VekFrFNurbsMultiForm(VekSpline spline) : spline_(std::move(spline)) {
  if (spline_.GetDimension() != 3)
    VekThrow<VekFrFOpeInputError>("FrFOpeInInvalidForm", "A form must have three coordinates.");
}

VekFrFNurbsMultiForm::VekFrFNurbsMultiForm(const VekCurve& curve, double tolerance)
    : spline_(VekSplineOfCurve(curve, curve.GetLimits(), tolerance).spline) {}

VekFrFNurbsMultiForm VekFrFNurbsMultiForm::FromLine(const VekMathPoint& start, const VekMathPoint& end,
                                                    const VekCrvLimits& limits, int degree) {
  // With both end knots doubled, a spline of degree 1 has the two points as its poles: it is at
  // the start for limits.low and at the end for limits.high.
  const VekSpline line(1, 3, {limits.low, limits.low, limits.high, limits.high}, Flattened(std::vector{start, end}));
  return VekFrFNurbsMultiForm(line.WithDegree(degree));
}

VekKnotVector VekFrFNurbsMultiForm::GetKnotVector() const {
  return VekKnotVector::FromSequence(spline_.GetDegree(), spline_.GetKnots());
}

VekMathPoint VekFrFNurbsMultiForm::EvalPoint(VekCrvParam param) const { return PointOf(spline_.Eval(param)); }

double VekFrFNurbsMultiForm::ChangeKnotVector(const VekKnotVector& knots) {
  knots.Check();
  if (knots.periodic) VekThrow<VekFrFOpeInputError>("FrFOpeInInvalidForm", "A form cannot be periodic.");
  // Mapping the old spline onto the new limits lets both be compared at equal parameters. The
  // checks above throw before the form is changed.
  const VekSpline before = spline_.Reparametrised(knots.GetLimits().low, knots.GetLimits().high);
  spline_ = VekSpline::OnKnots([&](double t, std::span<double> value) { before.Eval(t, 0, value); }, 3, knots.degree,
                               knots.GetSequence());

  std::vector<double> nodes;
  // The union needs both knot lists sorted. It makes the breaks of either spline nodes of the
  // sampling; degrees 3 and 5 ask for a subdivision of 20.
  std::ranges::set_union(before.GetDistinctKnots(), knots.knots, std::back_inserter(nodes));
  double deviation = 0;
  for (double t : Subdivided(nodes, 4 * std::max(before.GetDegree(), knots.degree))) {
    deviation = std::max(deviation, EvalPoint(t).DistanceTo(PointOf(before.Eval(t))));
  }
  return deviation;
}

VekNurbsCurve* VekFrFNurbsMultiForm::ConvertToNurbsCurve(VekGeoFactory& factory) const {
  return VekCreateNurbsCurve(factory, spline_);
}

// Keeps a pointer to the curve, which must outlive the converter.
VekConvertCcvToNurbs::VekConvertCcvToNurbs(const VekFrFCompositeCurve& curve)
    : curve_(&curve), tolerance_(curve.GetTolerance().Resolution()) {}

void VekConvertCcvToNurbs::RunWithSameParametrisation() {
  std::vector<VekFrFNurbsMultiForm> forms;
  double deviation = 0;
  for (const VekFrFArc& arc : curve_->GetArcs()) {
    const VekFittedSpline fit = VekSplineOfCurve(*arc.curve, arc.limits, tolerance_);
    forms.emplace_back(follows_chain_ && arc.orientation < 0 ? fit.spline.Reversed() : fit.spline);
    deviation = std::max(deviation, fit.deviation);
  }
  // Replaces the results only once all arcs are fitted, so a throw on the way keeps the earlier
  // ones.
  forms_ = std::move(forms);
  deviation_ = deviation;
}
