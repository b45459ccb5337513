/*
 * Evaluates the envelope equations at the stages of an integration in time, for a characteristic
 * point and for its first and second variations along the front. At a stage, Evaluate turns input
 * values into rates, while RemoveGeometricError pulls drifted points back onto the characteristic
 * set and rewrites value and derivatives. Points are corrected inside a plane, by a solve in plane
 * coordinates for spheres and by a Newton iteration in (u, v) otherwise. Variations are not solved
 * for again: they are copied and differentiated at the relaxed point. RelaxToTrueCharCurve does
 * the matching work for new points, first the position and then its derivatives along the curve.
 */
#include "sweptvolume/charcurve/sede/sede_systems.h"

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/plane_implicit_functions.h"
#include "sweptvolume/charcurve/sede/swept_surface.h"
#include "sweptvolume/charcurve/sede/tolerance_roles.h"
#include "sweptvolume/charcurve/sede/traces.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/systems.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace korvex::sweptvolume {

namespace {

using Order = NoxVswpOrder;

/// The two plane functions as one system for the damped Newton iteration.
class PlaneSystem final : public VekMathSystemXYc {
 public:
  // Borrows both functions, so they must outlive the system.
  PlaneSystem(const VswpPlaneImplicitSfXY& f, const VswpPlaneJacobianDeficiencyXY& g) : f_(&f), g_(&g) {}
  double EvalF(double x, double y) const override { return f_->Eval(x, y); }
  double EvalG(double x, double y) const override { return g_->Eval(x, y); }
  void EvalJacobian(std::span<const double> x, std::span<double> jacobian) const override {
    // Row by row: the derivatives of f come first, then those of g.
    jacobian[0] = f_->EvalFirstDerivX(x[0], x[1]);
    jacobian[1] = f_->EvalFirstDerivY(x[0], x[1]);
    jacobian[2] = g_->EvalFirstDerivX(x[0], x[1]);
    jacobian[3] = g_->EvalFirstDerivY(x[0], x[1]);
  }

 private:
  const VswpPlaneImplicitSfXY* f_;
  const VswpPlaneJacobianDeficiencyXY* g_;
};

bool IsRelaxKind(NoxVswpSlotKind kind) {
  return kind == NoxVswpSlotKind::kRelaxInput || kind == NoxVswpSlotKind::kRelaxOutput;
}

/// The swept-surface evaluator of a system's progenitor, at a motion state.
NoxVswpSweptSurface SweptSurfaceOf(const NoxVswpSedeSystemCommon& system, const NoxVswpMotionCvec& state) {
  // Built anew for each motion state. Velocities and envelope values come from the surface
  // together with the state, so both are set before the evaluator is handed out.
  NoxVswpSweptSurface swept(system.GetFactory(), system.GetConfiguration());
  swept.SetSurface(system.GetProgenitorSurface(), system.GetPlacement(), system.GetInversePlacement());
  swept.SetMotionState(state.GetOrigin(), state.GetOriginDerivative(1), state.GetRotation(), state.GetInverseRotation(),
                       state.GetRotationDerivative(1));
  return swept;
}

/// Writes the rate that `rate(in)` gives for each stage or relaxation input; an input of another kind is reported
/// null and skipped, and the answer is then false.
template <class Rate>
bool WriteVariationRates(NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                         const NoxVswpSlotCursor& out_end, const Rate& rate) {
  bool written = true;
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    if (in.Kind() != NoxVswpSlotKind::kStage && in.Kind() != NoxVswpSlotKind::kRelaxInput) {
      VekNoxnull();
      written = false;
      // The loop header still advances both cursors, so later inputs keep their matching outputs;
      // this output's derivative is left as it was.
      continue;
    }
    out.SetDerivative(rate(in));
  }
  return written;
}

/// Copies each relaxed variation of `order` from the input slots to the output ones, with the derivatives that
/// `evaluate(in, value, derivative, second_derivative)` gives for it; a variation has no geometric error to remove.
/// Fails on an input that is not a relaxation or an output that is a stage.
template <class Evaluate>
bool CopyRelaxedVariations(NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                           const NoxVswpSlotCursor& out_end, Order order, const Evaluate& evaluate) {
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    if (!IsRelaxKind(in.Kind()) || out.Kind() == NoxVswpSlotKind::kStage) {
      VekNoxnull();
      // Stops at the first mismatch; slots handled before it keep what was written to them.
      return false;
    }
    // A local copy that evaluate may change. It is stored after the call, so the output gets the
    // corrected variation and derivatives that belong to it.
    VekMathVector x = in.Value(order);
    VekMathVector x_t, x_tt;
    evaluate(in, x, x_t, x_tt);
    out.SetValue(x);
    out.SetDerivative(x_t);
    out.SetSecondDerivative(x_tt);
  }
  return true;
}

}  // namespace

