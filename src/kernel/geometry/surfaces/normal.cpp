/*
 * Computes the unit normal of a surface and its derivatives up to second order from the
 * derivatives of the surface. RegularNormal works directly from the cross product and returns
 * nothing where that practically vanishes. SingularNormal takes over there: it evaluates
 * RegularNormal at two points a little inside the limits and extrapolates back.
 */
#include "geometry/surfaces/normal.h"

namespace vek::geometry {
namespace {

constexpr double kSingularRatio = 1e-10;

/// The derivatives of Su x Sv.
VekMathVector CrossByU(const VekSurEvalResult& s) { return s.duu.Cross(s.dv) + s.du.Cross(s.duv); }
VekMathVector CrossByV(const VekSurEvalResult& s) { return s.duv.Cross(s.dv) + s.du.Cross(s.dvv); }

/// A small step from `param` into the surface. From a pole it follows the meridian, along which the normal has a limit.
VekSurParam StepInside(const VekSurface& surface, const VekSurParam& param, const VekSurEvalResult& eval) {
  const VekSurLimits& limits = surface.GetLimits();
  // Points towards the middle of the limits: for limits from 0 to 10 the step is 1e-4 at 0 and
  // -1e-4 at 10.
  VekSurParam step{std::copysign(1e-5 * limits.u.Span(), limits.u.Middle() - param.u),
                   std::copysign(1e-5 * limits.v.Span(), limits.v.Middle() - param.v)};
  // At most one component is cleared. If both derivatives vanish, neither strict comparison holds
  // and the step stays diagonal.
  if (eval.du.Norm() < VekMathLooseEpsilon * eval.dv.Norm()) step.u = 0;
  if (eval.dv.Norm() < VekMathLooseEpsilon * eval.du.Norm()) step.v = 0;
  return step;
}

}  // namespace

std::optional<VekSurNormal> RegularNormal(const VekSurEvalResult& s, int order) {
  const VekMathVector w = s.du.Cross(s.dv);
  const double length = w.Norm();
  // The test is relative, so it does not depend on the size of the model. Perpendicular
  // derivatives of lengths 1 and 1e-11 give 1e-11 against a bound of 1e-10 and count as singular.
  // The negation also catches NaN and two zero derivatives.
  if (!(length > kSingularRatio * std::max(s.du.SquareNorm(), s.dv.SquareNorm()))) return std::nullopt;
  VekSurNormal n;
  n.normal = w / length;
  if (order < 1) return n;

  // These follow from differentiating w = length x normal.
  const VekMathVector wu = CrossByU(s);
  const VekMathVector wv = CrossByV(s);
  // A unit vector changes only at right angles to itself, so the part of wu along the normal,
  // which is the change of length, is removed.
  n.du = wu.Rejection(n.normal) / length;
  n.dv = wv.Rejection(n.normal) / length;
  if (order < 2) return n;

  const auto second = [&](const VekMathVector& wab, const VekMathVector& wa, const VekMathVector& wb,
                          const VekMathVector& na, const VekMathVector& nb) {
    // Solves w = length * n, differentiated twice, for the second derivative of n. The last term
    // restores its part along n, which is -na . nb because n keeps unit length.
    return (wab.Rejection(n.normal) - n.normal.Dot(wb) * na - n.normal.Dot(wa) * nb - nb.Dot(wa) * n.normal) / length;
  };
  n.duu = second(s.duuu.Cross(s.dv) + 2 * s.duu.Cross(s.duv) + s.du.Cross(s.duuv), wu, wu, n.du, n.du);
  // The product rule also yields duv x duv, which is zero and left out.
  n.duv = second(s.duuv.Cross(s.dv) + s.duu.Cross(s.dvv) + s.du.Cross(s.duvv), wu, wv, n.du, n.dv);
  n.dvv = second(s.duvv.Cross(s.dv) + 2 * s.duv.Cross(s.dvv) + s.du.Cross(s.dvvv), wv, wv, n.dv, n.dv);
  return n;
}

VekSurNormal SingularNormal(const VekSurface& surface, const VekSurParam& param, int order) {
  const VekSurEvalResult eval = surface.Eval(param);
  const VekSurParam step = StepInside(surface, param, eval);
  const auto near = RegularNormal(surface.Eval(param + step, order + 1), order);
  const auto far = RegularNormal(surface.Eval(param + 2 * step, order + 1), order);
  // An empty result, not an error, if the surface is degenerate at the sampled points too.
  if (!near || !far) return {};
  // Linear extrapolation from one and two steps away: components 0.9 and 0.8 give 1.0. The normal
  // has to be normalised afterwards, since this does not keep its length.
  const auto extrapolate = [&](VekMathVector VekSurNormal::*member) { return 2 * ((*near).*member) - (*far).*member; };
  VekSurNormal n{extrapolate(&VekSurNormal::normal).Normalized(),
                 extrapolate(&VekSurNormal::du),
                 extrapolate(&VekSurNormal::dv),
                 extrapolate(&VekSurNormal::duu),
                 extrapolate(&VekSurNormal::duv),
                 extrapolate(&VekSurNormal::dvv)};
  // At a smooth pole the normal does not turn; an offset surface must see an exact pole there too.
  if (step.u == 0 && n.du.Norm() < 1e-3 * near->du.Norm()) n.du = {};
  // What the extrapolation leaves of a vanishing derivative is an error of the method, so it is
  // judged against the value one step away and set to zero.
  if (step.v == 0 && n.dv.Norm() < 1e-3 * near->dv.Norm()) n.dv = {};
  return n;
}

}  // namespace vek::geometry
