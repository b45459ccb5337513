/*
 * Evaluates the envelope of a moving surface at parameters (u, v), where v is the time.
 * NoxVswpNearPointStep starts from a point of the approximate surface and solves for the
 * progenitor parameters uv on the envelope; NoxVswpEnvelopeParamDerivs differentiates that
 * solution, and the coordinate surface turns both into single coordinates. All of them share the
 * solution cached in the envelope and its one swept surface. A cached answer does not move the
 * swept surface, so it must be placed at the right time and uv before anything is read from it.
 */
#include "sweptvolume/charcurve/sede/procedural_envelope.h"

#include "sweptvolume/charcurve/sede/tolerance_roles.h"
#include "sweptvolume/charcurve/sede/traces.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korvex::sweptvolume {

namespace {

const VekTolerance& ToleranceOf(const NoxVswpProceduralEnvelope& envelope) {
  return envelope.factory != nullptr ? envelope.factory->GetTolerance() : VekGetDefaultTolerance();
}

// Parameters closer than eps1 to the key count as the same and get the stored solution unchanged.
bool IsKey(const NoxVswpProceduralEnvelope& envelope, const VekMathPoint2D& at) {
  const double eps1 = VswpRelativeEpsilon(ToleranceOf(envelope));
  return at.SquareDistanceTo(envelope.key) < eps1 * eps1;
}

/// The motion at time v, from the left at the upper end of its range.
VekBodyMotionState MotionAt(const NoxVswpProceduralEnvelope& envelope, double v, int order) {
  const VekCrvLimits limits = envelope.motion->GetParameterLimits();
  return envelope.motion->Evaluate(v, order, v >= limits.high ? VekMotionSide::kLeft : VekMotionSide::kRight);
}

/// Gives the swept surface the motion at time v and the parameter uv.
void PositionAt(NoxVswpProceduralEnvelope& envelope, const VekBodyMotionState& motion, const VekMathPoint2D& uv) {
  // The motion must have been evaluated to order 1 at least, because derivatives[0] is read here.
  const VekMath3x3Matrix& r = motion.placement.GetMatrix();
  envelope.swept->SetMotionState(VekMathPoint(motion.placement.GetVector()), motion.derivatives[0].GetVector(), r,
                                 r.Transposed(), motion.derivatives[0].GetMatrix());
  envelope.swept->SetParameter(uv, true);
}

/// The derivatives of the progenitor's parameters in the envelope's (u, v), with the swept surface placed at time v
/// and the parameters they belong to; false after a null report where they cannot be had.
bool PositionWithParamDerivs(NoxVswpProceduralEnvelope& envelope, double u, double v, VekMathVector2D& d_u,
                             VekMathVector2D& d_v) {
  if (!NoxVswpEnvelopeParamDerivs(envelope, {u, v}, d_u, d_v)) {
    VekNoxnull();
    return false;
  }
  // The call above may have answered from the cache without touching the swept surface. After it
  // succeeds, envelope.uv belongs to (u, v).
  PositionAt(envelope, MotionAt(envelope, v, 1), envelope.uv);
  return true;
}

/// The residuals r1 = g and r2 = (P - Q) . tangent at the swept surface's parameter, with their Jacobian.
struct Residuals {
  double r1, r2;
  double j11, j12, j21, j22;  ///< row 1: g_u, g_v; row 2: d r2 / du, d r2 / dv
  double scale;               ///< max(|P - Q|^2, |V|^2)
};

// Q is fixed, so the product rule gives d r2 / du = P_u . t + (P - Q) . t_u, and likewise for v.
// The scale is a squared length, which makes the tests on r1^2 + r2^2 relative to the size of the
// distance or of the velocity.
Residuals ResidualsAt(NoxVswpSweptSurface& swept, const VekMathPoint& q) {
  const VekSurEvalResult& p = swept.GetPoint();
  const NoxVswpEnvelopeValue& g = swept.GetEnvelopeValue();
  const NoxVswpCharTangent& t = swept.GetCharTangent();
  const VekMathVector d = p.point - q;
  const VekMathVector v = swept.GetVelocity().point.AsVector();
  return {g.g,
          d.Dot(t.t),
          g.g_u,
          g.g_v,
          p.du.Dot(t.t) + d.Dot(t.t_u),
          p.dv.Dot(t.t) + d.Dot(t.t_v),
          std::max(d.SquareNorm(), v.SquareNorm())};
}

}  // namespace