NoxVswpSedeSystemCommon::NoxVswpSedeSystemCommon(const VekBodyMotionImpl& motion, VekGeoFactory* factory,
                                                 const VekSoftwareConfiguration* configuration, bool frame_formulation)
    : NoxVswpOdeSystem(motion),
      factory_(factory),
      configuration_(configuration),
      frame_formulation_(frame_formulation) {}

const VekTolerance& NoxVswpSedeSystemCommon::GetTolerance() const {
  // The factory may be null; the library's default tolerance is used then.
  return factory_ != nullptr ? factory_->GetTolerance() : VekGetDefaultTolerance();
}

bool NoxVswpSedeSystemCommon::IsSphericalProgenitor() const {
  // A missing progenitor counts as not spherical.
  return GetProgenitorSurface() != nullptr && GetProgenitorSurface()->IsATypeOf(VekGeometricType::kSphere);
}

// Sets up the motion at a stage. The two levels say how many derivatives of the motion and of its
// inverse are computed; callers that need second derivatives of the solution ask for more. False
// means that the state must not be used.
bool NoxVswpSedeSystemCommon::StageState(int stage, int motion_level, int inverse_level,
                                         NoxVswpMotionCvec& state) const {
  const VswpQuadraturePoints* points = GetQuadraturePoints();
  if (points == nullptr) {
    VekNoxnull();
    return false;
  }
  const double t = points->StagePar(stage);
  // At the upper end of the span the motion is taken from the left, elsewhere from the right.
  // Where motion derivatives jump at the end of a span, the stage thus uses the branch inside its
  // own span.
  const bool at_upper = std::abs(t - points->span.high) < VswpRelativeEpsilon(GetTolerance());
  state.SetTime(t, at_upper ? VekMotionSide::kLeft : VekMotionSide::kRight);
  return state.ComputeAtStage(points, stage, motion_level, inverse_level) >= 0;
}

// heading is a printf format with one placeholder, for the time.
void NoxVswpSedeSystemCommon::ReportUndefined(const char* heading, double time, const VekMathPoint& x, bool singular) {
  if (VswpTraceAt(1)) {
    // Prints for the first undefined evaluation alone, since the flag is set below, and stays
    // silent at points already known to be singular.
    if (!IsUndefined() && !singular) {
      std::printf(heading, time);
      std::printf("Position [%lf %lf %lf]\n", x.x, x.y, x.z);
    }
    VswpFlushTrace();
  }
  // Set whatever the trace level, and after the test above, which reads the old state.
  SetUndefined(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Evaluation of a stage.

bool NoxVswpSedeSystem::Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                 NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  if (!StageState(stage, 2, 1, state)) return false;
  bool written = true;
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    VekMathVector x_t;
    // No second derivative is requested, so a stage costs one plain pass of the formula per point.
    EvaluateSede(VekMathPoint(in.Value(Order::kBase)), in.Point()->data.singular_gradient, state, x_t);
    out.SetDerivative(x_t);
  }
  return written;
}

bool NoxVswpVariationSedeSystem::Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                          NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  if (!StageState(stage, 2, 1, state)) return false;
  return WriteVariationRates(in, in_end, out, out_end, [&](const NoxVswpValueCursor& at) {
    // EvaluateVariationSede takes x_s by reference, hence the local copy. Correction is off here,
    // so the integrated value is used as it stands.
    VekMathVector x_s = at.Value(Order::kFirstVariation);
    VekMathVector x_st;
    EvaluateVariationSede(VekMathPoint(at.BaseValue(Order::kFirstVariation)), at.Point()->data.singular_gradient, x_s,
                          false, state, x_st);
    return x_st;
  });
}

bool NoxVswpSecondVariationSedeSystem::Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                                NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  if (!StageState(stage, 2, 1, state)) return false;
  return WriteVariationRates(in, in_end, out, out_end, [&](const NoxVswpValueCursor& at) {
    VekMathVector x_sst;
    // The second variation depends on the position and the first variation at the same stage, so
    // both are read through the cursor along with X_ss.
    EvaluateSecondVariationSede(VekMathPoint(at.BaseValue(Order::kSecondVariation)), at.FirstVariationValue(),
                                at.Point()->data.singular_gradient, at.Value(Order::kSecondVariation), false, state,
                                x_sst);
    return x_sst;
  });
}

// ---------------------------------------------------------------------------------------------------------------
// Removal of the geometric error.

