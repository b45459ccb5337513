/*
 * Presents the envelope and the tool's motion as functions of one or two variables for root
 * finding and approximation. One class evaluates a chosen branch of the envelope over time and a
 * surface parameter, while the others reduce the grazing condition, the motion or a two-variable
 * function to a single variable. They hold the function they are given by reference, and their
 * duplicates refer to the same one, so it must outlive them all.
 */
#include "sweptvolume/envelope/surfaces/generic_envelope.h"

#include "sweptvolume/envelope/functions/envelope_function.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>
#include <vek/math/point_set.h>
#include <vek/math/solvers.h>

#include <cmath>

namespace korvex::sweptvolume {

VekVswpGenericEnvelopeXY::VekVswpGenericEnvelopeXY(const VekVswpEnvelopeFunction& function,
                                                   const VekTolerance& tolerance, int branch, bool torus,
                                                   int derivative_mode)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true),
      function_(function),
      branch_(branch),
      torus_(torus),
      derivative_mode_(derivative_mode) {}

// x is the time and y the surface parameter, but the envelope function takes the parameter first,
// hence the swapped arguments here and in the derivatives.
VekMathPoint VekVswpGenericEnvelopeXY::Eval(double x, double y) const {
  if (!torus_) return VekMathPoint(function_.EvalCharacteristicPoint(y, x, branch_, 0, false));
  const auto point = function_.EvalTorusEnvelopePoint(y, x, branch_, derivative_mode_ != 0, 0, false);
  if (!point) VekThrow<VekInternalError>("VswpNotTorus", "a toroidal envelope was asked of a face that is no torus");
  return VekMathPoint(*point);
}

// With a derivative mode other than 0 the base class supplies the derivative. Otherwise it is
// asked of the envelope function directly: the argument 1 is the order and the last flag picks the
// variable, false for time and true for the surface parameter.
VekMathVector VekVswpGenericEnvelopeXY::EvalFirstDerivX(double x, double y) const {
  if (derivative_mode_ != 0) return VekVswpPointFunctionXY::EvalFirstDerivX(x, y);
  if (!torus_) return function_.EvalCharacteristicPoint(y, x, branch_, 1, false);
  const auto derivative = function_.EvalTorusEnvelopePoint(y, x, branch_, false, 1, false);
  if (!derivative)
    VekThrow<VekInternalError>("VswpNotTorus", "a toroidal envelope was asked of a face that is no torus");
  return *derivative;
}

VekMathVector VekVswpGenericEnvelopeXY::EvalFirstDerivY(double x, double y) const {
  if (derivative_mode_ != 0) return VekVswpPointFunctionXY::EvalFirstDerivY(x, y);
  if (!torus_) return function_.EvalCharacteristicPoint(y, x, branch_, 1, true);
  const auto derivative = function_.EvalTorusEnvelopePoint(y, x, branch_, false, 1, true);
  if (!derivative)
    VekThrow<VekInternalError>("VswpNotTorus", "a toroidal envelope was asked of a face that is no torus");
  return *derivative;
}

// Both domains must be set first; without them the result is 0, which is also the answer when the
// first angle lies in the range.
int VekVswpGenericEnvelopeXY::ComputeChoiceOfSolution(double t, double theta, double a0, double a1) const {
  if (!HasDomainX() || !HasDomainY()) {
    VekNoxnull();
    return 0;
  }
  const auto pair = function_.GetTorusGrazingPair(theta, t);
  const double length = std::hypot(pair.a, pair.b);
  // Scaling both numbers alike leaves the angles unchanged. A pair of length zero is used as it
  // is, to avoid dividing by zero.
  const double a = length > 0 ? pair.a / length : pair.a;
  const double b = length > 0 ? pair.b / length : pair.b;
  // Both angles solve a cos phi + b sin phi = 0 and lie half a turn apart: the first has its
  // cosine along -b and its sine along a, and the second has both signs reversed.
  double phi0 = std::atan2(a, -b);
  double phi1 = std::atan2(-a, b);
  // Brings the bounds into the range of atan2, where the candidates already are: 3pi/2 becomes
  // -pi/2.
  const double b0 = std::atan2(std::sin(a0), std::cos(a0));
  double b1 = std::atan2(std::sin(a1), std::cos(a1));
  if (b0 > b1) {
    // The range crosses +-pi: unwrap it, and move the candidates into it where a turn does.
    b1 += Vek2PI;
    // For a range from 3pi/4 to 5pi/4, b1 first becomes -3pi/4 and is then raised to 5pi/4. A
    // candidate at -0.9pi moves to 1.1pi and is found inside; one that a turn would not bring in
    // stays put.
    if ((phi0 < b0 || phi0 > b1) && phi0 + Vek2PI >= b0 && phi0 + Vek2PI <= b1) phi0 += Vek2PI;
    if ((phi1 < b0 || phi1 > b1) && phi1 + Vek2PI >= b0 && phi1 + Vek2PI <= b1) phi1 += Vek2PI;
  }
  const bool in0 = b0 <= phi0 && phi0 <= b1;
  const bool in1 = b0 <= phi1 && phi1 <= b1;
  // The first angle wins when both lie in the range.
  if (in0) return 0;
  if (in1) return 1;
  // With neither angle in the range, the configured level decides between -1 and 1. A result of 1
  // therefore does not prove that the second angle lies inside.
  return GetLevels().fixes_solution_choice ? -1 : 1;
}

