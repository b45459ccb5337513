/*
 * Supplies derivatives by central differences for functions of one and two variables, so that a
 * function needs to give only its values. One family takes steps that grow with the parameter, the
 * other fixed steps derived from a tolerance. Higher derivatives difference lower ones, so
 * evaluations multiply and reach further from the point. The function must therefore be defined a
 * little beyond the place where a derivative is asked. The last part presents a two-variable
 * function as a one-variable one by holding the other variable.
 */
#include <vek/math/function.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Each step balances truncation against rounding for the order of its derivative.
constexpr double kFirstStep = 1e-5;
// Wider than the first step because it divides a first derivative that already carries rounding
// noise from its own differencing.
constexpr double kSecondStep = 2e-4;
constexpr double kThirdStep = 1e-3;

/// Parameters are lengths, so a step grows only once rounding in the parameter itself would swamp it.
double StepAt(double x, double step) { return step * std::max(1.0, std::abs(x) / 1000); }

double Slope(VekFunctionXRef function, double x, double base_step) {
  // Up to |x| = 1000 the base step is used as it is; at x = 5000 a base of 1e-5 becomes 5e-5.
  const double step = StepAt(x, base_step);
  // The divisor is the distance between the two arguments as rounded, which can differ from twice
  // the step when x is large.
  return (function(x + step) - function(x - step)) / ((x + step) - (x - step));
}

}  // namespace

VekMathFunctionX::~VekMathFunctionX() = default;

double VekMathFunctionX::EvalFirstDeriv(double x) const { return Slope(*this, x, kFirstStep); }

double VekMathFunctionX::EvalSecondDeriv(double x) const {
  return Slope([this](double t) { return EvalFirstDeriv(t); }, x, kSecondStep);
}

double VekMathFunctionX::EvalThirdDeriv(double x) const {
  const double step = StepAt(x, kThirdStep);
  // A second difference applied to the first derivative, which takes three first derivatives
  // instead of nesting three slopes.
  return (EvalFirstDeriv(x + step) - 2 * EvalFirstDeriv(x) + EvalFirstDeriv(x - step)) / (step * step);
}

VekMathFunctionXY::~VekMathFunctionXY() = default;

double VekMathFunctionXY::EvalFirstDerivX(double x, double y) const {
  return Slope([&](double t) { return Eval(t, y); }, x, kFirstStep);
}

double VekMathFunctionXY::EvalFirstDerivY(double x, double y) const {
  return Slope([&](double t) { return Eval(x, t); }, y, kFirstStep);
}

double VekMathFunctionXY::EvalSecondDerivX2(double x, double y) const {
  return Slope([&](double t) { return EvalFirstDerivX(t, y); }, x, kSecondStep);
}

double VekMathFunctionXY::EvalSecondDerivXY(double x, double y) const {
  // The inner step is scaled by x and the outer one by y, so variables of very different size do
  // not disturb each other.
  return Slope([&](double t) { return EvalFirstDerivX(x, t); }, y, kSecondStep);
}

double VekMathFunctionXY::EvalSecondDerivY2(double x, double y) const {
  return Slope([&](double t) { return EvalFirstDerivY(x, t); }, y, kSecondStep);
}

namespace {

// Entry 0 serves first derivatives, entry 1 second ones and entry 2 the outer difference of third
// ones.
std::array<double, 3> StepsOf(const VekTolerance& tolerance) {
  const double length = tolerance.Resolution();
  return {length * VekMathh1, length * VekMathh2, length * VekMathh3};
}

double Central(VekFunctionXRef function, double x, double step) {
  // Unlike Slope this divides by the nominal distance, and its step does not depend on x.
  return (function(x + step) - function(x - step)) / (2 * step);
}

double CentralSecond(VekFunctionXRef function, double x, double step) {
  // For x * x the numerator is 2 * step * step, so the result is 2 wherever it is taken.
  return (function(x + step) + function(x - step) - 2 * function(x)) / (step * step);
}

}  // namespace

VekMathBasisFunctionX::VekMathBasisFunctionX(const VekTolerance& tolerance)
    : tolerance_(tolerance), steps_(StepsOf(tolerance)) {}

double VekMathBasisFunctionX::EvalFirstDeriv(double x) const { return Central(*this, x, steps_[0]); }

double VekMathBasisFunctionX::EvalSecondDeriv(double x) const { return CentralSecond(*this, x, steps_[1]); }