bool NoxVswpSedeSystem::SolveOnSphere(const VekMathPlane& plane, double time, VekMotionSide side, double box,
                                      VekMathPoint& point, bool trace) const {
  // Finds the point of the plane where the implicit function and the envelope condition both
  // vanish, as a 2 by 2 system in plane coordinates. The box bounds each coordinate to [-box,
  // box], so the result stays near the plane's origin.
  if (GetImplicitSurface() == nullptr) {
    VekNoxnull();
    return false;
  }
  VswpPlaneImplicitSfXY f(plane, *GetImplicitSurface(), GetMotion());
  VswpPlaneJacobianDeficiencyXY g(plane, *GetImplicitSurface(), GetMotion());
  f.SetTime(time, side);
  g.SetTime(time, side);
  const PlaneSystem system(f, g);
  // Plane coordinates (0, 0) are the plane's origin, that is, the point to be corrected.
  std::array<double, 2> xy = {0, 0};
  const std::array<double, 2> low = {-box, -box}, high = {box, box};
  // The implicit value grows with the square of the tool coordinates: the residual allowed at a solution does too, so
  // that rounding never keeps a large tool from converging.
  VekMathSystem::Newton newton;
  const double eps = VswpAbsoluteEpsilon(GetTolerance());
  NoxVswpMotionCvec at(&GetMotion());
  at.SetTime(time, side);
  // Position alone is enough here: the state serves just to bring the origin into tool
  // coordinates.
  at.Compute(0, 0);
  const VekMathVector q0 = at.ToTool(plane.GetOrigin());
  // With eps = 1e-6 and an origin 100 from the tool origin, the allowed residual is 1e-12 * 1e4 =
  // 1e-8. Within distance 1 it stays at 1e-12.
  newton.tolerance = eps * eps * std::max(1.0, q0.SquareNorm());
  const VekMathNewtonStatus status = system.SolveSafeNewton(xy, low, high, newton);
  // Written even when the solve fails, so a caller must look at the answer before using the point.
  point = plane.EvalPoint(xy[0], xy[1]);
  if (trace) {
    // The Jacobian determinant at the start and at the solution; a value near zero means that the
    // two curves in the plane are almost tangent.
    const double d =
        f.EvalFirstDerivX(0, 0) * g.EvalFirstDerivY(0, 0) - g.EvalFirstDerivX(0, 0) * f.EvalFirstDerivY(0, 0);
    const double dn = f.EvalFirstDerivX(xy[0], xy[1]) * g.EvalFirstDerivY(xy[0], xy[1]) -
                      g.EvalFirstDerivX(xy[0], xy[1]) * f.EvalFirstDerivY(xy[0], xy[1]);
    std::printf("\t\tOld : F %lf G %lf ", f.Eval(0, 0), g.Eval(0, 0));
    std::printf("\t\tDeterminant %lf\n", d);
    std::printf("\t\tNew : F %lf G %lf ", f.Eval(xy[0], xy[1]), g.Eval(xy[0], xy[1]));
    std::printf("\t\tDeterminant %lf\n", dn);
    std::printf("\t\tiX %lf iY %lf \n", xy[0], xy[1]);
    VswpFlushTrace();
  }
  // The solver leaves its last point in every case: only a converged one lies on the characteristic set.
  if (status != VekMathNewtonStatus::kConverged) {
    VekNoxnull();
    return false;
  }
  return true;
}

