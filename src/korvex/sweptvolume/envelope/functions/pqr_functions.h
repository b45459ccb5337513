#pragma once

// Scalar functions of the envelope condition on one parallel: the discriminant Delta = P^2 + Q^2 - R^2 over (t, v)
// (two contact angles where it is positive, none where negative), the system of its double zeros, and the
// one-variable restrictions used to classify motion intervals.

#include "sweptvolume/envelope/functions/approximation_curves.h"

#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/point2d.h>
#include <vek/math/solvers.h>
#include <vek/math/systems.h>

#include <optional>
#include <vector>

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// Delta(t, v) = P^2 + Q^2 - R^2 (or, without the sign, the degeneracy sum P^2 + Q^2 + R^2) with analytic first and
/// second partials; x is t and y is v. Third partials are differences of the second ones within the ranges.
class VekVswpDeltaFunctionXY : public VekMathBasisFunctionXY {
 public:
  VekVswpDeltaFunctionXY(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                         const VekMathInterval& x_range, const VekMathInterval& y_range, bool sign);

  const char* IsA() const override { return "VekVswpDeltaFunctionXY"; }
  double Eval(double x, double y) const override;
  double EvalFirstDerivX(double x, double y) const override;
  double EvalFirstDerivY(double x, double y) const override;
  double EvalSecondDerivX2(double x, double y) const override;
  double EvalSecondDerivXY(double x, double y) const override;
  double EvalSecondDerivY2(double x, double y) const override;
  double EvalThirdDerivX3(double x, double y) const override;
  double EvalThirdDerivX2Y(double x, double y) const override;
  double EvalThirdDerivXY2(double x, double y) const override;
  double EvalThirdDerivY3(double x, double y) const override;
  std::unique_ptr<VekMathBasisFunctionXY> Duplicate() const override;

  const VekVswpEnvelopeFunction& GetEnvelopeFunction() const { return function_; }

 private:
  struct Second {
    double value, t, v, tt, tv, vv;
  };
  Second Partials(double t, double v) const;
  template <class Quantity>
  double Difference(Quantity quantity, double x, double y, bool along_x) const;

  const VekVswpEnvelopeFunction& function_;
  double sigma_;
  VekMathInterval x_range_;
  VekMathInterval y_range_;
};

/// F(v, t) = f(t, v), G(v, t) = dF/dv: the instants and parallels where a pair of contact angles is born or dies.
/// Its unknowns are (v, t), the wrapped function's variables exchanged.
class VekVswpPQRSolver : public VekMathSystemXY {
 public:
  /// `search` serves the isoparametric minimisers and solvers.
  explicit VekVswpPQRSolver(const VekMathBasisFunctionXY& function, const VekMathSearch& search = {});

  const char* IsA() const { return "VekVswpPQRSolver"; }
  double EvalF(double v, double t) const override;
  double EvalG(double v, double t) const override;
  double EvalFx(double v, double t) const override;
  double EvalFy(double v, double t) const override;
  double EvalGx(double v, double t) const override;
  double EvalGy(double v, double t) const override;

  /// The minima of y -> f(x, y) at this x over `interval`.
  VekMathExtrema MinimizeOnIsoparX(const VekMathInterval& interval, double x) const;
  /// The minima of x -> f(x, y) at this y.
  VekMathExtrema MinimizeOnIsoparY(const VekMathInterval& interval, double y) const;
  /// The zeros of y -> f(x, y) at this x.
  VekMathRoots SolveOnIsoparX(const VekMathInterval& interval, double x) const;

 private:
  const VekMathBasisFunctionXY& function_;
  VekMathSearch search_;
};

/// Mode 1: v -> P^2 + Q^2 - R^2 at a fixed t; mode 2: theta -> A^2 + B^2 of the torus's grazing pair at t; any other
/// mode: v -> P^2 + Q^2 + R^2.
class VekVswpPQRFixedLambdaX : public VekMathBasisFunctionX {
 public:
  VekVswpPQRFixedLambdaX(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance, double t, int mode);

  const char* IsA() const override { return "VekVswpPQRFixedLambdaX"; }
  double Eval(double x) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  double t_;
  int mode_;
};

/// t -> Pd^2 + Qd^2 - Rd^2 / rho^2: positive while the rim of radius rho of a planar face grazes at two points.
class VekVswpPQRDiscX : public VekVswpBasisFunctionX {
 public:
  /// Throws VekInputError for a radius that is not positive.
  VekVswpPQRDiscX(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance, const VekMathInterval& domain,
                  double rho);

  const char* IsA() const override { return "VekVswpPQRDiscX"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  double rho_;
};

/// t -> the envelope function's degeneracy measure in that mode, with the given radius or the torus's major one.
class VekVswpDegeneracyFunctionX : public VekVswpBasisFunctionX {
 public:
  VekVswpDegeneracyFunctionX(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                             const VekMathInterval& domain, bool mode, std::optional<double> radius = std::nullopt);

  const char* IsA() const override { return "VekVswpDegeneracyFunctionX"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  bool mode_;
  std::optional<double> radius_;
};

}  // namespace korvex::sweptvolume
