#pragma once

// The functions and evaluators that describe a bifurcation of a toroidal face's envelope: the instants where a whole
// meridian grazes, the angle of that meridian over time, and the sheets swept by meridians and parallels.

#include <vek/math/interval.h>
#include <vek/math/point.h>

#include <memory>
#include <vector>

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/point_function.h"

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

/// t -> the smallest (s - c)^2 over the active branches b and both solutions k, s the sine of the angle between the
/// two tangents of the toroidal envelope at (theta_b(t_b), t), c = 1 - 5 sqrt(e): zero where the sheet folds.
class VekVswpBifurcationZone : public VekVswpBasisFunctionX {
 public:
  /// Bit 1 of the mask selects branch 0, bit 2 branch 1.
  VekVswpBifurcationZone(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                         const VekMathInterval& domain, unsigned mask, double bifurcation_time);
  const char* IsA() const override { return "VekVswpBifurcationZone"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  unsigned mask_;
  double bifurcation_time_;
  double threshold_;
};

/// t -> the torus axis angle of a branch, moved by a whole turn to the copy nearest a window.
class VekVswpUBifurcationParamTorusX : public VekVswpBasisFunctionX {
 public:
  VekVswpUBifurcationParamTorusX(const VekVswpEnvelopeFunction& function, const VekMathInterval& domain,
                                 const VekTolerance& tolerance, int branch, const VekMathInterval& window);
  const char* IsA() const override { return "VekVswpUBifurcationParamTorusX"; }
  double Eval(double t) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  const VekVswpEnvelopeFunction& function_;
  int branch_;
  VekMathInterval window_;
};

/// t -> the point of a two-variable evaluator at (t, theta(t)).
class VekVswpUBifurcationTorusX : public VekVswpPointFunctionX {
 public:
  VekVswpUBifurcationTorusX(const VekMathFunctionX& angle, const VekVswpPointFunctionXY& evaluator,
                            const VekTolerance& tolerance, const VekSoftwareConfiguration* configuration);
  ~VekVswpUBifurcationTorusX() = default;
  const char* IsA() const override { return "VekVswpUBifurcationTorusX"; }
  VekMathPoint Eval(double t) const override { return evaluator_.GetPoint(t, angle_.Eval(t)); }

 private:
  const VekMathFunctionX& angle_;
  const VekVswpPointFunctionXY& evaluator_;
};

/// (t, theta) -> the toroidal envelope near the bifurcation: with two or more reference angles the envelope point of
/// the branch in the singular mode, otherwise the toroidal point near the closest reference angle.
class VekVswpBifurcationTorusXY : public VekVswpPointFunctionXY {
 public:
  VekVswpBifurcationTorusXY(const VekTolerance& tolerance, int branch, const VekVswpEnvelopeFunction& function,
                            std::vector<double> references);
  ~VekVswpBifurcationTorusXY() = default;
  const char* IsA() const override { return "VekVswpBifurcationTorusXY"; }
  VekMathPoint Eval(double t, double theta) const override;

  /// The reference angle nearest x, both reduced into [-pi, pi] (the first on a tie; 0 without references).
  double ClosestAngle(double x) const;
  /// x moved by whole multiples of 4 pi into [a - pi/2, a - pi/2 + 4 pi], a its closest reference angle.
  double ShiftedAngle(double x) const;
  double GetTubeAngle(double t, double theta) const;
  int GetBranch() const { return branch_; }
  void SetBranch(int branch) { branch_ = branch; }

 private:
  std::vector<double> references_;
  int branch_;
  const VekVswpEnvelopeFunction& function_;
};

/// The sheet swept by a whole meridian (angle mode: (t, v) at a fixed angle, or the angle of a function of time) or
/// by a whole parallel ((t, theta) at a fixed profile parameter).
class VekVswpDeltaZero : public VekVswpPointFunctionXY {
 public:
  VekVswpDeltaZero(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance, double fixed_value,
                   bool angle_mode);
  ~VekVswpDeltaZero() = default;
  const char* IsA() const override { return "VekVswpDeltaZero"; }
  VekMathPoint Eval(double x, double y) const override;
  VekMathVector EvalFirstDerivX(double x, double y) const override;
  VekMathVector EvalFirstDerivY(double x, double y) const override;
  VekMathVector EvalSecondDerivX2(double x, double y) const override;
  VekMathVector EvalSecondDerivY2(double x, double y) const override;
  VekMathVector EvalSecondDerivXY(double x, double y) const override;

  /// The angle then follows g(t); the function stays the caller's.
  void SetAngleFunction(const VekMathFunctionX* angle) { angle_ = angle; }

 private:
  /// (theta, v) at (x, y) and the derivatives of theta by x.
  struct Place {
    double theta, v, g1, g2;
  };
  Place PlaceAt(double x, double y) const;
  VekMathVector S(const Place& place, double t, int i, int j) const;

  const VekVswpEnvelopeFunction& function_;
  double fixed_value_;
  bool angle_mode_;
  const VekMathFunctionX* angle_ = nullptr;
};

/// The distance from a point to an evaluator's point at (s, c) (variable first) or (c, s).
class VswpDistanceToPoint : public VekVswpBasisFunctionX {
 public:
  VswpDistanceToPoint(const VekTolerance& tolerance, const VekMathInterval& domain,
                      const VekSoftwareConfiguration* configuration, const VekMathPoint& target,
                      const VekVswpPointFunctionXY& evaluator, double fixed_value, bool variable_first);
  const char* IsA() const override { return "VswpDistanceToPoint"; }
  double Eval(double s) const override;
  std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override;

 private:
  VekMathPoint target_;
  const VekVswpPointFunctionXY& evaluator_;
  double fixed_value_;
  bool variable_first_;
};

}  // namespace korvex::sweptvolume
