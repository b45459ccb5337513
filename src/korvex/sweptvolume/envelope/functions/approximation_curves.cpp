/*
 * Evaluates scalar functions and curves over the envelope's parameters, together with their
 * derivatives. The basis function picks a difference stencil that stays inside its domain. The
 * interpolant turns samples into one quintic per knot interval and finds the interval again on
 * each evaluation. An approximated curve feeds two such interpolants and one fixed value into the
 * envelope function and combines the derivatives by the chain rule, while the other curve takes
 * all three parameters from functions it is given.
 */
#include "sweptvolume/envelope/functions/approximation_curves.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/math/hermite_quintic.h>

#include <algorithm>
#include <string>

namespace korvex::sweptvolume {

namespace {

constexpr const char* kBasisDomainError = "VswpBasisFunctionX: Domain Error";

// Ends a derivative when no stencil fits; being noreturn, it lets the callers finish without a
// return value.
[[noreturn]] void NoDifference() {
  VekNoxOutput::GetOut() << kBasisDomainError << "\n";
  VekNoxnull();
  VekThrow<VekInternalError>("VswpDomainError",
                             std::string(kBasisDomainError) + ": no difference fits the function's domain");
}

}  // namespace

// The scalar function on a domain ----------------------------------------------------------------------------------

VekVswpBasisFunctionX::VekVswpBasisFunctionX(const VekTolerance& tolerance, double low, double high,
                                             const VekSoftwareConfiguration* configuration)
    : VekMathBasisFunctionX(tolerance),
      low_(low),
      high_(high),
      levels_{GetNoxLevel(configuration, "VekVswpBasisFunctionX::VekVswpBasisFunctionX")},
      configuration_(configuration) {
  // With a width of 0.3 a step is at most 0.1. At 0.05 above the low end the central stencil would
  // reach outside, but the forward points 0.05, 0.15 and 0.25 all fit, even for the second
  // derivative. Without a configuration the steps are left as they are.
  if (configuration && levels_.small_domain_function) {
    // Steps of at most a third of the width leave a one-sided difference inside the domain at every point of it.
    for (int order = 1; order <= 3; ++order) SetStep(order, std::min(GetStep(order), (high - low) / 3));
  }
}

void VekVswpBasisFunctionX::CheckInside(double x) const {
  // A NaN gets past this test because both comparisons are false, but it also fails every stencil
  // test below and so ends in NoDifference.
  if (x < low_ || x > high_) {
    VekNoxOutput::GetOut() << kBasisDomainError << "\n";
    VekNoxnull();
  }
}

double VekVswpBasisFunctionX::EvalFirstDeriv(double x) const {
  CheckInside(x);
  const double h = GetStep(1);
  if (low_ <= x - h && x + h <= high_) return VekMathBasisFunctionX::EvalFirstDeriv(x);
  // On [0, 1] with h = 0.1, x = 0.05 has no room on the left, so the slope is (f(0.15) - f(0.05))
  // / 0.1. One-sided quotients have an error of order h, against h squared for a central one.
  if (x + h <= high_) return (Eval(x + h) - Eval(x)) / h;
  if (x - h >= low_) return (Eval(x) - Eval(x - h)) / h;
  NoDifference();
}

double VekVswpBasisFunctionX::EvalSecondDeriv(double x) const {
  CheckInside(x);
  const double h = GetStep(2);
  if (low_ <= x - h && x + h <= high_) return VekMathBasisFunctionX::EvalSecondDeriv(x);
  // The one-sided form needs two steps on the same side. It is the central formula taken about x +
  // h, so it gives the second derivative one step away from x.
  if (x + 2 * h <= high_) return (Eval(x + 2 * h) + Eval(x) - 2 * Eval(x + h)) / (h * h);
  if (x - 2 * h >= low_) return (Eval(x - 2 * h) + Eval(x) - 2 * Eval(x - h)) / (h * h);
  NoDifference();
}

double VekVswpBasisFunctionX::EvalThirdDeriv(double x) const {
  CheckInside(x);
  const double h = GetStep(3);
  if (low_ <= x - h && x + h <= high_) return VekMathBasisFunctionX::EvalThirdDeriv(x);
  // The backward side is tried first here, unlike in the lower orders. Both second derivatives are
  // taken at points inside the domain, and each picks its own stencil with the step of order 2,
  // which may differ from h.
  if (x - h >= low_) return (EvalSecondDeriv(x) - EvalSecondDeriv(x - h)) / h;
  if (x + h <= high_) {
    // Older levels took this quotient of the values.
    if (!levels_.small_domain_function) return (Eval(x + h) - Eval(x)) / h;
    return (EvalSecondDeriv(x + h) - EvalSecondDeriv(x)) / h;
  }
  NoDifference();
}

// The quintic interpolant --------------------------------------------------------------------------------------------

VekVswpApproxParamFunction::VekVswpApproxParamFunction(std::shared_ptr<const std::vector<double>> knots,
                                                       const VekVswpCurveSamples& samples, int coordinate,
                                                       const VekTolerance& tolerance)
    : VekMathBasisFunctionX(tolerance), knots_(std::move(knots)) {
  if (!knots_) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoSamples", "an interpolant was given no knots");
  }
  const std::size_t n = knots_->size();
  // Each sample set needs one entry per knot, and each entry must reach the wanted coordinate;
  // this is what makes the unchecked indexing below valid.
  auto fits = [&](const std::vector<std::vector<double>>& set) {
    return set.size() == n && std::all_of(set.begin(), set.end(), [&](const std::vector<double>& point) {
             return coordinate >= 0 && static_cast<std::size_t>(coordinate) < point.size();
           });
  };
  if (!fits(samples.points) || !fits(samples.first) || !fits(samples.second)) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoSamples", "an interpolant's samples do not match its knots");
  }
  const std::vector<double>& k = *knots_;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Written as a negated comparison so that a NaN knot is rejected along with equal or falling
    // ones. A zero width would leave the quintic undetermined.
    if (!(k[i + 1] > k[i])) VekThrow<VekInputError>("VswpNoSamples", "an interpolant's knots do not increase");
    // Each quintic is expressed in the distance from its own start knot, which is why Locate
    // returns x less that knot. Neighbours share value, first and second derivative at a knot, so
    // the whole is continuous to second order. Fewer than two knots give no segments, and each
    // evaluation then throws.
    coefficients_.push_back(VekMathHermiteQuintic(samples.points[i][coordinate], samples.first[i][coordinate],
                                                  samples.second[i][coordinate], samples.points[i + 1][coordinate],
                                                  samples.first[i + 1][coordinate], samples.second[i + 1][coordinate],
                                                  k[i + 1] - k[i]));
  }
}

