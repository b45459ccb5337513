/*
 * Evaluates the tool surface's normal, frame and their derivatives at one point by Taylor
 * arithmetic. The setters store inputs and drop the cached result; Compute turns the inputs into a
 * point jet, carries it into tool coordinates with the motion and evaluates the surface once for
 * all getters. GetNormalPathSecondRate runs an evaluation of its own and leaves the cache alone.
 */
#include "sweptvolume/charcurve/sede/ode_on_surface.h"

#include "sweptvolume/charcurve/sede/tolerance_roles.h"

namespace korvex::sweptvolume {

// Surface and state are kept by pointer and must outlive this object. Only the setters clear the
// cache, so a change of the state itself after a request goes unnoticed.
NoxVswpOdeOnSurface::NoxVswpOdeOnSurface(const NoxVswpImplicit& surface, const NoxVswpMotionCvec& state,
                                         const VekTolerance& tolerance)
    : surface_(&surface), state_(&state), epsilon_(VswpAbsoluteEpsilon(tolerance)) {}

void NoxVswpOdeOnSurface::SetLocalPoint(const VekMathVector& q) {
  q_ = q;
  cache_.reset();
}
void NoxVswpOdeOnSurface::SetPathVelocity(const VekMathVector& w) {
  w_ = w;
  cache_.reset();
}
void NoxVswpOdeOnSurface::SetFirstVariation(const VekMathVector& x_s) {
  x_s_ = x_s;
  cache_.reset();
}
void NoxVswpOdeOnSurface::SetSecondVariation(const VekMathVector& x_ss) {
  x_ss_ = x_ss;
  cache_.reset();
}
void NoxVswpOdeOnSurface::SetFirstVariationRate(const VekMathVector& x_st) {
  x_st_ = x_st;
  cache_.reset();
}
void NoxVswpOdeOnSurface::SetSecondVariationRate(const VekMathVector& x_sst) {
  x_sst_ = x_sst;
  cache_.reset();
}

NoxVswpPointJet NoxVswpOdeOnSurface::PointJet() const {
  NoxVswpPointJet jet;
  jet(0, 0) = state_->ToSpace(q_).AsVector();
  if (x_s_) jet(1, 0) = *x_s_;
  if (x_ss_) jet(2, 0) = *x_ss_;
  // Without a path velocity the rates of the variations are left out, even if they were set.
  if (w_) {
    // The point moves with the tool-fixed point under it plus w.
    const VekMathVector v = state_->GetOriginDerivative(1) + state_->GetRotationDerivative(1) * q_;
    jet(0, 1) = v + *w_;
    if (x_st_) jet(1, 1) = *x_st_;
    if (x_sst_) jet(2, 1) = *x_sst_;
  }
  return jet;
}

const NoxVswpSurfaceJets<NoxVswpTaylor>& NoxVswpOdeOnSurface::Compute() {
  if (!cache_) {
    // A zero time unit keeps the path parts at zero until a path velocity is set.
    const NoxVswpSeedUnits units{kVswpSeedFront.s, w_ ? kVswpSeedFront.t : 0};
    const NoxVswpMotionJets<NoxVswpTaylor> motion = VswpSeedMotion<NoxVswpTaylor>(units, *state_);
    const NoxVswpJetVector<NoxVswpTaylor> x = VswpSeedPoint<NoxVswpTaylor>(units, PointJet());
    cache_ = VswpSurfaceAt(motion, motion.inverse * (x - motion.origin), *surface_, epsilon_);
  }
  return *cache_;
}

VekMathVector NoxVswpOdeOnSurface::GetNormalPathSecondRate(const VekMathVector& w_rate) {
  NoxVswpPointJet jet = PointJet();
  const VekMathVector w = w_.value_or(VekMathVector());
  // X_tt = A_p + w_p, A_p = O'' + R'' q + R' R^T w.
  const VekMathVector a_p = state_->GetOriginDerivative(2) + state_->GetRotationDerivative(2) * q_ +
                            state_->GetRotationDerivative(1) * (state_->GetInverseRotation() * w);
  jet(0, 2) = a_p + w_rate;
  // The result is read from the kSS part, which here holds the second derivative in time, so
  // variations along the front must not leak into it.
  jet(1, 0) = jet(2, 0) = jet(1, 1) = jet(2, 1) = VekMathVector();
  const NoxVswpMotionJets<NoxVswpTaylor> motion = VswpSeedMotion<NoxVswpTaylor>(kVswpSeedPath2, *state_);
  const NoxVswpJetVector<NoxVswpTaylor> x = VswpSeedPoint<NoxVswpTaylor>(kVswpSeedPath2, jet);
  const NoxVswpSurfaceJets<NoxVswpTaylor> s =
      VswpSurfaceAt(motion, motion.inverse * (x - motion.origin), *surface_, epsilon_);
  return s.n.Part(NoxVswpTaylor::kSS);
}

}  // namespace korvex::sweptvolume
