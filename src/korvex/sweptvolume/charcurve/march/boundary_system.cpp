/*
 * Moves points along the boundary curve of a swept envelope and pulls them back onto it. One class
 * evaluates the characteristic function along a bounding curve of the tool face at a fixed motion
 * state: the velocity component along the tool normal, zero on the envelope. The other supplies
 * the rate of a Runge-Kutta stage through Evaluate, and through RemoveGeometricError corrects the
 * curve parameter by a damped Newton iteration before recomputing position and both time
 * derivatives. The bounding curve, implicit surface and quadrature points must be set before
 * either is called. Failures are reported and returned as false.
 */
#include "sweptvolume/charcurve/march/boundary_system.h"

#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/march/march_trace.h"
#include "sweptvolume/charcurve/sede/ode_on_surface.h"

namespace korvex::sweptvolume {

namespace {

// Counts evaluations, not updates: the last pass tests the error and changes nothing, so at most
// 39 updates of the parameter are made.
constexpr int kRelaxEvaluations = 40;

VekMathPoint AsPoint(const VekMathVector& v) { return VekMathPoint{} + v; }

}  // namespace

// The state is held by address, so it must outlive this object and already be computed for the
// time of interest.
NoxVswpEnvelopeBndryFunction::NoxVswpEnvelopeBndryFunction(const NoxVswpMotionCvec& state, double threshold)
    : state_(&state), threshold_(threshold) {}

// The placement leads from tool space to the space of the curve and its surface, so evaluation
// needs its inverse. If it has none, the null report is made and the inverse held before stays in
// use.
void NoxVswpEnvelopeBndryFunction::SetCurve(const VekPCurve* curve, const VekMathTransformation& placement) {
  curve_ = curve;
  placement_ = placement;
  if (const std::optional<VekMathTransformation> inverse = placement.ComputeInverse()) {
    inverse_placement_ = *inverse;
  } else {
    VekNoxnull();
  }
}

// Goes from curve space to tool space by the inverse placement, then to world space by the motion.
// The tangent is the derivative in w at fixed time, so the motion contributes its rotation but no
// translation. It is left untouched when no curve is set.
VekMathPoint NoxVswpEnvelopeBndryFunction::GetSpacePoint(double w, VekMathVector* tangent) const {
  if (!curve_) {
    VekNoxnull();
    return {};
  }
  const VekCrvEvalResult c = curve_->Eval(w, tangent ? 1 : 0);
  if (tangent) *tangent = state_->GetRotation() * (inverse_placement_ * c.d1);
  return state_->ToSpace((inverse_placement_ * c.point).AsVector());
}

// The normal is the unit vector along su x sv in tool space, still to be rotated by the caller.
// The two derivatives are optional, and asking for either raises the surface evaluation to second
// order.
bool NoxVswpEnvelopeBndryFunction::GetToolNormal(double w, VekMathVector& normal, VekMathVector* normal_u,
                                                 VekMathVector* normal_v) const {
  if (!curve_) {
    VekNoxnull();
    normal = {};
    return false;
  }
  const bool derivatives = normal_u || normal_v;
  const VekSurEvalResult s = curve_->GetSurface().Eval(curve_->EvalUV(w), derivatives ? 2 : 1);
  const VekMathVector su = inverse_placement_ * s.du;
  const VekMathVector sv = inverse_placement_ * s.dv;
  const VekMathVector n = su.Cross(sv);
  const double length = n.Norm();
  // Since |su x sv| = |su| |sv| sin(angle), this compares the squared sine with the threshold,
  // whatever the parameter scaling. With a threshold of 1e-6, partials less than about 0.001 rad
  // from parallel are rejected. The length test catches a vanishing partial, where both sides are
  // 0. The raw cross product is then handed back and the derivatives are not written.
  if (su.SquareNorm() * sv.SquareNorm() * threshold_ > n.SquareNorm() || length == 0) {
    VekNoxnull();
    normal = n;
    return false;
  }
  normal = n / length;
  if (derivatives) {
    const VekMathVector suu = inverse_placement_ * s.duu;
    const VekMathVector suv = inverse_placement_ * s.duv;
    const VekMathVector svv = inverse_placement_ * s.dvv;
    const VekMathVector nu = suu.Cross(sv) + su.Cross(suv);
    const VekMathVector nv = suv.Cross(sv) + su.Cross(svv);
    // Derivative of a normalised vector: the part of nu along the normal only changes the length,
    // so it is removed before dividing.
    if (normal_u) *normal_u = (nu - normal * normal.Dot(nu)) / length;
    if (normal_v) *normal_v = (nv - normal * normal.Dot(nv)) / length;
  }
  return true;
}

double NoxVswpEnvelopeBndryFunction::EvalCharacteristic(double w) const {
  if (!curve_) {
    VekNoxnull();
    return 0;
  }
  const VekMathPoint x = GetSpacePoint(w);
  VekMathVector n;
  GetToolNormal(w, n);
  // Velocity of the material point of the tool now at x: origin velocity plus rotation about the
  // moving origin.
  const VekMathVector velocity =
      state_->GetOriginDerivative(1) + state_->GetAngularVelocity().Cross(x - state_->GetOrigin());
  return (state_->GetRotation() * n).Dot(velocity);
}

double NoxVswpEnvelopeBndryFunction::EvalCharacteristicDeriv(double w) const {
  if (!curve_) {
    VekNoxnull();
    return 0;
  }
  VekMathVector tangent;
  const VekMathPoint x = GetSpacePoint(w, &tangent);
  VekMathVector n;
  VekMathVector n_u;
  VekMathVector n_v;
  GetToolNormal(w, n, &n_u, &n_v);
  const VekSurParam uv_rate = curve_->EvalUV(w, 1).d1;
  // Chain rule through the parameter-space curve, as the normal depends on w through (u, v).
  const VekMathVector n_w = n_u * uv_rate.u + n_v * uv_rate.v;
  const VekMathVector& omega = state_->GetAngularVelocity();
  const VekMathVector velocity = state_->GetOriginDerivative(1) + omega.Cross(x - state_->GetOrigin());
  const VekMath3x3Matrix& r = state_->GetRotation();
  // Product rule at fixed time. Rotation and origin velocity do not depend on w, so the velocity
  // varies through x alone, giving omega x tangent.
  return (r * n_w).Dot(velocity) + (r * n).Dot(omega.Cross(tangent));
}

NoxVswpEnvelopeBndrySystem::NoxVswpEnvelopeBndrySystem(const VekBodyMotionImpl& motion, const VekTolerance& tolerance)
    : NoxVswpOdeSystem(motion), tolerance_(tolerance) {}

void NoxVswpEnvelopeBndrySystem::SetBoundingCurve(const VekPCurve* curve, const VekMathInterval& range) {
  curve_ = curve;
  range_ = range;
}

// The point is carried along by the tool and slides on its parallel circle at the speed factor
// lambda, so rate = velocity + lambda k. The implicit surface is dereferenced unchecked;
// StageState has tested it for both callers.
void NoxVswpEnvelopeBndrySystem::EvalBoundaryRhs(const VekMathPoint& x, const NoxVswpMotionCvec& state,
                                                 VekMathVector& rate, VekMathVector* second_rate) const {
  const double relative = tolerance_.RelativeEpsilon();
  const double absolute = tolerance_.SmallLength();
  const NoxVswpImplicitSurface& implicit = *GetImplicitSurface();
  const VekMathVector q = state.ToTool(x);
  NoxVswpToolPoint point(state);
  point.SetPosition(q);
  NoxVswpOdeOnSurface surface(implicit, state, tolerance_);
  surface.SetLocalPoint(q);
  const VekMathVector velocity = point.GetTransportVelocity();
  const VekMathVector fixed_acceleration = point.GetFixedPointAcceleration();
  const VekMathVector n = surface.GetUnitNormal();
  const VekMathVector n_rate = surface.GetNormalRate();
  const VekMathVector axis = implicit.GetAxisDirection();
  // The tangent of the parallel circle through q, about the tool axis through the tool origin.
  const VekMathVector c = axis.Cross(q);
  const VekMath3x3Matrix& r = state.GetRotation();
  const VekMathVector k = r * c;
  const double num = n.Dot(fixed_acceleration);
  const double den = k.Dot(n_rate);
  double lambda = 0;
  // The second test bounds |lambda| by 1 / relative. With relative = 1e-6 and num = 100, den =
  // 5e-5 passes the first test but not the second, as it is below 1e-4. Lambda then stays 0 and
  // the point simply moves with the tool.
  const bool undefined = std::abs(den) <= relative || std::abs(den) <= std::abs(num) * relative;
  if (undefined) {
    VswpTracef(0, "\t\tBoundary ODE undefined at time %lf ", state.GetTime());
    VswpTracef(0, "Position [%lf %lf %lf]\n", x.x, x.y, x.z);
  } else {
    lambda = num / den;
  }
  rate = velocity + lambda * k;
  if (!second_rate) return;
  // On a surface of revolution about this axis k is perpendicular to n, so n.rate reduces to
  // n.velocity, which is zero on the envelope. A larger residual is traced, but the result is
  // still used.
  if (std::abs(n.Dot(rate)) > absolute) {
    VswpTracef(0, "\t\tBoundary ODE evaluation error at Time %lf ", state.GetTime());
    VswpTracef(0, "Position [%lf %lf %lf] ", x.x, x.y, x.z);
    VswpTracef(0, "Error %lf \n", std::abs(n.Dot(rate)));
  }
  // Here w is the sliding velocity in world space, not a curve parameter. It has to be given to
  // point and surface before their path-dependent derivatives are read.
  const VekMathVector w = lambda * k;
  point.SetVelocity(w);
  const VekMathVector acceleration = point.GetPathAcceleration();
  // Without a usable quotient there is no lambda rate either, and dividing by den squared below
  // would blow up.
  if (undefined) {
    *second_rate = acceleration;
    return;
  }
  const VekMathVector acceleration_rate = point.GetFixedPointAccelerationRate();
  surface.SetPathVelocity(w);
  const VekMathVector n_path = surface.GetUnitNormal(NoxVswpOdeOnSurface::Part::kT);
  const VekMathVector n_rate_path = surface.GetNormalRatePathDerivative();
  // Time derivative of k = R (axis x q). In tool space q moves by the sliding alone, so its rate
  // is w rotated back.
  const VekMathVector k_rate = state.GetRotationDerivative(1) * c + r * axis.Cross(state.GetInverseRotation() * w);
  const double num_rate = n_path.Dot(fixed_acceleration) + n.Dot(acceleration_rate);
  const double den_rate = k.Dot(n_rate_path) + n_rate.Dot(k_rate);
  // Quotient rule for lambda = num / den.
  const double lambda_rate = (num_rate * den - num * den_rate) / (den * den);
  *second_rate = acceleration + lambda_rate * k + lambda * k_rate;
  // Differentiating n.rate = 0 in time gives n.second_rate + n_path.rate = 0; this is its
  // residual.
  const double error = std::abs(n.Dot(*second_rate) + n_path.Dot(rate));
  if (error > absolute) {
    VswpTracef(0, "\t\tBoundary ODE second derivative ");
    VswpTracef(0, "evaluation error at Time %lf ", state.GetTime());
    VswpTracef(0, "Position [%lf %lf %lf] ", x.x, x.y, x.z);
    VswpTracef(0, "Error %lf \n", error);
  }
}

bool NoxVswpEnvelopeBndrySystem::StageState(int stage, int motion_level, NoxVswpMotionCvec& state) const {
  const VswpQuadraturePoints* points = GetQuadraturePoints();
  if (!GetImplicitSurface() || !points || stage < 0 || stage >= static_cast<int>(points->times.size())) {
    VekNoxnull();
    return false;
  }
  const double t = points->StagePar(stage);
  // At the top of the span the motion is read from the left and elsewhere from the right, so
  // one-sided derivatives come from inside the step even if the motion has a break at its end.
  const bool at_top = std::abs(t - points->span.high) < tolerance_.RelativeEpsilon();
  state.SetTime(t, at_top ? VekMotionSide::kLeft : VekMotionSide::kRight);
  return state.ComputeAtStage(points, stage, motion_level, 1) >= motion_level;
}

bool NoxVswpEnvelopeBndrySystem::Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                          NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  // The rate needs accelerations, hence motion level 2; the second rate in RemoveGeometricError
  // needs one level more.
  if (!StageState(stage, 2, state)) return false;
  // Cursors compare equal by point alone, so slot kind and stage play no part in the end test.
  // Both must walk the same points in step.
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    VekMathVector rate;
    EvalBoundaryRhs(AsPoint(in.Value(NoxVswpOrder::kBase)), state, rate, nullptr);
    out.SetDerivative(rate);
  }
  return true;
}