std::pair<int, double> VekVswpApproxParamFunction::Locate(double x) const {
  const std::vector<double>& k = *knots_;
  const int segments = GetSegmentCount();
  if (segments > 0 && x <= k.back()) {
    // Below the first knot the first segment extends; callers stay inside the knots.
    for (int i = 0; i < segments; ++i) {
      // Segments are closed at their start and open at their end, except the last, which includes
      // its end. With knots 0, 1, 3: x = 1 gives segment 1 at distance 0, x = 3 gives segment 1 at
      // distance 2, and x = -0.5 gives segment 0 at distance -0.5.
      if (x < k[i + 1] || i == segments - 1) return {i, x - k[i]};
    }
  }
  VekNoxOutput::GetOut() << "Vswp Error: Out Of range\n";
  VekNoxnull();
  VekThrow<VekInternalError>("VswpOutOfRange", "an interpolant was asked beyond its last knot");
}

double VekVswpApproxParamFunction::Eval(double x) const {
  const auto [i, d] = Locate(x);
  // The offset shifts the value only, so the derivatives leave it out.
  return offset_ + VekMathEvalQuintic(coefficients_[i], d);
}

double VekVswpApproxParamFunction::EvalFirstDeriv(double x) const {
  const auto [i, d] = Locate(x);
  return VekMathEvalQuintic(coefficients_[i], d, 1);
}

double VekVswpApproxParamFunction::EvalSecondDeriv(double x) const {
  const auto [i, d] = Locate(x);
  return VekMathEvalQuintic(coefficients_[i], d, 2);
}