// Motion, swept surface and approximate surface are only pointed to and must outlive the envelope.
// The factory may be null; the default tolerance then applies.
NoxVswpProceduralEnvelope::NoxVswpProceduralEnvelope(const VekBodyMotionImpl& motion, NoxVswpSweptSurface& swept,
                                                     const VekSurface& approximate, VekGeoFactory* factory)
    : motion(&motion), swept(&swept), approximate(&approximate), factory(factory) {}

// Newton in two unknowns: on the envelope r1 = g must vanish, and r2 = 0 picks the point of the
// characteristic curve whose offset from Q is perpendicular to the tangent. The envelope's cache
// is written only on success, so a failure keeps the former solution.
bool NoxVswpNearPointStep(NoxVswpProceduralEnvelope& envelope, const VekMathPoint2D& at, VekMathPoint2D& uv) {
  if (envelope.has_solution && IsKey(envelope, at)) {
    uv = envelope.uv;
    return true;
  }
  const VekSurface* progenitor = envelope.swept->GetSurface();
  if (progenitor == nullptr) {
    VekNoxnull();
    return false;
  }
  const VekTolerance& tolerance = ToleranceOf(envelope);
  const double eps1 = VswpRelativeEpsilon(tolerance);
  const double eps2 = VswpAbsoluteEpsilon(tolerance);
  const double resolution = VswpResolution(tolerance);

  const VekMathPoint q = envelope.approximate->EvalPoint({at.x, at.y});
  const VekBodyMotionState motion = MotionAt(envelope, at.y, 1);
  PositionAt(envelope, motion, {});
  // The transpose inverts the rotation, so R^T (Q - c) is Q in the progenitor's own coordinates,
  // where the first guess for uv is sought.
  const VekMath3x3Matrix r_t = motion.placement.GetMatrix().Transposed();
  VekMathPoint2D current;
  if (!envelope.swept->RelaxToProgenitor(current, VekMathPoint(r_t * (q - VekMathPoint(motion.placement.GetVector()))),
                                         std::nullopt))
    return false;

  VekMathPoint2D previous = current;
  double e_prev = -1, e0 = 0, e_max = 0, e = 0;
  bool take_previous = false;
  for (int k = 0; k < 40; ++k) {
    envelope.swept->SetParameter(current, true);
    const Residuals r = ResidualsAt(*envelope.swept, q);
    e = r.r1 * r.r1 + r.r2 * r.r2;
    if (k == 0) e0 = e_max = e;
    e_max = std::max(e_max, e);
    // The last round is judged by the resolution instead of eps2 and takes no further step.
    if (k == 39) {
      const bool fails = e > resolution * resolution * r.scale;
      VswpTraceNearPointUnconverged(fails, *progenitor, current, e0, e, e_max);
      if (fails) {
        VekNoxnull();
        return false;
      }
      break;
    }
    // The error grew, so either the previous iterate was good enough, or the step is cut to a
    // tenth: from 0 to 1 the next trial is 0.1, then 0.01. Round 0 either leaves the loop or sets
    // e_prev, so the comparison has a real value from k = 1 on.
    if (k >= 1 && e > e_prev) {
      if (eps2 * eps2 * r.scale > e_prev) {
        take_previous = true;
        break;
      }
      current = {0.9 * previous.x + 0.1 * current.x, 0.9 * previous.y + 0.1 * current.y};
      continue;
    }
    const double det = r.j11 * r.j22 - r.j12 * r.j21;
    bool failed = false;
    // With a nearly singular Jacobian no step can be computed; the current point is kept if it
    // already meets the tolerance, otherwise the search fails.
    if (std::abs(det) < eps2 * eps2) {
      if (eps2 * eps2 * r.scale > e) break;
      failed = true;
    } else {
      // Cramer's rule for J (du, dv) = -(r1, r2). With j11 = 2, j22 = 4, j12 = j21 = 0 and r = (1,
      // 2), det is 8, du = -4 / 8 = -0.5 and dv = -4 / 8 = -0.5.
      const double du = -(r.r1 * r.j22 - r.j12 * r.r2) / det;
      const double dv = -(r.j11 * r.r2 - r.j21 * r.r1) / det;
      if (std::abs(du) < eps1 && std::abs(dv) < eps1) {
        if (eps2 * eps2 * r.scale > e) break;
        failed = true;
      } else {
        previous = current;
        e_prev = e;
        current = {current.x + du, current.y + dv};
        continue;
      }
    }
    if (failed) {
      VswpTraceNearPointStepFailure(*progenitor, current, k, e0, e, e_max);
      VekNoxnull();
      return false;
    }
  }
  // The swept surface still stands at the refused iterate here, one more reason why callers place
  // it again.
  if (take_previous) {
    current = previous;
    e = e_prev;
  }
  if (VswpTraceAt(1) && e_max > e) {
    std::printf("\t\tUnexpected increase in SEDE relaxation error.\n");
    VswpPrintRanges(*progenitor, current);
    VswpPrintErrors(e0, e, e_max);
    VswpFlushTrace();
  }
  // A solution beyond the progenitor's limits is refused, not clamped to the boundary.
  const bool out_u = NoxVswpOutsideOpenLimits(*progenitor, current, VekSurDirection::kU, eps2);
  const bool out_v = NoxVswpOutsideOpenLimits(*progenitor, current, VekSurDirection::kV, eps2);
  if (out_u || out_v) {
    if (VswpTraceAt(0)) {
      std::printf(out_u ? "\t\tSEDE curve outside progenitor in U.\n" : "\t\tSEDE curve outside progenitor in V.\n");
      VswpPrintRanges(*progenitor, current);
      VswpFlushTrace();
    }
    VekNoxnull();
    return false;
  }
  if (VswpTraceAt(3)) {
    envelope.swept->SetParameter(current, true);
    const VekMathPoint p = envelope.swept->GetPoint().point;
    std::printf("\t\t\tInitial point [ %lf, %lf, %lf ]\n", q.x, q.y, q.z);
    std::printf("\t\t\tFinal point [ %lf, %lf, %lf ]\n", p.x, p.y, p.z);
    std::printf("\t\t\tGeometric error %lf\n", q.DistanceTo(p));
    VswpFlushTrace();
  }
  envelope.key = at;
  envelope.uv = current;
  envelope.has_solution = true;
  // The stored derivatives belong to the former key; if the flag stayed set, they would be
  // returned for the new one.
  envelope.has_derivatives = false;
  uv = current;
  return true;
}