VekVswpImplicitFunction::VekVswpImplicitFunction(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                                 double t, double fixed_value, int selector)
    : VekMathBasisFunctionX(tolerance), function_(function), t_(t), fixed_value_(fixed_value), selector_(selector) {}

// The selector decides which argument of g varies; the other stays at the fixed value, and the
// time is constant in both cases.
double VekVswpImplicitFunction::Eval(double x) const {
  return selector_ == 0 ? function_.EvalEnvelopeCondition(x, fixed_value_, t_)
                        : function_.EvalEnvelopeCondition(fixed_value_, x, t_);
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpImplicitFunction::Duplicate() const {
  return std::make_unique<VekVswpImplicitFunction>(function_, GetTolerance(), t_, fixed_value_, selector_);
}

// Looks at no more than the first two distinct roots.
VekStatus VekVswpImplicitFunction::ComputeRoot(const VekMathInterval& interval, int which, double& root) const {
  // Roots nearer than this are one.
  const double e = GetTolerance().SmallLength();
  const auto solved = SolveFunctionX(*this, interval, {.tolerance = e});
  if (solved.roots.empty() || which >= 2 || which < 0) return kVekFail;
  VekMathSetOfPointsND roots(1);
  for (double r : solved.roots) roots.AddValue(r);
  // Merging comes before counting, or one root reported twice would pass for two different ones.
  roots.RemoveMultiplePoints(e);
  // A single root answers for both values of `which`, so asking for 0 and 1 may return the same
  // number.
  if (roots.GetCount() == 1) {
    root = roots.GetValue(0);
    return kVekOk;
  }
  double r0 = roots.GetValue(0);
  double r1 = roots.GetValue(1);
  // Makes the numbering follow the side of the tube rather than the order of the roots. Roots 2.5
  // and 6.0 have cosines of about -0.80 and 0.96 and are swapped, so root 0 is 6.0; 0.5 and 3.6
  // stay in order.
  if (selector_ == 1 && std::cos(r0) < 0 && std::cos(r1) > 0) std::swap(r0, r1);
  root = which == 0 ? r0 : r1;
  return kVekOk;
}

VekVswpIsPureTranslation::VekVswpIsPureTranslation(const VekVswpEnvelopeFunction& function,
                                                   const VekMathInterval& domain, const VekTolerance& tolerance)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function) {}

// A norm cannot be negative, so this function touches zero without changing sign.
double VekVswpIsPureTranslation::Eval(double t) const { return function_.EvalMotion(t).omega.Norm(); }

std::unique_ptr<VekMathBasisFunctionX> VekVswpIsPureTranslation::Duplicate() const {
  return std::make_unique<VekVswpIsPureTranslation>(function_, GetDomain(), GetTolerance());
}

VekVswpIsVerticalMotionX::VekVswpIsVerticalMotionX(const VekVswpEnvelopeFunction& function,
                                                   const VekMathInterval& domain, const VekTolerance& tolerance)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function) {}

// The sum of squares vanishes only when both components do, which includes an origin at rest. The
// component along the axis plays no part.
double VekVswpIsVerticalMotionX::Eval(double t) const {
  const auto velocity = function_.GetOriginVelocity(t).u;
  return velocity.x * velocity.x + velocity.y * velocity.y;
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpIsVerticalMotionX::Duplicate() const {
  return std::make_unique<VekVswpIsVerticalMotionX>(function_, GetDomain(), GetTolerance());
}

bool VekVswpIsVerticalMotionX::HasVerticalMotion() const {
  const auto solved = SolveFunctionX(*this, GetDomain());
  // Motion along the axis over the whole domain has no isolated roots to list, so the solver's
  // diagnostic for a function that is zero throughout is tested as well.
  return solved.diagnostic == VekMathDiagnostic::kIdenticallyZero || !solved.roots.empty();
}

VekVswpIsoParX::VekVswpIsoParX(const VekMathBasisFunctionXY& function, int selector, double fixed_value)
    : VekMathBasisFunctionX(function.GetTolerance()),
      function_(function),
      selector_(selector),
      fixed_value_(fixed_value) {}

// Freezes one variable of F. The derivatives below are F's own partials by the free variable, with
// no extra factor because the other one is constant.
double VekVswpIsoParX::Eval(double x) const {
  return selector_ == 0 ? function_.Eval(x, fixed_value_) : function_.Eval(fixed_value_, x);
}

double VekVswpIsoParX::EvalFirstDeriv(double x) const {
  return selector_ == 0 ? function_.EvalFirstDerivX(x, fixed_value_) : function_.EvalFirstDerivY(fixed_value_, x);
}

double VekVswpIsoParX::EvalSecondDeriv(double x) const {
  return selector_ == 0 ? function_.EvalSecondDerivX2(x, fixed_value_) : function_.EvalSecondDerivY2(fixed_value_, x);
}

double VekVswpIsoParX::EvalThirdDeriv(double x) const {
  return selector_ == 0 ? function_.EvalThirdDerivX3(x, fixed_value_) : function_.EvalThirdDerivY3(fixed_value_, x);
}

// The copy refers to the same F and takes its tolerance from there again.
std::unique_ptr<VekMathBasisFunctionX> VekVswpIsoParX::Duplicate() const {
  return std::make_unique<VekVswpIsoParX>(function_, selector_, fixed_value_);
}

}  // namespace korvex::sweptvolume
