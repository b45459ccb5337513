#pragma once

// The differential geometry of the tool surface at one characteristic point and one time: the unit normal in space, a
// tangent frame, the rate at which the normal turns at a fixed point of space, and their derivatives when the point is
// displaced along the first or second variation of its front or carried along its path in time. Every quantity is a
// Taylor number: the first request computes them all from the inputs set so far, later requests read them.

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/sede/envelope_formulas.h"

#include <vek/math/tolerance.h>

#include <optional>

namespace korvex::sweptvolume {

/// One evaluation on the caller's stack. Parts of the quantities (`NoxVswpTaylor::Part`): kValue the value, kS the
/// first variation (along X_s), kSS the second variation (along X_s twice and X_ss), kT the path derivative, kST and
/// kSST the path derivatives of the two variations. Setting an input after a request recomputes on the next one.
class NoxVswpOdeOnSurface {
 public:
  using Part = NoxVswpTaylor::Part;

  /// The motion state must be computed to level 1 (2 for path derivatives, 3 for the path rate of A_f).
  NoxVswpOdeOnSurface(const NoxVswpImplicit& surface, const NoxVswpMotionCvec& state, const VekTolerance& tolerance);

  /// q, in tool coordinates.
  void SetLocalPoint(const VekMathVector& q);
  /// w in space: the point moves with X_t = V + w, its local position at the rate R^T w.
  void SetPathVelocity(const VekMathVector& w);
  void SetFirstVariation(const VekMathVector& x_s);
  void SetSecondVariation(const VekMathVector& x_ss);
  void SetFirstVariationRate(const VekMathVector& x_st);
  void SetSecondVariationRate(const VekMathVector& x_sst);

  /// All quantities with the parts that the inputs set so far give; the others are zero.
  const NoxVswpSurfaceJets<NoxVswpTaylor>& Compute();

  VekMathVector GetLocalPoint() const { return q_; }
  /// n = R g / |R g| in space.
  VekMathVector GetUnitNormal(Part part = Part::kValue) { return Compute().n.Part(part); }
  /// N = R g.
  VekMathVector GetNormal(Part part = Part::kValue) { return Compute().N.Part(part); }
  double GetInverseNormalLength(Part part = Part::kValue) { return Compute().inverse_N[part]; }
  /// The rate of n at a fixed point of space.
  VekMathVector GetNormalRate(Part part = Part::kValue) { return Compute().dn.Part(part); }
  VekMathVector GetNormalRatePerpendicular(Part part = Part::kValue) { return Compute().N_dot_perp.Part(part); }
  /// q / |q|.
  VekMathVector GetUnitPoint(Part part = Part::kValue) { return Compute().q_hat.Part(part); }
  /// k = a x q_hat (not unit; a perpendicular of the axis a when q is on it) and m = nu x k, in tool coordinates.
  VekMathVector GetFrameK(Part part = Part::kValue) { return Compute().k.Part(part); }
  VekMathVector GetFrameM(Part part = Part::kValue) { return Compute().m.Part(part); }
  /// The derivatives of the local unit normal nu = g / |g| along k and along m.
  VekMathVector GetNormalAlongK(Part part = Part::kValue) { return Compute().nu_k.Part(part); }
  VekMathVector GetNormalAlongM(Part part = Part::kValue) { return Compute().nu_m.Part(part); }
  double GetInverseGradientLength(Part part = Part::kValue) { return Compute().inverse_g[part]; }
  /// q' = R^T w, the rate of the local position along the path.
  VekMathVector GetLocalPathVelocity() { return Compute().q.Part(Part::kT); }
  /// Whether the frame took a perpendicular of the axis for k (the point lies on the tool axis).
  bool IsFrameOnAxis() { return Compute().k_replaced; }

  VekMathVector GetNormalRateFirstVariation() { return GetNormalRate(Part::kS); }
  VekMathVector GetNormalRateSecondVariation() { return GetNormalRate(Part::kSS); }
  VekMathVector GetNormalRatePathDerivative() { return GetNormalRate(Part::kT); }
  /// The second path derivative of n, the point moving with X_t = V + w and X_tt = A_p + w_p, A_p the path
  /// acceleration of the tool-fixed point. Needs the path velocity and motion level 2.
  VekMathVector GetNormalPathSecondRate(const VekMathVector& w_rate);

 private:
  /// The point's derivatives along s and t in space, from the inputs.
  NoxVswpPointJet PointJet() const;

  const NoxVswpImplicit* surface_;
  const NoxVswpMotionCvec* state_;
  double epsilon_;
  VekMathVector q_;
  std::optional<VekMathVector> w_, x_s_, x_ss_, x_st_, x_sst_;
  std::optional<NoxVswpSurfaceJets<NoxVswpTaylor>> cache_;
};

}  // namespace korvex::sweptvolume