// Differentiates the two conditions of NoxVswpNearPointStep implicitly: both derivatives solve the
// same 2x2 system with different right-hand sides. The outputs and the cache are written only
// after both succeed.
bool NoxVswpEnvelopeParamDerivs(NoxVswpProceduralEnvelope& envelope, const VekMathPoint2D& at,
                                VekMathVector2D& d_uv_d_u, VekMathVector2D& d_uv_d_v) {
  if (envelope.has_derivatives && IsKey(envelope, at)) {
    d_uv_d_u = envelope.d_uv_d_u;
    d_uv_d_v = envelope.d_uv_d_v;
    return true;
  }
  VekMathPoint2D uv;
  if (!NoxVswpNearPointStep(envelope, at, uv)) return false;
  const VekTolerance& tolerance = ToleranceOf(envelope);
  const double eps1 = VswpRelativeEpsilon(tolerance);
  const double eps2 = VswpAbsoluteEpsilon(tolerance);

  // Order 2 is needed for the acceleration in g_t. The surface is placed again because the
  // near-point step may have answered from its cache.
  const VekBodyMotionState motion = MotionAt(envelope, at.y, 2);
  PositionAt(envelope, motion, uv);
  NoxVswpSweptSurface& swept = *envelope.swept;
  const VekSurEvalResult q = envelope.approximate->Eval({at.x, at.y}, 1);
  const Residuals r = ResidualsAt(swept, q.point);
  const VekMathVector& tangent = swept.GetCharTangent().t;
  const double det = r.j21 * r.j12 - r.j22 * r.j11;  // rows (d r2/du, d r2/dv) and (g_u, g_v)

  // The rate of g at a fixed parameter as time goes on: N = R n_body turns with R' n_body, and V changes with the
  // acceleration R'' q + c'' of the tool-fixed point. The envelope row of the V derivative needs -g_t.
  const VekMath3x3Matrix& r_dot = motion.derivatives[0].GetMatrix();
  const VekMathVector body_point = swept.EvalLocal().point.AsVector();
  const VekMathVector n_body = swept.EvalNormal().normal;
  const VekMathVector velocity = swept.GetVelocity().point.AsVector();
  const VekMathVector acceleration = motion.derivatives[1].GetMatrix() * body_point + motion.derivatives[1].GetVector();
  const double g_t = (r_dot * n_body).Dot(velocity) + swept.GetNormal().normal.Dot(acceleration);

  const auto solve = [&](double b1, double b2, VekMathVector2D& result, const char* failure) {
    const double nu = b1 * r.j12 - r.j22 * b2;  // rows swapped: (j21 j22; j11 j12) (du dv) = (b1 b2)
    const double nv = r.j21 * b2 - b1 * r.j11;
    // Besides a vanishing determinant this refuses a component larger than 1 / eps2, tested by
    // multiplication so that nothing is divided by a tiny det. For rows (2 0; 0 4) and b = (6, 8),
    // det is 8, nu is 24 and nv is 16, which gives (3, 2).
    if (std::abs(det) < eps1 || std::abs(nu) * eps2 > std::abs(det) || std::abs(nv) * eps2 > std::abs(det)) {
      if (VswpTraceAt(0)) {
        std::printf("%s", failure);
        VswpPrintRunSuffix();
        VswpFlushTrace();
      }
      VekNoxnull();
      return false;
    }
    result = {nu / det, nv / det};
    return true;
  };
  VekMathVector2D du, dv;
  // Time stands still along u, so g must keep its value through the parameters alone and the
  // second right-hand side is 0.
  if (!solve(q.du.Dot(tangent), 0, du, "\t\tEnvelope surface U derivative failure.")) return false;
  // Along v the surface point also moves with the motion at fixed uv, so its velocity is taken off
  // Q_v, and the change g_t has to be balanced by the parameters.
  if (!solve((q.dv - velocity).Dot(tangent), -g_t, dv, "\t\tEnvelope surface V derivative failure.")) return false;
  envelope.d_uv_d_u = d_uv_d_u = du;
  envelope.d_uv_d_v = d_uv_d_v = dv;
  envelope.key = at;
  // This has to come after the near-point step, which clears the flag whenever it solves afresh.
  envelope.has_derivatives = true;
  return true;
}

