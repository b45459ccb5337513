#pragma once

// The objective and constraints of the search for a double point: a point (X, Y, Z) of space on the tool and grazed
// by it at two times t1 and t2, as far apart as can be. The variables are (t1, t2, X, Y, Z).

#include <vek/geometry/operators/implicit_form.h>
#include <vek/math/optimizer.h>

#include <memory>

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// exp(-(t2 - t1)^2): smallest when the two times are far apart.
class VekVswpExpOptFunction final : public VekMathOptFunction {
 public:
  VekVswpExpOptFunction() : VekMathOptFunction(5) {}
  double Eval(std::span<const double> x) const override;
  double EvalFirstDeriv(std::span<const double> x, int i) const override;
  double EvalSecondDeriv(std::span<const double> x, int i, int j) const override;
  bool HasFirstDerivatives() const override { return true; }
  bool HasSecondDerivatives() const override { return true; }
  std::unique_ptr<VekMathOptFunction> Duplicate() const override { return std::make_unique<VekVswpExpOptFunction>(); }
};

/// Constraint k: with t = t1 for k = 0, 1 and t2 for k = 2, 3 and p the point in the tool's frame at t, F(p) for even
/// k (the point is on the tool) and dF(p)/dt for odd k (the tool grazes the point).
class VekVswpGOptFunction final : public VekMathOptFunction {
 public:
  /// Throws VekInputError keyed "VswpNoImplicitForm" when the tool surface has no implicit equation.
  VekVswpGOptFunction(const VekVswpEnvelopeFunction& function, int k);
  double Eval(std::span<const double> x) const override;
  double EvalFirstDeriv(std::span<const double> x, int i) const override;
  bool HasFirstDerivatives() const override { return true; }
  std::unique_ptr<VekMathOptFunction> Duplicate() const override;

 private:
  struct Terms;
  Terms Evaluate(std::span<const double> x, bool derivatives) const;

  const VekVswpEnvelopeFunction& function_;
  std::shared_ptr<const VekImplicitForm> form_;
  int k_;
};

}  // namespace korvex::sweptvolume
