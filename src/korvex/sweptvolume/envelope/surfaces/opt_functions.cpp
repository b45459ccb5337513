/*
 * Evaluates an objective and constraints over (t1, t2, X, Y, Z), with analytic derivatives for an
 * optimiser. The objective depends on the time difference alone. Each constraint moves the point
 * into the tool's frame at one of the two times and evaluates the tool's implicit form or its rate
 * of change there; one shared routine supplies both values and derivatives.
 */
#include "sweptvolume/envelope/surfaces/opt_functions.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/error.h>

#include <cmath>

namespace korvex::sweptvolume {

// Equal times give 1, the largest value; a difference of 2 gives about 0.018.
double VekVswpExpOptFunction::Eval(std::span<const double> x) const {
  const double d = x[1] - x[0];
  return std::exp(-d * d);
}

double VekVswpExpOptFunction::EvalFirstDeriv(std::span<const double> x, int i) const {
  const double d = x[1] - x[0];
  const double e = std::exp(-d * d);
  // The two time derivatives are opposite, since only t2 - t1 matters. Both are 0 at equal times,
  // so a gradient gives no direction away from there.
  return i == 0 ? 2 * d * e : i == 1 ? -2 * d * e : 0;
}

double VekVswpExpOptFunction::EvalSecondDeriv(std::span<const double> x, int i, int j) const {
  if (i > 1 || j > 1) return 0;
  const double d = x[1] - x[0];
  const double e = std::exp(-d * d);
  return i == j ? e * (4 * d * d - 2) : e * (2 - 4 * d * d);
}

// The two derivative members are filled only when Evaluate is asked for derivatives.
struct VekVswpGOptFunction::Terms {
  double value = 0;
  VekMathVector by_point;  // dG/d(X, Y, Z)
  double by_time = 0;      // dG/dt
};

VekVswpGOptFunction::VekVswpGOptFunction(const VekVswpEnvelopeFunction& function, int k)
    : VekMathOptFunction(5), function_(function), form_(VekCreateImplicitForm(function.GetSurface())), k_(k) {
  // Failing here lets Evaluate use the form without a null test.
  if (!form_) VekThrow<VekInputError>("VswpNoImplicitForm", "the tool surface has no implicit equation");
}

VekVswpGOptFunction::Terms VekVswpGOptFunction::Evaluate(std::span<const double> x, bool derivatives) const {
  // Integer division picks the time: k = 0 or 1 gives x[0], k = 2 or 3 gives x[1]. So k must lie
  // in 0 to 3.
  const double t = x[k_ / 2];
  const VekMathPoint point(x[2], x[3], x[4]);
  const auto& state = function_.EvalMotion(t);
  const VekMath3x3Matrix& r = state.orientation;
  const VekMath3x3Matrix rt = r.Transposed();
  const VekMathVector offset = point - state.position;
  const VekMathPoint p(rt * offset);
  Terms terms;
  const bool grazing = k_ % 2 == 1;
  // The plain value needs only the position, so the motion derivatives are skipped.
  if (!grazing && !derivatives) {
    terms.value = form_->Eval(p, 0).value;
    return terms;
  }
  const auto d = function_.EvalMotionDerivatives(t);
  const VekMath3x3Matrix dr = d[0].GetMatrix();
  const VekMathVector d_origin = d[0].GetVector();
  // dp/dt for the fixed point of space.
  const VekMathVector dp = dr.Transposed() * offset - rt * d_origin;
  const auto f = form_->Eval(p, grazing ? 2 : 1);
  if (!grazing) {
    terms.value = f.value;
    terms.by_point = r * f.gradient;
    terms.by_time = f.gradient.Dot(dp);
    return terms;
  }
  terms.value = f.gradient.Dot(dp);
  if (!derivatives) return terms;
  auto hessian_times = [&](const VekMathVector& v) {
    return VekMathVector(f.hessian[0][0] * v.x + f.hessian[0][1] * v.y + f.hessian[0][2] * v.z,
                         f.hessian[1][0] * v.x + f.hessian[1][1] * v.y + f.hessian[1][2] * v.z,
                         f.hessian[2][0] * v.x + f.hessian[2][1] * v.y + f.hessian[2][2] * v.z);
  };
  const VekMathVector h_dp = hessian_times(dp);
  // The point enters twice, through the gradient's argument and through dp; the two terms are
  // those two shares.
  terms.by_point = r * h_dp + dr * f.gradient;
  const VekMath3x3Matrix ddr = d[1].GetMatrix();
  const VekMathVector dd_origin = d[1].GetVector();
  // Second time derivative of p; the factor 2 comes from the product rule.
  const VekMathVector ddp = ddr.Transposed() * offset - 2 * (dr.Transposed() * d_origin) - rt * dd_origin;
  terms.by_time = h_dp.Dot(dp) + f.gradient.Dot(ddp);
  return terms;
}

double VekVswpGOptFunction::Eval(std::span<const double> x) const { return Evaluate(x, false).value; }

double VekVswpGOptFunction::EvalFirstDeriv(std::span<const double> x, int i) const {
  // The constraint does not depend on the other time, hence 0.
  if (i < 2) return i == k_ / 2 ? Evaluate(x, true).by_time : 0;
  return Evaluate(x, true).by_point[i - 2];
}

std::unique_ptr<VekMathOptFunction> VekVswpGOptFunction::Duplicate() const {
  return std::make_unique<VekVswpGOptFunction>(function_, k_);
}

}  // namespace korvex::sweptvolume