double VekVswpApproxParamFunction::EvalThirdDeriv(double x) const {
  const auto [i, d] = Locate(x);
  return VekMathEvalQuintic(coefficients_[i], d, 3);
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpApproxParamFunction::Duplicate() const {
  // The copy constructor is private, so std::make_unique cannot reach it. The knots are shared
  // between the copies, which is possible because they are const.
  auto copy = std::unique_ptr<VekVswpApproxParamFunction>(new VekVswpApproxParamFunction(*this));
  copy->offset_ = 0;
  return copy;
}

// Curves on the envelope ---------------------------------------------------------------------------------------------

VekVswpApproxCurve::VekVswpApproxCurve(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                       const VekVswpCurveSamples& samples, double fixed_value, int fixed_index)
    : VekVswpPointFunctionX(tolerance, function.GetSoftwareConfiguration(), true),
      knots_(std::make_shared<const std::vector<double>>(samples.knots)),
      function_(function),
      fixed_value_(fixed_value),
      fixed_index_(fixed_index) {
  if (fixed_index < 0 || fixed_index > 2) {
    VekThrow<VekInputError>("VswpBadIndex", "the fixed parameter of a curve is 0 (theta), 1 (v) or 2 (t)");
  }
  // Both interpolants share the one knot vector, so a single x addresses the same segment in each.
  // Coordinate 0 of the samples is the first free parameter and coordinate 1 the second.
  first_ = std::make_unique<VekVswpApproxParamFunction>(knots_, samples, 0, tolerance);
  second_ = std::make_unique<VekVswpApproxParamFunction>(knots_, samples, 1, tolerance);
}

std::array<double, 3> VekVswpApproxCurve::GetParameters(double x) const {
  const double a = first_->Eval(x), b = second_->Eval(x);
  // The free values keep the order theta, v, t around the fixed one: with v held at 0.5 the result
  // is (a, 0.5, b).
  switch (fixed_index_) {
    case 0:
      return {fixed_value_, a, b};
    case 1:
      return {a, fixed_value_, b};
    default:
      return {a, b, fixed_value_};
  }
}

VekMathVector VekVswpApproxCurve::EvalOrder(double x, int order) const {
  const auto [theta, v, t] = GetParameters(x);
  if (order == 0) return function_.EvalSurfacePoint(theta, v, t, 0, 0);
  // The 1-based envelope indices that the two interpolants fill.
  const int p = fixed_index_ == 0 ? 2 : 1;
  // Holding theta gives the pair (2, 3), holding v gives (1, 3) and holding t gives (1, 2). This
  // must agree with the order in GetParameters, or the slopes would multiply the wrong partial
  // derivatives.
  const int q = fixed_index_ == 2 ? 2 : 3;
  const double a1 = first_->EvalFirstDeriv(x), b1 = second_->EvalFirstDeriv(x);
  const VekMathVector f_p = function_.EvalSurfacePoint(theta, v, t, p, 0);
  const VekMathVector f_q = function_.EvalSurfacePoint(theta, v, t, q, 0);
  if (order == 1) return a1 * f_p + b1 * f_q;
  const double a2 = first_->EvalSecondDeriv(x), b2 = second_->EvalSecondDeriv(x);
  // Second-order chain rule for F(a(x), b(x)): the squared slopes weight the pure second partials,
  // the mixed partial counts twice, and the interpolants' own curvature enters through the first
  // partials.
  return a1 * a1 * function_.EvalSurfacePoint(theta, v, t, p, p) +
         b1 * b1 * function_.EvalSurfacePoint(theta, v, t, q, q) +
         2 * a1 * b1 * function_.EvalSurfacePoint(theta, v, t, p, q) + a2 * f_p + b2 * f_q;
}

VekMathPoint VekVswpApproxCurve::Eval(double x) const { return VekMathPoint(EvalOrder(x, 0)); }
VekMathVector VekVswpApproxCurve::EvalFirstDeriv(double x) const { return EvalOrder(x, 1); }
VekMathVector VekVswpApproxCurve::EvalSecondDeriv(double x) const { return EvalOrder(x, 2); }

std::unique_ptr<VekMathBasisFunctionX> VekVswpApproxCurve::CopyInterpolant(int index, double offset) const {
  // Duplicate resets the offset to 0, so the requested offset replaces the interpolant's own one
  // and is not added to it.
  auto copy = GetInterpolant(index).Duplicate();
  static_cast<VekVswpApproxParamFunction&>(*copy).SetOffset(offset);
  return copy;
}

VekVswpApproxCurveUVLambda::VekVswpApproxCurveUVLambda(const VekVswpEnvelopeFunction& function,
                                                       std::array<const VekMathFunctionX*, 3> functions,
                                                       const VekTolerance& tolerance)
    : VekVswpPointFunctionX(tolerance, function.GetSoftwareConfiguration(), true),
      function_(function),
      functions_(functions) {
  // The functions are kept as plain pointers and are not owned, so they must outlive the curve, as
  // must the envelope function.
  if (std::find(functions.begin(), functions.end(), nullptr) != functions.end()) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoFunction", "a curve on the envelope needs a function for each parameter");
  }
}

VekMathPoint VekVswpApproxCurveUVLambda::Eval(double x) const {
  return VekMathPoint(
      function_.EvalSurfacePoint(functions_[0]->Eval(x), functions_[1]->Eval(x), functions_[2]->Eval(x), 0, 0));
}

}  // namespace korvex::sweptvolume
