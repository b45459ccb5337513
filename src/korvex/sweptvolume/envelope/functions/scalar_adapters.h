#pragma once

// Scalar views of point functions for the solvers and approximators: one coordinate of a curve or of a patch, and the
// distance of an envelope point from a sphere.

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/math/function.h>

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// One coordinate (0 x, 1 y, any other z) of a point function of one variable.
class VekVswpComponentFunctionX : public VekMathBasisFunctionX {
 public:
  VekVswpComponentFunctionX(const VekVswpPointFunctionX& function, int component);
  const char* IsA() const override { return function_.IsA(); }
  double Eval(double x) const override;
  double EvalFirstDeriv(double x) const override;
  double EvalSecondDeriv(double x) const override;
  double EvalThirdDeriv(double x) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpPointFunctionX& function_;
  int component_;
};

/// One coordinate of a point function of two variables, read at (sx x, sy y), reversed in x when asked.
class VekVswpComponentFunctionXY : public VekMathBasisFunctionXY {
 public:
  /// Throws VekInputError when `reversed` is set and the function has no x domain.
  VekVswpComponentFunctionXY(const VekVswpPointFunctionXY& function, int component, bool reversed);
  const char* IsA() const override { return function_.IsA(); }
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

  void SetScales(double sx, double sy) {
    sx_ = sx;
    sy_ = sy;
  }

 private:
  double Component(VekVswpQuantityXY quantity, double x, double y, int x_order, int y_order) const;

  const VekVswpPointFunctionXY& function_;
  int component_;
  bool reversed_;
  double sx_ = 1;
  double sy_ = 1;
};

/// t -> |S(v, t) - c| - r, S the characteristic point of branch 0 on the parallel v: negative while it is inside the
/// sphere of centre c and radius r.
class VekVswpSphereDistanceX : public VekVswpBasisFunctionX {
 public:
  VekVswpSphereDistanceX(const VekTolerance& tolerance, const VekMathInterval& domain,
                         const VekVswpEnvelopeFunction& function, const VekMathPoint& centre, double v, double r);
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  VekMathPoint centre_;
  double v_;
  double r_;
};

}  // namespace korvex::sweptvolume