// The coordinate indexes a space vector and must be 0, 1 or 2. Surfaces built on one envelope
// share its cache, so asking each for its coordinate at the same (u, v) needs only one solve.
VekSweepEnvelopeSurfaceXY::VekSweepEnvelopeSurfaceXY(NoxVswpProceduralEnvelope& envelope, int coordinate,
                                                     VekGeoFactory* factory)
    : envelope_(&envelope), coordinate_(coordinate), factory_(factory) {}

VekSweepEnvelopeSurfaceXY::~VekSweepEnvelopeSurfaceXY() { factory_ = nullptr; }

// Only the exact name from IsA() matches; a null name gives false.
bool VekSweepEnvelopeSurfaceXY::IsAKindOf(const char* name) { return name != nullptr && std::strcmp(name, IsA()) == 0; }

// Although const, this writes to the shared envelope and its swept surface. On failure it returns
// 0, which may also be a real coordinate; the null report tells them apart.
double VekSweepEnvelopeSurfaceXY::Eval(double u, double v) const {
  VekMathPoint2D uv;
  if (!NoxVswpNearPointStep(*envelope_, {u, v}, uv)) {
    VekNoxnull();
    return 0;
  }
  PositionAt(*envelope_, MotionAt(*envelope_, v, 1), uv);
  return envelope_->swept->GetPoint().point.AsVector()[coordinate_];
}

double VekSweepEnvelopeSurfaceXY::EvalFirstDerivX(double u, double v) const {
  VekMathVector2D d_u, d_v;
  if (!PositionWithParamDerivs(*envelope_, u, v, d_u, d_v)) return 0;
  const VekSurEvalResult& p = envelope_->swept->GetPoint();
  // Chain rule at fixed time: with d_u = (2, 0.5) and components 3 and 4 of P_u and P_v, the
  // result is 2 * 3 + 0.5 * 4 = 8.
  return (d_u.x * p.du + d_u.y * p.dv)[coordinate_];
}

double VekSweepEnvelopeSurfaceXY::EvalFirstDerivY(double u, double v) const {
  VekMathVector2D d_u, d_v;
  if (!PositionWithParamDerivs(*envelope_, u, v, d_u, d_v)) return 0;
  NoxVswpSweptSurface& swept = *envelope_->swept;
  const VekSurEvalResult& p = swept.GetPoint();
  // Since v is the time, the velocity of the surface point at fixed uv adds to the chain rule
  // terms.
  return (d_v.x * p.du + d_v.y * p.dv + swept.GetVelocity().point.AsVector())[coordinate_];
}

}  // namespace korvex::sweptvolume
