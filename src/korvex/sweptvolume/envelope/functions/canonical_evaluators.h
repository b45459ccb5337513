#pragma once

// Envelopes that need no marching: the band swept by the arc of a parallel between its two grazing points, the chord
// of a planar disc between the two grazing points of its rim, and the great circle of a sphere about the velocity of
// its centre, which is a plain cylinder while the centre moves along a straight line. Also the twist test of an
// approximated patch. The first variable of every two-variable evaluator is t.

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"

#include <vek/math/axis.h>
#include <vek/math/interval.h>
#include <optional>

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;
struct VekVswpPlacedPoint;

/// (t, w) -> the point at fraction w of the arc of the parallel v_c between its two grazing angles at t, moved to t.
/// Order 0 runs from branch 0's angle up to branch 1's, order 1 down from branch 0's.
class VekVswpCircularArcEnvelopeXY final : public VekVswpPointFunctionXY {
 public:
  VekVswpCircularArcEnvelopeXY(const VekVswpEnvelopeFunction& function, double v_c, const VekTolerance& tolerance,
                               int order);
  const char* IsA() const override { return "VekVswpCircularArcEnvelopeXY"; }
  VekMathPoint Eval(double t, double w) const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  double v_c_;
  int order_;
};

/// (t, w) -> w A + (1 - w) B moved to t, A and B the rim points of radius rho where the disc grazes at t.
class VekVswpDiscEnvelopeXY final : public VekVswpPointFunctionXY {
 public:
  VekVswpDiscEnvelopeXY(const VekVswpEnvelopeFunction& function, double rho, const VekTolerance& tolerance);
  const char* IsA() const override { return "VekVswpDiscEnvelopeXY"; }
  VekMathPoint Eval(double t, double w) const override;
  VekMathVector EvalFirstDerivY(double t, double w) const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  double rho_;
};

/// (t, v) -> the point of the sphere's grazing great circle at t, v running over the face's profile range from the
/// characteristic point of branch 0 to that of branch 1 of the parallel v_c.
class VekVswpSphereEnvelopeXY final : public VekVswpPointFunctionXY {
 public:
  /// Throws VekInputError when the function's face is not a sphere.
  VekVswpSphereEnvelopeXY(const VekVswpEnvelopeFunction& function, const VekMathInterval& v_domain,
                          const VekMathInterval& t_domain, const VekTolerance& tolerance);
  const char* IsA() const override { return "VekVswpSphereEnvelopeXY"; }
  VekMathPoint Eval(double t, double v) const override;
  VekMathVector EvalFirstDerivY(double t, double v) const override;
  VekMathVector EvalSecondDerivY2(double t, double v) const override;

  /// The signed angle of the great-circle arc at t.
  double GetAngle(double t) const;
  double GetCharacteristicParameter() const { return v_c_; }

 private:
  struct Circle {
    VekMathPoint centre;
    VekMathVector a;
    VekMathVector n_cross_a;  // N x a / |N|
    double angle;
  };
  Circle CircleAt(double t) const;
  /// The equator's point at angle 0 from the centre when the centre moves along the tool axis at t; none otherwise.
  std::optional<VekMathVector> EquatorStart(double t, const VekVswpPlacedPoint& centre) const;

  const VekVswpEnvelopeFunction& function_;
  VekMathPoint centre_;
  double v_c_;
  double pole_tolerance_;
};

/// The parameters of a cylinder: its axis (origin, x, D x x, D), radius, start angle, height, start height, span.
struct VekVswpCylinderParams {
  VekMathAxis axis;
  double radius = 0;
  double start_angle = 0;
  double height = 0;
  double start_height = 0;
  double angle_span = 0;
};

/// t -> the angle between the chord of the sphere centre's path and the direction to its position at t: zero over
/// the whole interval exactly when the centre moves along a straight segment.
class VekVswpCheckCanonicCylinder : public VekVswpBasisFunctionX {
 public:
  /// Throws VekInputError when the function's face is not a sphere or its centre does not move.
  VekVswpCheckCanonicCylinder(const VekVswpEnvelopeFunction& function, const VekMathInterval& domain,
                              const VekTolerance& tolerance);
  const char* IsA() const override { return "VekVswpCheckCanonicCylinder"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

  VekVswpCylinderParams GetCylinderParams(const VekMathInterval& v_domain) const;

 private:
  const VekVswpEnvelopeFunction& function_;
  VekMathPoint centre_;
  VekMathPoint start_;
  VekMathPoint end_;
  VekMathVector direction_;
};

/// s -> |a x b|^2 / (|a|^2 |b|^2) - 1e4 k along one variable of a patch, a and b its two tangents, k = r^2 / e' with
/// r the resolution and e' = 1: negative where the tangents are almost parallel.
class VekVswpTwistFunctionX : public VekVswpBasisFunctionX {
 public:
  /// `direction` clear: the patch is read at (s, c); set: at (c, s).
  VekVswpTwistFunctionX(const VekVswpPointFunctionXY& evaluator, const VekSoftwareConfiguration* configuration,
                        bool direction, double c, const VekMathInterval& domain, const VekTolerance& tolerance);
  const char* IsA() const override { return "VekVswpTwistFunctionX"; }
  double Eval(double s) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpPointFunctionXY& evaluator_;
  bool direction_;
  double c_;
  double k_;
};

}  // namespace korvex::sweptvolume