double VekMathBasisFunctionX::EvalThirdDeriv(double x) const {
  // Goes through the virtual EvalSecondDeriv, so a derived class that overrides it with a formula
  // improves this result as well.
  return Central([this](double s) { return EvalSecondDeriv(s); }, x, steps_[2]);
}

VekMathBasisFunctionXY::VekMathBasisFunctionXY(const VekTolerance& tolerance)
    : tolerance_(tolerance), steps_(StepsOf(tolerance)) {}

double VekMathBasisFunctionXY::EvalFirstDerivX(double x, double y) const {
  return Central([&](double s) { return Eval(s, y); }, x, steps_[0]);
}

double VekMathBasisFunctionXY::EvalFirstDerivY(double x, double y) const {
  return Central([&](double s) { return Eval(x, s); }, y, steps_[0]);
}

double VekMathBasisFunctionXY::EvalSecondDerivX2(double x, double y) const {
  return CentralSecond([&](double s) { return Eval(s, y); }, x, steps_[1]);
}

double VekMathBasisFunctionXY::EvalSecondDerivXY(double x, double y) const {
  // The outer difference takes the second-order step because what it differences is itself a
  // difference.
  return Central([&](double s) { return EvalFirstDerivY(s, y); }, x, steps_[1]);
}

double VekMathBasisFunctionXY::EvalSecondDerivY2(double x, double y) const {
  return CentralSecond([&](double s) { return Eval(x, s); }, y, steps_[1]);
}

double VekMathBasisFunctionXY::EvalThirdDerivX3(double x, double y) const {
  return Central([&](double s) { return EvalSecondDerivX2(s, y); }, x, steps_[2]);
}

double VekMathBasisFunctionXY::EvalThirdDerivX2Y(double x, double y) const {
  // Three first differences are nested here, two along x and one along y, with a different step at
  // each level.
  return Central([&](double s) { return EvalSecondDerivXY(s, y); }, x, steps_[2]);
}

double VekMathBasisFunctionXY::EvalThirdDerivXY2(double x, double y) const {
  // Differencing the second derivative in y along x needs only one nesting, against two for the
  // X2Y case.
  return Central([&](double s) { return EvalSecondDerivY2(s, y); }, x, steps_[2]);
}

double VekMathBasisFunctionXY::EvalThirdDerivY3(double x, double y) const {
  return Central([&](double s) { return EvalSecondDerivY2(x, s); }, y, steps_[2]);
}

namespace {

/// One variable of a two-variable function, the other held.
class Isoparametric final : public VekMathBasisFunctionX {
 public:
  Isoparametric(const VekMathBasisFunctionXY& function, bool along_y, double fixed)
      : VekMathBasisFunctionX(function.GetTolerance()), function_(function), along_y_(along_y), fixed_(fixed) {}

  const char* IsA() const override { return "VekMathIsoparametricFunction"; }
  double Eval(double s) const override { return along_y_ ? function_.Eval(fixed_, s) : function_.Eval(s, fixed_); }
  // Derivatives are passed on to the matching partial derivative instead of being differenced from
  // Eval, so whatever accuracy the two-variable function offers is kept.
  double EvalFirstDeriv(double s) const override {
    return along_y_ ? function_.EvalFirstDerivY(fixed_, s) : function_.EvalFirstDerivX(s, fixed_);
  }
  double EvalSecondDeriv(double s) const override {
    return along_y_ ? function_.EvalSecondDerivY2(fixed_, s) : function_.EvalSecondDerivX2(s, fixed_);
  }
  double EvalThirdDeriv(double s) const override {
    return along_y_ ? function_.EvalThirdDerivY3(fixed_, s) : function_.EvalThirdDerivX3(s, fixed_);
  }
  // The copy refers to the same two-variable function; that function is not duplicated.
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override {
    return std::make_unique<Isoparametric>(function_, along_y_, fixed_);
  }

 private:
  // Held by reference, so the function must outlive this object and all its duplicates.
  const VekMathBasisFunctionXY& function_;
  bool along_y_;
  double fixed_;
};

}  // namespace

// Holds x, so the parameter of the result is y.
std::unique_ptr<VekMathBasisFunctionX> VekMathBasisFunctionXY::CreateIsoparX(double x) const {
  return std::make_unique<Isoparametric>(*this, true, x);
}

// Holds y, so the parameter of the result is x.
std::unique_ptr<VekMathBasisFunctionX> VekMathBasisFunctionXY::CreateIsoparY(double y) const {
  return std::make_unique<Isoparametric>(*this, false, y);
}
