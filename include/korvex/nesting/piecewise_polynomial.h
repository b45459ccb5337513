#pragma once

#include <vek/base/configuration.h>
#include <vek/base/export.h>

#include <utility>
#include <vector>

/// A function of one variable that is a polynomial of one degree on each of consecutive intervals, in the absolute
/// variable, coefficients from the highest power down. The empty function is 0 everywhere. Operations return new
/// functions, with the first operand's configuration, which decides the value at the right end (0 at older levels).
class KORVEX_API VekPiecewisePolynomial {
 public:
  VekPiecewisePolynomial() = default;
  VekPiecewisePolynomial(const VekSoftwareConfiguration* configuration, int degree, std::vector<double> breakpoints,
                         std::vector<double> coefficients)
      : configuration_(configuration),
        degree_(degree),
        breakpoints_(std::move(breakpoints)),
        coefficients_(std::move(coefficients)) {}

  const VekSoftwareConfiguration* GetConfiguration() const { return configuration_; }
  int GetDegree() const { return degree_; }
  const std::vector<double>& GetBreakpoints() const { return breakpoints_; }
  const std::vector<double>& GetCoefficients() const { return coefficients_; }
  int GetNbPieces() const { return breakpoints_.empty() ? 0 : static_cast<int>(breakpoints_.size()) - 1; }
  bool IsEmpty() const { return breakpoints_.empty(); }

 private:
  const VekSoftwareConfiguration* configuration_ = nullptr;
  int degree_ = 0;
  std::vector<double> breakpoints_;
  std::vector<double> coefficients_;
};

/// y on [x0, x1].
KORVEX_API VekPiecewisePolynomial MakeConstant(const VekSoftwareConfiguration* configuration, double x0, double x1,
                                               double y);
/// From (x0, y0) to (x1, y1); a constant when x1 = x0, empty when x1 < x0.
KORVEX_API VekPiecewisePolynomial MakeLinear(const VekSoftwareConfiguration* configuration, double x0, double x1,
                                             double y0, double y1);

KORVEX_API double EvaluatePiece(const VekPiecewisePolynomial& function, int piece, double x);
/// 0 outside the domain.
KORVEX_API double Evaluate(const VekPiecewisePolynomial& function, double x);

/// On the common domain; empty when the domains are disjoint or meet in one point.
KORVEX_API VekPiecewisePolynomial operator+(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b);
KORVEX_API VekPiecewisePolynomial operator-(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b);
KORVEX_API VekPiecewisePolynomial operator*(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b);
/// For degrees up to 1, else empty.
KORVEX_API VekPiecewisePolynomial Negate(const VekPiecewisePolynomial& a);
KORVEX_API VekPiecewisePolynomial Abs(const VekPiecewisePolynomial& a);
KORVEX_API VekPiecewisePolynomial Max(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b);
KORVEX_API VekPiecewisePolynomial Min(const VekPiecewisePolynomial& a, const VekPiecewisePolynomial& b);
/// The position and value of the largest (smallest) value, x0 first, ends of pieces and stationary points of
/// quadratics after it; a candidate wins only by more than the tolerance. (0, 0) for an empty function or a degree
/// above 2.
KORVEX_API std::pair<double, double> ArgMax(const VekPiecewisePolynomial& function, double x0, double tolerance);
KORVEX_API std::pair<double, double> ArgMin(const VekPiecewisePolynomial& function, double x0, double tolerance);