bool NoxVswpSedeSystem::RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end,
                                             NoxVswpSlotCursor out, const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  // One motion derivative more than in Evaluate, because the second derivative of the path is
  // computed as well.
  if (!StageState(stage, 3, 1, state)) return false;
  const VekTolerance& tolerance = GetTolerance();
  const double resolution = VswpResolution(tolerance);
  // Cannot be null here: StageState has already failed in that case.
  const VswpQuadraturePoints* points = GetQuadraturePoints();
  for (; !(in == in_end) && !(out == out_end); ++in, ++out) {
    NoxVswpSolutionPt& point = *in.Point();
    const VekMathPoint x(in.Value(Order::kBase));
    VekMathPoint2D guess;
    if (IsRelaxKind(in.Kind())) {
      guess = in.SurfaceParams(Order::kBase);
    } else {
      VekNoxnull();
    }
    const bool singular = point.data.singular_gradient;
    VekMathPoint relaxed = x;
    VekMathPoint2D uv = guess;
    if (point.midpoint) {
      // A midpoint keeps its position. Only its surface parameters are refreshed, by projecting
      // the point onto the progenitor in tool coordinates.
      NoxVswpSweptSurface swept = SweptSurfaceOf(*this, state);
      if (!swept.RelaxToProgenitor(uv, VekMathPoint(state.ToTool(x)), guess)) return false;
    } else {
      VekMathVector x_t, normal;
      EvaluateSede(x, singular, state, x_t, &normal);
      // The plane through x spanned by X_t and the surface normal. Moving inside it removes the
      // error across the characteristic curve without sliding the point along the curve. The cross
      // product vanishes when X_t is zero or parallel to the normal, and no plane is defined then.
      const VekMathVector plane_normal = x_t.Cross(normal);
      if (plane_normal.SquareNorm() == 0) {
        VekNoxnull();
        return false;
      }
      const VekMathPlane plane(x, plane_normal);
      if (IsSphericalProgenitor()) {
        const bool trace = VswpTraceAt(3);
        if (trace) std::printf("\t\tt0 %lf t1 %lf\n", points->span.low, points->span.high);
        // The small box keeps the correction local: the integrated point is expected to lie close
        // to the solution.
        if (!SolveOnSphere(plane, state.GetTime(), state.GetSide(), 0.1, relaxed, trace)) {
          if (VswpTraceAt(0)) {
            std::printf("\t\tFailed to remove SEDE geometric error.\n");
            VswpFlushTrace();
          }
          return false;
        }
        NoxVswpSweptSurface swept = SweptSurfaceOf(*this, state);
        // The plane solve yields a point in space but no (u, v), so the parameters are found
        // afterwards by projection.
        if (!swept.RelaxToProgenitor(uv, VekMathPoint(state.ToTool(relaxed)), guess)) return false;
      } else if (!TakeNearPointStep(state, plane, guess, relaxed, uv)) {
        if (VswpTraceAt(0)) {
          std::printf("\t\tFailed to remove SEDE geometric error.\n");
          VswpFlushTrace();
        }
        VekNoxnull();
        return false;
      }
      // A large correction is traced but accepted; it is no failure.
      if (VswpTraceAt(1) && relaxed.DistanceTo(x) > resolution) {
        std::printf("\t\tHigh SEDE near point error : ");
        std::printf("Point %lf, %lf, %lf ", x.x, x.y, x.z);
        std::printf("Error %lf\n", relaxed.DistanceTo(x));
        VswpFlushTrace();
      }
    }
    out.SetValue(relaxed.AsVector());
    out.SetSurfaceParams(uv);
    VekMathVector x_t, x_tt;
    // Evaluated again at the relaxed point, since the rate found above belongs to the point before
    // correction. A midpoint asks for no second derivative and stores the default vector instead.
    EvaluateSede(relaxed, singular, state, x_t, nullptr, point.midpoint ? nullptr : &x_tt);
    out.SetDerivative(x_t);
    out.SetSecondDerivative(x_tt);
  }
  return true;
}

bool NoxVswpVariationSedeSystem::RemoveGeometricError(int stage, NoxVswpValueCursor in,
                                                      const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                                                      const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  // The inverse motion is needed one order higher than for the base points.
  if (!StageState(stage, 3, 2, state)) return false;
  return CopyRelaxedVariations(
      in, in_end, out, out_end, Order::kFirstVariation,
      [&](const NoxVswpValueCursor& at, VekMathVector& x_s, VekMathVector& x_st, VekMathVector& x_stt) {
        const NoxVswpSolutionPt& point = *at.Point();
        // Midpoints were not moved onto the characteristic set, so their variation is not turned
        // onto its direction either.
        EvaluateVariationSede(VekMathPoint(at.BaseValue(Order::kFirstVariation)), point.data.singular_gradient, x_s,
                              !point.midpoint, state, x_st, &x_stt);
      });
}

bool NoxVswpSecondVariationSedeSystem::RemoveGeometricError(int stage, NoxVswpValueCursor in,
                                                            const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                                                            const NoxVswpSlotCursor& out_end) {
  NoxVswpMotionCvec state(&GetMotion());
  if (!StageState(stage, 3, 2, state)) return false;
  return CopyRelaxedVariations(
      in, in_end, out, out_end, Order::kSecondVariation,
      [&](const NoxVswpValueCursor& at, VekMathVector& x_ss, VekMathVector& x_sst, VekMathVector& x_sstt) {
        const NoxVswpSolutionPt& point = *at.Point();
        // X_ss goes in as an input, so the value written back is the one read.
        EvaluateSecondVariationSede(VekMathPoint(at.BaseValue(Order::kSecondVariation)), at.FirstVariationValue(),
                                    point.data.singular_gradient, x_ss, !point.midpoint, state, x_sst, &x_sstt);
      });
}

// ---------------------------------------------------------------------------------------------------------------
// The near-point step.

