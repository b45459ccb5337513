#pragma once

// Evaluators on the envelope condition g(theta, v, t) = P cos theta + Q sin theta + R = 0 of a revolved tool face.

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/base/status.h>
#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/tolerance.h>

#include <memory>

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// The envelope of one branch as a point function of (x, y) = (t, v), or of (t, theta) on a toroidal face.
class VekVswpGenericEnvelopeXY final : public VekVswpPointFunctionXY {
 public:
  /// A derivative mode other than 0 takes the first derivatives by differences and is the torus evaluation's mode.
  VekVswpGenericEnvelopeXY(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance, int branch,
                           bool torus, int derivative_mode);

  const char* IsA() const override { return "VekVswpGenericEnvelopeXY"; }
  VekMathPoint Eval(double x, double y) const override;
  VekMathVector EvalFirstDerivX(double x, double y) const override;
  VekMathVector EvalFirstDerivY(double x, double y) const override;

  int GetBranch() const { return branch_; }
  void SetBranch(int branch) { branch_ = branch; }

  /// Which of the two tube angles that graze at (theta, t) lies in the face's range [a0, a1]: 0 or 1, or -1 when
  /// neither does.
  int ComputeChoiceOfSolution(double t, double theta, double a0, double a1) const;

 private:
  const VekVswpEnvelopeFunction& function_;
  int branch_;
  bool torus_;
  int derivative_mode_;
};

/// g as a function of theta (selector 0, the fixed value is v) or of v (selector 1, the fixed value is theta) at t.
class VekVswpImplicitFunction final : public VekMathBasisFunctionX {
 public:
  VekVswpImplicitFunction(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance, double t,
                          double fixed_value, int selector);

  const char* IsA() const override { return "VekVswpImplicitFunction"; }
  double Eval(double x) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

  /// Root 0 or 1 of g on the interval; with the variable v, root 0 is the one of positive cosine when the two first
  /// roots have cosines of both signs. Fails, leaving `root` as it is, without a root or for `which` >= 2.
  VekStatus ComputeRoot(const VekMathInterval& interval, int which, double& root) const;

 private:
  const VekVswpEnvelopeFunction& function_;
  double t_;
  double fixed_value_;
  int selector_;
};

/// The length of the tool's angular velocity at t: zero throughout for a pure translation.
class VekVswpIsPureTranslation final : public VekVswpBasisFunctionX {
 public:
  VekVswpIsPureTranslation(const VekVswpEnvelopeFunction& function, const VekMathInterval& domain,
                           const VekTolerance& tolerance);
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
};

/// X^2 + Y^2 of the tool-axis origin's velocity in the tool-axis frame: zero where the origin moves along the axis.
class VekVswpIsVerticalMotionX final : public VekVswpBasisFunctionX {
 public:
  VekVswpIsVerticalMotionX(const VekVswpEnvelopeFunction& function, const VekMathInterval& domain,
                           const VekTolerance& tolerance);
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;
  /// The origin moves along the axis somewhere on the domain.
  bool HasVerticalMotion() const;

 private:
  const VekVswpEnvelopeFunction& function_;
};

/// x -> F(x, c) (selector 0) or y -> F(c, y) (selector 1).
class VekVswpIsoParX final : public VekMathBasisFunctionX {
 public:
  VekVswpIsoParX(const VekMathBasisFunctionXY& function, int selector, double fixed_value);
  const char* IsA() const override { return "VekVswpIsoParX"; }
  double Eval(double x) const override;
  double EvalFirstDeriv(double x) const override;
  double EvalSecondDeriv(double x) const override;
  double EvalThirdDeriv(double x) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekMathBasisFunctionXY& function_;
  int selector_;
  double fixed_value_;
};

}  // namespace korvex::sweptvolume
