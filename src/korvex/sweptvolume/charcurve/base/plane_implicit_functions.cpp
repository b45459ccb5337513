/*
 * Evaluates two scalar functions over the parameters of a plane in space, with their first
 * derivatives: the implicit surface's value on the moving tool, and the component of its gradient
 * along the direction of motion. A plane point is carried into tool coordinates by the motion
 * state, the surface is evaluated there, and the second function turns the gradient back to space.
 * SetTime must run before any evaluation, since it computes the motion at the level the formulas
 * read.
 */
#include "sweptvolume/charcurve/base/plane_implicit_functions.h"

#include <vek/base/error.h>

#include <cassert>
#include <cmath>
#include <limits>

#include "sweptvolume/charcurve/base/implicit_surface.h"

namespace korvex::sweptvolume {

namespace {

// The implicit surface at tool coordinates q, evaluated at a point that already is in those coordinates.
NoxVswpImplicitEvaluation EvaluateAt(const NoxVswpImplicit& surface, const VekMathVector& q, int order) {
  NoxVswpImplicitEvaluation evaluation(surface);
  evaluation.SetPoint(VekMathPoint(q));
  evaluation.Evaluate(order);
  return evaluation;
}

}  // namespace

VswpPlaneImplicitSfXY::VswpPlaneImplicitSfXY(const VekMathPlane& plane, const NoxVswpImplicit& surface,
                                             const VekBodyMotionImpl& motion)
    : state_(&motion), plane_(&plane), surface_(&surface) {}

void VswpPlaneImplicitSfXY::SetTime(double t, VekMotionSide side) {
  state_.SetTime(t, side);
  // Level 0 is enough: values and plane derivatives use the origin and inverse rotation, not their
  // time derivatives.
  state_.Compute(0, 0);
}

double VswpPlaneImplicitSfXY::Eval(double x, double y) const {
  return EvaluateAt(*surface_, state_.ToTool(plane_->EvalPoint(x, y)), 0).GetValue();
}

double VswpPlaneImplicitSfXY::Derivative(double x, double y, const VekMathVector& direction) const {
  const VekMathVector q = state_.ToTool(plane_->EvalPoint(x, y));
  // Moving by a direction in space moves q by R^T times it; the chain rule then needs just a dot
  // product with the tool-space gradient.
  const VekMathVector dq = state_.GetInverseRotation() * direction;
  return EvaluateAt(*surface_, q, 1).GetGradient().Dot(dq);
}

double VswpPlaneImplicitSfXY::EvalFirstDerivX(double x, double y) const {
  return Derivative(x, y, plane_->GetFirstDirection());
}

double VswpPlaneImplicitSfXY::EvalFirstDerivY(double x, double y) const {
  return Derivative(x, y, plane_->GetSecondDirection());
}

// ---------------------------------------------------------------------------------------------------------------------

VswpPlaneJacobianDeficiencyXY::VswpPlaneJacobianDeficiencyXY(const VekMathPlane& plane, const NoxVswpImplicit& surface,
                                                             const VekBodyMotionImpl& motion)
    : state_(&motion), plane_(&plane), surface_(&surface) {}

int VswpPlaneJacobianDeficiencyXY::SetTime(double t, VekMotionSide side) {
  state_.SetTime(t, side);
  return state_.Compute(1, 0);
}

// Divides by the speed but not by the gradient's length: n = (0, 0, 2) and v = (3, 0, 4) give 8 /
// 5 = 1.6.
double VswpPlaneJacobianDeficiencyXY::Eval(double x, double y) const {
  const VekMathVector q = state_.ToTool(plane_->EvalPoint(x, y));
  const VekMathVector n = state_.GetRotation() * EvaluateAt(*surface_, q, 1).GetGradient();
  const VekMathVector v = state_.GetRotationDerivative(1) * q + state_.GetOriginDerivative(1);
  const double speed = v.Norm();
  // Written as a negation so that a NaN speed is caught as well as zero; a point at rest has no
  // direction of motion.
  if (!(speed > 0)) return std::numeric_limits<double>::quiet_NaN();
  return n.Dot(v) / speed;
}

double VswpPlaneJacobianDeficiencyXY::Derivative(double x, double y, const VekMathVector& direction) const {
  assert(state_.GetMotionLevel() >= 1);
  const VekMathVector q = state_.ToTool(plane_->EvalPoint(x, y));
  const VekMathVector dq = state_.GetInverseRotation() * direction;
  const NoxVswpImplicitEvaluation evaluation = EvaluateAt(*surface_, q, 2);
  const VekMath3x3Matrix& r = state_.GetRotation();
  const VekMath3x3Matrix& r1 = state_.GetRotationDerivative(1);
  const VekMathVector n = r * evaluation.GetGradient();
  const VekMathVector v = r1 * q + state_.GetOriginDerivative(1);
  const double speed = v.Norm();
  if (!(speed > 0)) return std::numeric_limits<double>::quiet_NaN();
  const VekMathVector unit = v / speed;
  // O' is the same at every plane point, so it drops out of the velocity's derivative.
  const VekMathVector dv = r1 * dq;
  // Product rule on n · (v / |v|). The derivative of the unit vector is dv without its part along
  // v, over the speed: v = (2, 0, 0) and dv = (1, 4, 0) give (0, 2, 0).
  return (r * (evaluation.GetHessian() * dq)).Dot(unit) + n.Dot(dv - unit * unit.Dot(dv)) / speed;
}

double VswpPlaneJacobianDeficiencyXY::EvalFirstDerivX(double x, double y) const {
  return Derivative(x, y, plane_->GetFirstDirection());
}

double VswpPlaneJacobianDeficiencyXY::EvalFirstDerivY(double x, double y) const {
  return Derivative(x, y, plane_->GetSecondDirection());
}

}  // namespace korvex::sweptvolume
