#pragma once

// Two functions of the parameters (x, y) of a plane whose common zero is the characteristic point of a tool face in
// that plane at one time: the point lies on the tool's implicit surface, and the surface's normal there is square to
// the velocity of the tool-fixed point.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/function.h>
#include <vek/math/plane.h>

#include "sweptvolume/charcurve/base/motion_cvec.h"

namespace korvex::sweptvolume {

class NoxVswpImplicit;

/// The implicit value F(q) at the tool coordinates q of the plane's point (x, y).
class VswpPlaneImplicitSfXY final : public VekMathFunctionXY {
 public:
  VswpPlaneImplicitSfXY(const VekMathPlane& plane, const NoxVswpImplicit& surface, const VekBodyMotionImpl& motion);

  static const char* IsA() { return "VswpPlaneImplicitSfXY"; }
  /// Evaluates the motion at (t, side), positions only. Must come before any evaluation.
  void SetTime(double t, VekMotionSide side);

  double Eval(double x, double y) const override;
  double EvalFirstDerivX(double x, double y) const override;
  double EvalFirstDerivY(double x, double y) const override;

 private:
  double Derivative(double x, double y, const VekMathVector& direction) const;

  NoxVswpMotionCvec state_;
  const VekMathPlane* plane_;
  const NoxVswpImplicit* surface_;
};

/// The grazing function N . V / |V| at the plane's point (x, y): N = R grad F(q) (not normalised) and V = R' q + O'.
/// Where the tool-fixed point does not move the function is not defined and answers NaN.
class VswpPlaneJacobianDeficiencyXY final : public VekMathFunctionXY {
 public:
  VswpPlaneJacobianDeficiencyXY(const VekMathPlane& plane, const NoxVswpImplicit& surface,
                                const VekBodyMotionImpl& motion);

  static const char* IsA() { return "VswpPlaneJacobianDeficiencyXY"; }
  /// Evaluates the motion at (t, side) with velocities; returns the motion level reached.
  int SetTime(double t, VekMotionSide side);

  double Eval(double x, double y) const override;
  double EvalFirstDerivX(double x, double y) const override;
  double EvalFirstDerivY(double x, double y) const override;

 private:
  double Derivative(double x, double y, const VekMathVector& direction) const;

  NoxVswpMotionCvec state_;
  const VekMathPlane* plane_;
  const NoxVswpImplicit* surface_;
};

}  // namespace korvex::sweptvolume