bool NoxVswpSedeSystem::TakeNearPointStep(const NoxVswpMotionCvec& state, const VekMathPlane& plane,
                                          VekMathPoint2D guess, VekMathPoint& result, VekMathPoint2D& uv) const {
  // Newton iteration in (u, v) for two equations: f = N . (P(u, v) - P0) = 0 keeps the point in
  // the plane, and g(u, v) = 0 is the envelope condition. A step that raises the error is
  // shortened. False means that it did not converge, broke down, or left the surface's range;
  // result and uv may already have been written by then.
  const VekSurface* progenitor = GetProgenitorSurface();
  if (progenitor == nullptr) {
    VekNoxnull();
    return false;
  }
  const VekTolerance& tolerance = GetTolerance();
  const double eps = VswpAbsoluteEpsilon(tolerance);
  const double eps_rel = VswpRelativeEpsilon(tolerance);
  const double resolution = VswpResolution(tolerance);
  const VekMathPoint p0 = plane.GetOrigin();
  const VekMathVector normal = plane.GetNormal();
  NoxVswpSweptSurface swept = SweptSurfaceOf(*this, state);
  if (progenitor->IsATypeOf(VekGeometricType::kPlane) || progenitor->IsATypeOf(VekGeometricType::kElementarySurface))
    swept.RelaxToProgenitor(guess, VekMathPoint(state.ToTool(p0)), guess);
  const VekSurLimits& limits = progenitor->GetLimits();

  VekMathPoint2D current = guess, previous = guess;
  VekMathPoint previous_point, current_point;
  // e is the squared error f^2 + g^2. e_prev belongs to the last point from which a full step was
  // taken, e0 to the start, and e_max is the largest seen, kept for the traces.
  double e_prev = -1, e_max = -1, e0 = 0, e = 0;
  bool accepted_previous = false;
  int k = 0;
  for (;; ++k) {
    swept.SetParameter(current, true);
    const VekSurEvalResult& s = swept.GetPoint();
    current_point = s.point;
    const NoxVswpEnvelopeValue& g = swept.GetEnvelopeValue();
    const VekMathVector v = swept.GetVelocity().point.AsVector();
    // Signed distance from the plane, provided that its normal has unit length.
    const double f = normal.Dot(current_point - p0);
    e = f * f + g.g * g.g;
    if (k == 0) e0 = e_max = e;
    // Makes the test relative: f grows with the distance from P0 and g with the velocity, so the
    // larger of the two squares scales the squared tolerance.
    const double scale = std::max((current_point - p0).SquareNorm(), v.SquareNorm());
    // The iteration limit, which counts shortened steps too. The last point is still accepted if
    // it meets the bound with resolution in place of eps.
    if (k == 39) {
      const bool fails = e > resolution * resolution * scale;
      VswpTraceNearPointUnconverged(fails, *progenitor, current, e0, e, e_max);
      if (fails) {
        VekNoxnull();
        return false;
      }
      break;
    }
    if (k >= 1 && e > e_prev) {
      // The error can rise through rounding once the solution is reached. If the previous point
      // already met the tolerance, it is taken as the answer.
      if (eps * eps * scale > e_prev) {
        accepted_previous = true;
        break;
      }
      e_max = std::max(e, e_max);
      // Goes nine tenths of the way back and tries again, with previous and e_prev unchanged. From
      // previous 0 and current 1 the next trials are 0.1, 0.01 and so on, until the error no
      // longer exceeds e_prev.
      current = {0.9 * previous.x + 0.1 * current.x, 0.9 * previous.y + 0.1 * current.y};
      continue;
    }
    const double f_u = normal.Dot(s.du), f_v = normal.Dot(s.dv);
    // Determinant of the Jacobian. Near zero there is no usable Newton step, so the current point
    // must meet the tolerance already or the step has failed.
    const double d = f_u * g.g_v - f_v * g.g_u;
    bool step_failed = false;
    if (std::abs(d) < eps * eps) {
      if (e < eps * eps * scale) break;
      step_failed = true;
    } else {
      // Cramer's rule for f_u du + f_v dv = -f and g_u du + g_v dv = -g. With f = 2, g = 3, f_u =
      // g_v = 1 and f_v = g_u = 0, d is 1 and the step is (-2, -3).
      const double du = (f_v * g.g - f * g.g_v) / d;
      const double dv = (f * g.g_u - f_u * g.g) / d;
      // A negligible step means that the iteration has come to rest. That alone is not
      // convergence: a point at rest with too large an error is a failure.
      if (std::abs(du) < eps_rel && std::abs(dv) < eps_rel) {
        if (e < eps * eps * scale) break;
        step_failed = true;
      } else {
        // Reached just for a point whose error did not rise, so previous is a sound place to fall
        // back to.
        previous = current;
        previous_point = current_point;
        e_prev = e;
        current = {current.x + du, current.y + dv};
        continue;
      }
    }
    if (step_failed) {
      VswpTraceNearPointStepFailure(*progenitor, current, k, e0, e, e_max);
      VekNoxnull();
      return false;
    }
  }
  const VekMathPoint2D last = current;
  // The point, its parameters and its error are restored together, so that the traces below
  // describe the point that is returned.
  if (accepted_previous) {
    result = previous_point;
    uv = previous;
    e = e_prev;
  } else {
    result = current_point;
    uv = current;
  }
  if (VswpTraceAt(1) && e_max > e0) {
    std::printf("\t\tUnexpected increase in SEDE relaxation error.\n");
    VswpPrintRanges(*progenitor, uv);
    VswpPrintErrors(e0, e, e_max);
    VswpFlushTrace();
  }
  const auto outside = [&](double value, const VekCrvLimits& range, VekSurDirection direction) {
    // In a closed direction a parameter beyond the range wraps around, so it never counts as
    // outside. Otherwise eps is allowed at both ends: for [0, 1] and eps = 1e-6, 1.0000005 is
    // inside and 1.1 is outside.
    return !progenitor->IsClosed(direction, eps) && (value < range.low - eps || value > range.high + eps);
  };
  for (const auto& [value, direction, message] :
       {std::tuple{last.x, VekSurDirection::kU, "\t\tSEDE curve outside progenitor in U.\n"},
        std::tuple{last.y, VekSurDirection::kV, "\t\tSEDE curve outside progenitor in V.\n"}}) {
    if (!outside(value, limits[direction], direction)) continue;
    if (VswpTraceAt(0)) {
      std::printf("%s", message);
      VswpPrintRanges(*progenitor, last);
      VswpFlushTrace();
    }
    VekNoxnull();
    return false;
  }
  if (VswpTraceAt(3)) {
    std::printf("\t\t\tInitial point [ %lf, %lf, %lf ]\n", p0.x, p0.y, p0.z);
    std::printf("\t\t\tFinal point [ %lf, %lf, %lf ]\n", result.x, result.y, result.z);
    std::printf("\t\t\tGeometric error %lf\n", p0.DistanceTo(result));
    VswpFlushTrace();
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Relaxation of a new leaf onto the true characteristic curve.

bool NoxVswpSedeSystem::RelaxToTrueCharCurve(double s, const VekMathPoint& a, const VekMathVector& a1,
                                             const VekMathVector& /*a2*/, const VekMathVector& /*a3*/,
                                             NoxVswpSolutionPtData& point, bool /*quiet*/) {
  // Base step for a new point: it moves the approximate curve point a to the envelope point in the
  // plane through a normal to the tangent a1. A zero tangent defines no such plane. The higher
  // derivatives serve the variation system and are ignored here.
  if (a1.SquareNorm() == 0) {
    VekNoxnull();
    return false;
  }
  const VekMathPlane plane(a, a1);
  NoxVswpMotionCvec state(&GetMotion());
  // At the end of its time span a point takes the motion from the left, as a stage at the upper
  // end does.
  state.SetTime(point.time, point.end_time ? VekMotionSide::kLeft : VekMotionSide::kRight);
  state.Compute(2, 0);
  const VekMathPoint2D guess = point.uv;
  VekMathPoint relaxed;
  VekMathPoint2D uv = guess;
  bool done = false;
  if (IsSphericalProgenitor()) {
    // The box is ten times that of a stage correction, since an approximate curve may lie further
    // from the true one than an integrated point.
    done = SolveOnSphere(plane, point.time, VekMotionSide::kRight, 1.0, relaxed, VswpTraceAt(3));
    if (done) {
      NoxVswpSweptSurface swept = SweptSurfaceOf(*this, state);
      done = swept.RelaxToProgenitor(uv, VekMathPoint(state.ToTool(relaxed)), guess);
    }
  } else {
    done = TakeNearPointStep(state, plane, guess, relaxed, uv);
  }
  if (!done) {
    if (VswpTraceAt(0)) {
      std::printf("\t\tApproximate char curve too loose. ");
      std::printf("\t\tRelax to true char curve failure.\n");
      VswpFlushTrace();
    }
    VekNoxnull();
    return false;
  }
  // The point is changed only after success; a failed relaxation leaves it as it was.
  point.has_surface_params = true;
  point.Order(Order::kBase).value = relaxed.AsVector();
  point.s = s;
  point.uv = uv;
  return true;
}

namespace {

void PrintDerivativeError(const char* heading, const NoxVswpSolutionPtData& point, const VekMathVector& approximate,
                          const VekMathVector& exact, double error) {
  std::printf("%s", heading);
  std::printf("WParam %lf, Time %lf, ", point.s, point.time);
  std::printf("Approx deriv [ %lf %lf %lf ], ", approximate.x, approximate.y, approximate.z);
  std::printf("True deriv [ %lf %lf %lf ], ", exact.x, exact.y, exact.z);
  std::printf("Error %lf\n", error);
}

void PrintLooseFailure(const char* what) {
  std::printf("\t\tApproximate char curve too loose.\n");
  std::printf("%s", what);
  VswpPrintRunSuffix();
  VswpFlushTrace();
}

}  // namespace

// Replaces the approximate derivatives of the characteristic curve by exact ones, from the
// conditions (X - A) . A' = 0 and G(u, v) = 0 differentiated once and twice along s. It reads
// point.uv, which the base system's relaxation sets, so that one has to run first. The variations
// are written in order, so a failure at second order leaves the first one in place.
bool NoxVswpVariationSedeSystem::RelaxToTrueCharCurve(double /*s*/, const VekMathPoint& a, const VekMathVector& a1,
                                                      const VekMathVector& a2, const VekMathVector& a3,
                                                      NoxVswpSolutionPtData& point, bool quiet) {
  const VekTolerance& tolerance = GetTolerance();
  const double eps = VswpAbsoluteEpsilon(tolerance);
  const double eps_rel = VswpRelativeEpsilon(tolerance);
  const double resolution = VswpResolution(tolerance);
  const VekBodyMotionState motion =
      GetMotion().Evaluate(point.time, 1, point.end_time ? VekMotionSide::kLeft : VekMotionSide::kRight);
  const VekMath3x3Matrix& r = motion.placement.GetMatrix();
  // The transpose of a rotation is its inverse; it brings points from space into tool coordinates.
  const VekMath3x3Matrix r_t = r.Transposed();
  const VekMath3x3Matrix& r_dot = motion.derivatives[0].GetMatrix();
  const VekMathPoint origin(motion.placement.GetVector());
  const VekMathVector origin_dot = motion.derivatives[0].GetVector();

  NoxVswpSweptSurface swept(GetFactory(), GetConfiguration());
  swept.SetSurface(GetProgenitorSurface(), GetPlacement(), GetInversePlacement());
  swept.SetMotionState(origin, origin_dot, r, r_t, r_dot);
  const VekMathPoint x(point.X());
  VekMathPoint2D uv = point.uv;
  // Projects again from the stored parameters, so that (u, v) and the derivatives below belong to
  // the position in point.
  swept.RelaxToProgenitor(uv, VekMathPoint(r_t * (x - origin)), point.uv);
  swept.SetParameter(uv, true);
  const VekSurEvalResult& local = swept.EvalLocal();
  const VekSurNormal n = swept.GetNormal();
  const NoxVswpEnvelopeValue& g = swept.GetEnvelopeValue();
  const VekMathVector x_u = r * local.du, x_v = r * local.dv;

  // First derivative: (X - A) . A' = 0 and G(u, v) = 0 differentiated along s.
  const double a_u = a1.Dot(x_u), b_v = a1.Dot(x_v);
  // Differentiating (X - A) . A' = 0 gives X_s . A' = |A'|^2 + (A - X) . A''. With X_s = u_s X_u +
  // v_s X_v this is the first row, and g_u u_s + g_v v_s = 0 is the second.
  double r1 = a1.SquareNorm() + (a - x).Dot(a2);
  const double d = b_v * g.g_u - a_u * g.g_v;
  // Numerators of Cramer's rule over d. With a_u = g_v = 1, b_v = g_u = 0 and r1 = 2, d is -1 and
  // n_u is -2, so u_s = 2 and v_s = 0.
  const double n_u = -r1 * g.g_v, n_v = r1 * g.g_u;
  // Besides a usable determinant this demands |u_s| and |v_s| of at most 1 / eps, checked by
  // multiplication so that nothing is divided by a tiny d. Written as a negated conjunction, it
  // also catches NaN, for which each comparison is false.
  if (!(std::abs(d) >= eps_rel && std::abs(n_u) * eps <= std::abs(d) && std::abs(n_v) * eps <= std::abs(d))) {
    // Sorts out why the system is degenerate. A vanishing partial derivative of the surface or a
    // vanishing gradient of G is marked on the point and tolerated; any other cause is a failure.
    if (x_u.SquareNorm() < eps * eps || x_v.SquareNorm() < eps * eps) {
      point.singular_parametrisation = true;
    } else if (g.g_u * g.g_u + g.g_v * g.g_v < eps * eps) {
      point.singular_gradient = true;
    } else {
      if (VswpTraceAt(0)) PrintLooseFailure("\t\tTrue first derivative calculation failure.");
      VekNoxnull();
      return false;
    }
    // At a marked point the derivatives of the approximate curve stand in for the exact ones, and
    // the relaxation counts as done.
    point.Order(Order::kFirstVariation).value = a1;
    point.Order(Order::kSecondVariation).value = a2;
    return true;
  }
  const double u_s = n_u / d, v_s = n_v / d;
  const VekMathVector x_s = u_s * x_u + v_s * x_v;
  point.Order(Order::kFirstVariation).value = x_s;
  const double start = GetMotion().GetParameterLimits().low;
  // Deviations are reported only for points at the start of the motion, and not for a caller that
  // asked for quiet.
  const bool trace = VswpTraceAt(1) && !quiet && point.time < start + eps;
  if (trace) {
    const double error = (x_s - a1).Norm();
    if (error > resolution && error > resolution * a1.Norm())
      PrintDerivativeError("\t\tHigh char near point derivative error : ", point, a1, x_s, error);
  }

  // Second derivative, same matrix.
  const VekMathVector x_uu = r * local.duu, x_uv = r * local.duv, x_vv = r * local.dvv;
  // The part of X_ss that is already known from u_s and v_s; what remains is u_ss X_u + v_ss X_v.
  const VekMathVector q2 = u_s * u_s * x_uu + 2 * u_s * v_s * x_uv + v_s * v_s * x_vv;
  // The plane condition differentiated twice gives X_ss . A' = 3 A' . A'' - 2 A'' . X_s - (X - A)
  // . A'''. The known part A' . q2 is moved to the right-hand side.
  r1 = 3 * a1.Dot(a2) - 2 * a2.Dot(x_s) - (x - a).Dot(a3) - a1.Dot(q2);
  // dG_u/ds and dG_v/ds in space: n_s, (n_u)_s, S_s and the velocity V = R' q + O'.
  const VekMathVector n_s = u_s * n.du + v_s * n.dv;
  // Here n_us and n_vs are the normal's partial derivatives n.du and n.dv differentiated along s;
  // they are unrelated to the numerators n_u and n_v above.
  const VekMathVector n_us = u_s * n.duu + v_s * n.duv, n_vs = u_s * n.duv + v_s * n.dvv;
  const VekMathVector s_u = local.du, s_v = local.dv;
  const VekMathVector s_us = u_s * local.duu + v_s * local.duv, s_vs = u_s * local.duv + v_s * local.dvv;
  const VekMathVector s_s = u_s * s_u + v_s * s_v;
  const VekMathVector velocity = r_dot * local.point.AsVector() + origin_dot;
  // G_u = n_u . V + n . R' S_u, differentiated along s by the product rule: two terms come from
  // each product. The line for G_v is built the same way.
  const double g_us = n_s.Dot(r_dot * s_u) + n.normal.Dot(r_dot * s_us) + n.du.Dot(r_dot * s_s) + n_us.Dot(velocity);
  const double g_vs = n_s.Dot(r_dot * s_v) + n.normal.Dot(r_dot * s_vs) + n.dv.Dot(r_dot * s_s) + n_vs.Dot(velocity);
  // From differentiating g_u u_s + g_v v_s = 0: the terms with u_ss and v_ss stay on the left, and
  // the change of the gradient goes to the right.
  const double r2 = -(u_s * g_us + v_s * g_vs);
  // The matrix is that of the first order, so d is reused and already known to be large enough.
  // The second right-hand side is no longer zero, which adds the r2 terms.
  const double n_uu = r2 * b_v - r1 * g.g_v, n_vv = r1 * g.g_u - r2 * a_u;
  // The same bound of 1 / eps, now on u_ss and v_ss.
  if (!(std::abs(n_uu) * eps <= std::abs(d) && std::abs(n_vv) * eps <= std::abs(d))) {
    if (x_u.SquareNorm() < eps * eps || x_v.SquareNorm() < eps * eps) {
      // With a degenerate parametrisation the exact first derivative is kept and just the second
      // falls back to the approximate curve.
      point.Order(Order::kSecondVariation).value = a2;
      return true;
    }
    if (VswpTraceAt(0)) PrintLooseFailure("\t\tTrue second derivative calculation failure.");
    VekNoxnull();
    return false;
  }
  const VekMathVector x_ss = (n_uu / d) * x_u + (n_vv / d) * x_v + q2;
  point.Order(Order::kSecondVariation).value = x_ss;
  if (trace) {
    const double error = (x_ss - a2).Norm();
    if (error > resolution && error > resolution * a2.Norm())
      PrintDerivativeError("\t\tHigh char near point second derivative error : ", point, a2, x_ss, error);
  }
  if (trace) VswpFlushTrace();
  return true;
}

}  // namespace korvex::sweptvolume
