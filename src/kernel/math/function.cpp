#include <vek/math/function.h>

#include <algorithm>
#include <cmath>

namespace {

// Each step balances truncation against rounding for the order of its derivative.
constexpr double kFirstStep = 1e-5;
constexpr double kSecondStep = 2e-4;
constexpr double kThirdStep = 1e-3;

/// Parameters are lengths, so a step grows only once rounding in the parameter itself would swamp it.
double StepAt(double x, double step) { return step * std::max(1.0, std::abs(x) / 1000); }

double Slope(VekFunctionXRef function, double x, double base_step) {
  const double step = StepAt(x, base_step);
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
  return Slope([&](double t) { return EvalFirstDerivX(x, t); }, y, kSecondStep);
}

double VekMathFunctionXY::EvalSecondDerivY2(double x, double y) const {
  return Slope([&](double t) { return EvalFirstDerivY(x, t); }, y, kSecondStep);
}