bool NoxVswpEnvelopeBndrySystem::RemoveGeometricError(int stage, NoxVswpValueCursor in,
                                                      const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                                                      const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  if (!curve_ || !StageState(stage, 3, state)) {
    VekNoxnull();
    return false;
  }
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    VekMathPoint x = AsPoint(in.Value(NoxVswpOrder::kBase));
    // A midpoint keeps its input position and gets no curve or surface parameters, but its
    // derivatives are still computed.
    if (!in.Point()->midpoint) {
      // Curve parameters exist in relax records only, so stage and step-result slots are refused.
      if (in.Kind() != NoxVswpSlotKind::kRelaxInput && in.Kind() != NoxVswpSlotKind::kRelaxOutput) {
        VekNoxnull();
        return false;
      }
      double w = in.CurveParam(NoxVswpOrder::kBase);
      // A failure ends the whole pass; outputs of the points before this one are already written.
      if (!RelaxToBoundary(state, w, x)) {
        VswpTracef(0, "\t\tFailed to remove geometric error from boundary.\n");
        VekNoxnull();
        return false;
      }
      out.SetCurveParam(w);
      const VekSurParam uv = curve_->EvalUV(w);
      out.SetSurfaceParams({uv.u, uv.v});
    }
    // Both derivatives are taken at the corrected position, so that they match the value stored
    // with them.
    VekMathVector rate;
    VekMathVector second_rate;
    EvalBoundaryRhs(x, state, rate, &second_rate);
    out.SetValue(x.AsVector());
    out.SetDerivative(rate);
    out.SetSecondDerivative(second_rate);
  }
  return true;
}

