#pragma once

#include <vek/geometry/curves/curve.h>
#include <vek/math/function.h>
#include <vek/modeling/geodesic/shortest_path.h>

/// f(t) = G(t) . K'(t), where G is the unit tangent with which the shortest path from a point arrives at K(t). Its
/// zeros are the geodesic projections of the point on the curve K. A path that cannot be computed throws.
class VekEquationGeodesicProjection final : public VekMathFunctionX {
 public:
  VekEquationGeodesicProjection(const VekCurve& curve, VekShortestPaths& paths, const VekMathPoint& point);

  double Eval(double t) const override;
  double EvalFirstDeriv(double t) const override;
  double EvalSecondDeriv(double t) const override;

  /// G, which is null where the curve passes through the point, and its derivatives by finite differences.
  VekMathVector EvalTangentGeodesic(double t) const;
  VekMathVector EvalFirstDerivTangentGeodesic(double t) const;
  VekMathVector EvalSecondDerivTangentGeodesic(double t) const;

 private:
  VekRef<const VekCurve> curve_;
  VekShortestPaths* paths_;
  VekMathPoint point_;
  double resolution_;
  double step_;
};
