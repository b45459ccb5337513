/*
 * Builds scalar functions from the P, Q, R values an envelope function returns, so that generic
 * root finders and minimisers can run on them. Each class squares and combines those values at the
 * requested parameters; the two-variable one also forms exact first and second partials and
 * differences the second ones for the third. The solver class wraps such a two-variable function
 * as a pair of equations with exchanged unknowns. The envelope function, and the function given to
 * the solver, are held by reference and must outlive these objects and their duplicates.
 */
#include "sweptvolume/envelope/functions/pqr_functions.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/error.h>

#include <algorithm>

namespace korvex::sweptvolume {

// Delta ----------------------------------------------------------------------------------------------------------

VekVswpDeltaFunctionXY::VekVswpDeltaFunctionXY(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                               const VekMathInterval& x_range, const VekMathInterval& y_range,
                                               bool sign)
    : VekMathBasisFunctionXY(tolerance),
      function_(function),
      sigma_(sign ? -1 : 1),
      x_range_(x_range),
      y_range_(y_range) {}

// The envelope function takes (v, t) while this function is called with (t, v), so the arguments
// are exchanged at the call. With p = 3, q = 4, r = 5 the result is 0 for sigma -1 and 50 for
// sigma +1.
double VekVswpDeltaFunctionXY::Eval(double t, double v) const {
  const VekVswpPQR pqr = function_.GetPQR(v, t);
  return pqr.p * pqr.p + pqr.q * pqr.q + sigma_ * pqr.r * pqr.r;
}

// Applies the product rule to each squared term and lets sigma act on the r part alone, so one
// formula serves both signs. All six numbers are built on each call, and the accessors below each
// keep one of them.
VekVswpDeltaFunctionXY::Second VekVswpDeltaFunctionXY::Partials(double t, double v) const {
  const VekVswpPQRDerivatives d = function_.GetPQRAndDerivatives(v, t);
  // Adds the same expression over p, q and r; the factor 2 of a differentiated square stays
  // outside, at the callers.
  auto sum = [&](auto term) { return term(d.p) + term(d.q) + sigma_ * term(d.r); };
  Second s;
  s.value = sum([](const VekVswpPartials& x) { return x.value * x.value; });
  s.t = 2 * sum([](const VekVswpPartials& x) { return x.value * x.t; });
  s.v = 2 * sum([](const VekVswpPartials& x) { return x.value * x.v; });
  // The second derivative of p^2 is 2 (p p_tt + p_t^2): p = 3, p_t = 2, p_tt = 1 contributes 2 (3
  // + 4) = 14.
  s.tt = 2 * sum([](const VekVswpPartials& x) { return x.value * x.tt + x.t * x.t; });
  s.tv = 2 * sum([](const VekVswpPartials& x) { return x.value * x.vt + x.t * x.v; });
  s.vv = 2 * sum([](const VekVswpPartials& x) { return x.value * x.vv + x.v * x.v; });
  return s;
}

double VekVswpDeltaFunctionXY::EvalFirstDerivX(double t, double v) const { return Partials(t, v).t; }
double VekVswpDeltaFunctionXY::EvalFirstDerivY(double t, double v) const { return Partials(t, v).v; }
double VekVswpDeltaFunctionXY::EvalSecondDerivX2(double t, double v) const { return Partials(t, v).tt; }
double VekVswpDeltaFunctionXY::EvalSecondDerivXY(double t, double v) const { return Partials(t, v).tv; }
double VekVswpDeltaFunctionXY::EvalSecondDerivY2(double t, double v) const { return Partials(t, v).vv; }

// Differentiates one of the analytic second partials along a single variable, holding the other
// fixed. The stencil is central where both neighbours lie in the range and one-sided near an end,
// so for a point of the range no sample is taken outside it.
template <class Quantity>
double VekVswpDeltaFunctionXY::Difference(Quantity quantity, double x, double y, bool along_x) const {
  const VekMathInterval& range = along_x ? x_range_ : y_range_;
  const double w = along_x ? x : y;
  // With the range [0, 1], w = 0.1 and a step of 2, neither side fits and h becomes 0.3; the
  // forward difference over 0.1 and 0.4 is then used. Two shortened steps cover 0.6 of the range,
  // so at least one side has room.
  double h = GetStep(3);
  // A range narrower than the step on both sides: a step of a fraction of it.
  if (range.low > w - h && w + h > range.high) h = 0.3 * range.Length();
  auto g = [&](double s) { return along_x ? quantity(s, y) : quantity(x, s); };
  // The central form is tried first because its error falls with h^2, against h for the one-sided
  // forms.
  if (w - h >= range.low && w + h <= range.high) return (g(w + h) - g(w - h)) / (2 * h);
  if (w - h >= range.low) return (g(w) - g(w - h)) / h;
  if (w + h <= range.high) return (g(w + h) - g(w)) / h;
  // A NaN argument fails all the comparisons above and ends here instead of returning a number.
  VekNoxnull();
  VekThrow<VekInternalError>("VswpDomainError", "no difference of the discriminant fits its range");
}

double VekVswpDeltaFunctionXY::EvalThirdDerivX3(double x, double y) const {
  return Difference([this](double t, double v) { return Partials(t, v).tt; }, x, y, true);
}
// Differencing f_tv along t gives f_ttv; the second partial chosen and the direction must together
// make up the requested orders.
double VekVswpDeltaFunctionXY::EvalThirdDerivX2Y(double x, double y) const {
  return Difference([this](double t, double v) { return Partials(t, v).tv; }, x, y, true);
}
// Starts from f_vv, as the pure v derivative below does, but steps along t; only the last flag
// separates the two.
double VekVswpDeltaFunctionXY::EvalThirdDerivXY2(double x, double y) const {
  return Difference([this](double t, double v) { return Partials(t, v).vv; }, x, y, true);
}
double VekVswpDeltaFunctionXY::EvalThirdDerivY3(double x, double y) const {
  return Difference([this](double t, double v) { return Partials(t, v).vv; }, x, y, false);
}

// The constructor takes the sign as a bool, so it is recovered from sigma: -1 gives true and +1
// gives false. The copy refers to the same envelope function.
std::unique_ptr<VekMathBasisFunctionXY> VekVswpDeltaFunctionXY::Duplicate() const {
  return std::make_unique<VekVswpDeltaFunctionXY>(function_, GetTolerance(), x_range_, y_range_, sigma_ < 0);
}

// The system of double zeros ---------------------------------------------------------------------------------------

VekVswpPQRSolver::VekVswpPQRSolver(const VekMathBasisFunctionXY& function, const VekMathSearch& search)
    : function_(function), search_(search) {}

// Unknowns (v, t); the wrapped function is f(t, v).
double VekVswpPQRSolver::EvalF(double v, double t) const { return function_.Eval(t, v); }
// G is the v partial of F, hence the same call as EvalFx. At a solution that entry is zero, and
// the Jacobian determinant reduces to -f_t f_vv, so Newton steps stay regular there only while
// both factors are nonzero.
double VekVswpPQRSolver::EvalG(double v, double t) const { return function_.EvalFirstDerivY(t, v); }
double VekVswpPQRSolver::EvalFx(double v, double t) const { return function_.EvalFirstDerivY(t, v); }
double VekVswpPQRSolver::EvalFy(double v, double t) const { return function_.EvalFirstDerivX(t, v); }
double VekVswpPQRSolver::EvalGx(double v, double t) const { return function_.EvalSecondDerivY2(t, v); }
double VekVswpPQRSolver::EvalGy(double v, double t) const { return function_.EvalSecondDerivXY(t, v); }

// X here means the first variable of the wrapped function, not the first unknown of the system,
// which is v. Fixing it leaves a function of y, so the interval is a range of y.
VekMathExtrema VekVswpPQRSolver::MinimizeOnIsoparX(const VekMathInterval& interval, double x) const {
  const auto iso = function_.CreateIsoparX(x);
  return VekMinimize(*iso, interval, search_);
}

VekMathExtrema VekVswpPQRSolver::MinimizeOnIsoparY(const VekMathInterval& interval, double y) const {
  const auto iso = function_.CreateIsoparY(y);
  return VekMinimize(*iso, interval, search_);
}

VekMathRoots VekVswpPQRSolver::SolveOnIsoparX(const VekMathInterval& interval, double x) const {
  const auto iso = function_.CreateIsoparX(x);
  return SolveFunctionX(*iso, interval, search_);
}

// One-variable restrictions ---------------------------------------------------------------------------------------

VekVswpPQRFixedLambdaX::VekVswpPQRFixedLambdaX(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                               double t, int mode)
    : VekMathBasisFunctionX(tolerance), function_(function), t_(t), mode_(mode) {}

// In mode 2 the argument is an angle on the torus and the P, Q, R values are not read. That mode
// and the all-plus sum cannot go negative, so they reach zero without a sign change; only mode 1
// can cross it.
double VekVswpPQRFixedLambdaX::Eval(double x) const {
  if (mode_ == 2) {
    const VekVswpGrazingPair pair = function_.GetTorusGrazingPair(x, t_);
    return pair.a * pair.a + pair.b * pair.b;
  }
  const VekVswpPQR pqr = function_.GetPQR(x, t_);
  const double r2 = pqr.r * pqr.r;
  return pqr.p * pqr.p + pqr.q * pqr.q + (mode_ == 1 ? -r2 : r2);
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpPQRFixedLambdaX::Duplicate() const {
  return std::make_unique<VekVswpPQRFixedLambdaX>(function_, GetTolerance(), t_, mode_);
}

VekVswpPQRDiscX::VekVswpPQRDiscX(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                 const VekMathInterval& domain, double rho)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      rho_(rho) {
  // Written as a negated comparison so that a NaN radius is rejected along with zero and negative
  // ones; Eval divides by its square.
  if (!(rho > 0)) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpBadRadius", "a disc's rim radius must be positive");
  }
}

// Dividing R by the radius puts it on the scale of P and Q: p = 3, q = 4, r = 10 and rho = 2 give
// 25 - 25 = 0, the limit between two grazing points and none.
double VekVswpPQRDiscX::Eval(double t) const {
  const VekVswpDiscPQR d = function_.GetDiscPQR(t);
  return d.p * d.p + d.q * d.q - d.r * d.r / (rho_ * rho_);
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpPQRDiscX::Duplicate() const {
  return std::make_unique<VekVswpPQRDiscX>(function_, GetTolerance(), GetDomain(), rho_);
}

VekVswpDegeneracyFunctionX::VekVswpDegeneracyFunctionX(const VekVswpEnvelopeFunction& function,
                                                       const VekTolerance& tolerance, const VekMathInterval& domain,
                                                       bool mode, std::optional<double> radius)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      mode_(mode),
      radius_(radius) {
  // Steps are only ever lowered here. On a domain of length 0.01 none exceeds 0.003, so a step to
  // each side spans at most 0.6 of the domain.
  for (int order = 1; order <= 3; ++order) SetStep(order, std::min(GetStep(order), 0.3 * domain.Length()));
}

double VekVswpDegeneracyFunctionX::Eval(double t) const { return function_.GetDegeneracyMeasure(t, mode_, radius_); }

std::unique_ptr<VekMathBasisFunctionX> VekVswpDegeneracyFunctionX::Duplicate() const {
  return std::make_unique<VekVswpDegeneracyFunctionX>(function_, GetTolerance(), GetDomain(), mode_, radius_);
}

}  // namespace korvex::sweptvolume