// Solves f(w) = 0 by Newton steps from the incoming w, with x following from the final w. A small
// f alone does not end the iteration: it goes on until the step is negligible, the derivative is
// unusable or the error grows. When the closing parameter-range test fails, w and x have already
// been changed.
bool NoxVswpEnvelopeBndrySystem::RelaxToBoundary(const NoxVswpMotionCvec& state, double& w, VekMathPoint& x) const {
  if (!curve_) {
    VekNoxnull();
    return false;
  }
  const double relative = tolerance_.RelativeEpsilon();
  const double absolute = tolerance_.SmallLength();
  NoxVswpEnvelopeBndryFunction function(state, absolute);
  function.SetCurve(curve_, GetPlacement());
  const double w0 = w;
  double f = function.EvalCharacteristic(w);
  const double e0 = std::abs(f);
  double largest = e0;
  double w_previous = w;
  double f_previous = f;
  const auto fail = [&](const char* first, const char* second, const char* range_format) {
    VswpTracef(0, "%s", first);
    VswpTracef(0, "%s", second);
    VswpTracef(0, range_format, range_.low, range_.high, w);
    VswpTracef(0, "%s", VswpMarchSuffix().c_str());
    VekNoxnull();
    return false;
  };
  bool stopped = false;
  for (int k = 0; k < kRelaxEvaluations && !stopped; ++k) {
    if (k > 0) f = function.EvalCharacteristic(w);
    if (k == kRelaxEvaluations - 1) {
      if (std::abs(f) < absolute) break;
      return fail("\t\tBoundary geometric error removal convergence ", "failure.\n", "\t\tRange [%lf %lf] par %lf.");
    }
    // A step is accepted if the error did not grow. f_previous then belongs to the last accepted
    // parameter, which the other branch falls back towards.
    if (k == 0 || std::abs(f) <= std::abs(f_previous)) {
      const double derivative = function.EvalCharacteristicDeriv(w);
      // Also true for a zero derivative, so the division below is never by zero. If f is already
      // within tolerance, the current w is accepted as it stands.
      if (std::abs(derivative) <= std::abs(f) * absolute) {
        if (std::abs(f) >= absolute) {
          return fail("\t\tBoundary geometric error removal step ", "undefined ", "\n\t\tRange [%lf %lf] Param %lf.");
        }
        break;
      }
      const double step = f / derivative;
      if (std::abs(step) < relative) {
        if (std::abs(f) < absolute) break;
        return fail("\t\tBoundary geometric error removal convergence ", "failure.\n", "\t\tRange [%lf %lf] par %lf.");
      }
      w_previous = w;
      f_previous = f;
      w -= step;
    } else {
      // The error grew: keep the previous parameter when it was good enough, else damp the step.
      if (std::abs(f_previous) < absolute) {
        w = w_previous;
        stopped = true;
        continue;
      }
      largest = std::max(largest, std::abs(f));
      // Retreats nine tenths of the way to the last accepted parameter. From 2 with a failed trial
      // at 1, the next trials are 1.9, then 1.99, until the error no longer exceeds the accepted
      // one.
      w = 0.1 * w + 0.9 * w_previous;
    }
  }
  // Diagnostic only: traced when a rejected trial had a larger error than the start. Errors of
  // 0.5, 0.2, 0.3 leave the maximum at 0.5 and trace nothing.
  if (e0 < largest) {
    VswpTracef(1, "\t\tUnexpected increase in boundary relaxation error.\n");
    VswpTracef(1, "\t\tInitial error %lf, Final error %lf ", e0, std::abs(function.EvalCharacteristic(w)));
    VswpTracef(1, "Maximum error %lf\n", largest);
    VswpTracef(1, "\t\tInitial param %lf, Final param %lf\n", w0, w);
  }
  x = function.GetSpacePoint(w);
  const VekSurface& support = curve_->GetSurface();
  const VekSurLimits& limits = support.GetLimits();
  const VekSurParam uv = curve_->EvalUV(w);
  const double resolution = tolerance_.Resolution();
  // A closed direction is exempt from the limits, since a parameter past the seam still names a
  // point of the surface.
  const bool u_inside = support.IsClosed(VekSurDirection::kU, resolution) || limits.u.Contains(uv.u, absolute);
  const bool v_inside = support.IsClosed(VekSurDirection::kV, resolution) || limits.v.Contains(uv.v, absolute);
  if (!u_inside || !v_inside) {
    VswpTracef(0, !u_inside ? "\t\tSweep boundary near point out of range in U.\n"
                            : "\t\tSweep boundary near point out of range in V.\n");
    VswpTracef(0, "\t\tU range [%lf %lf] par %lf\n", limits.u.low, limits.u.high, uv.u);
    VswpTracef(0, "\t\tV range [%lf %lf] par %lf\n", limits.v.low, limits.v.high, uv.v);
    VekNoxnull();
    return false;
  }
  return true;
}

bool NoxVswpEnvelopeBndrySystem::RelaxInitialPoint(NoxVswpSolutionPtData& point) const {
  NoxVswpMotionCvec state(&GetMotion());
  state.SetTime(point.time, point.end_time ? VekMotionSide::kLeft : VekMotionSide::kRight);
  state.Compute(3, 0);
  // Works on local copies, so the point is left unchanged on failure. On success its position,
  // curve parameter and surface parameters are set together; its time derivatives are not touched.
  double w = point.w;
  VekMathPoint x;
  if (!point.has_curve_param || !RelaxToBoundary(state, w, x)) {
    VswpTracef(0, "\t\tFailed to remove geometric error from ");
    VswpTracef(0, "initial boundary point.\n");
    VekNoxnull();
    return false;
  }
  point.Order(NoxVswpOrder::kBase).value = x.AsVector();
  point.w = w;
  point.has_curve_param = true;
  const VekSurParam uv = curve_->EvalUV(w);
  point.uv = {uv.u, uv.v};
  point.has_surface_params = true;
  return true;
}

}  // namespace korvex::sweptvolume
