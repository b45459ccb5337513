/*
 * Evaluates the equation and its first two derivatives by the product rule, from the derivatives
 * of the curve and the path tangent G. Each value of G away from the point costs a shortest path
 * search, and the differences repeat it at neighbouring parameters.
 */
#include "curve/projection/geodesic_equation.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>

VekEquationGeodesicProjection::VekEquationGeodesicProjection(const VekCurve& curve, VekShortestPaths& paths,
                                                             const VekMathPoint& point)
    : curve_(&curve),
      paths_(&paths),
      point_(point),
      resolution_(curve.GetFactory().GetResolution()),
      step_(0.01 * resolution_) {}

VekMathVector VekEquationGeodesicProjection::EvalTangentGeodesic(double t) const {
  const VekMathPoint end = curve_->EvalPoint(t);
  // No path has a direction when its ends coincide. The null vector makes the equation 0 here, so
  // such a parameter counts as a root.
  if (end.DistanceTo(point_) < resolution_) return {};
  try {
    return paths_->Find(point_, end).GetEnd().tangent;
  } catch (const VekException&) {
    VekNoxOutput::GetOut() << "evaluation de la geodesique impossible au parametre t\n";
    throw;
  }
}

VekMathVector VekEquationGeodesicProjection::EvalFirstDerivTangentGeodesic(double t) const {
  // A forward difference, which needs G only at t and just beyond it.
  return (EvalTangentGeodesic(t + step_) - EvalTangentGeodesic(t)) / step_;
}

VekMathVector VekEquationGeodesicProjection::EvalSecondDerivTangentGeodesic(double t) const {
  return (EvalTangentGeodesic(t + step_) - 2 * EvalTangentGeodesic(t) + EvalTangentGeodesic(t - step_)) /
         (step_ * step_);
}

double VekEquationGeodesicProjection::Eval(double t) const {
  return EvalTangentGeodesic(t).Dot(curve_->EvalFirstDeriv(t));
}

double VekEquationGeodesicProjection::EvalFirstDeriv(double t) const {
  const VekCrvEvalResult at = curve_->Eval(t, 2);
  // The product rule: (G . K')' = G' . K' + G . K''.
  return EvalFirstDerivTangentGeodesic(t).Dot(at.d1) + EvalTangentGeodesic(t).Dot(at.d2);
}

double VekEquationGeodesicProjection::EvalSecondDeriv(double t) const {
  const VekCrvEvalResult at = curve_->Eval(t, 3);
  return EvalSecondDerivTangentGeodesic(t).Dot(at.d1) + 2 * EvalFirstDerivTangentGeodesic(t).Dot(at.d2) +
         EvalTangentGeodesic(t).Dot(at.d3);
}
