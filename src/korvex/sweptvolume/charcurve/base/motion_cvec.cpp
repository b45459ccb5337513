/*
 * Loads a rigid motion's origin, rotation and time derivatives at one time, derives the inverse
 * rotation's derivatives, and combines them into velocities, accelerations and rates of a point
 * carried along. The state needs a time and then a computation, from the motion or from stage
 * samples, before a tool point can read it; two levels record how many derivatives are current.
 * The point refers to that state and stores local images as its vectors are set, so its sums mix
 * those images with matrices read at call time.
 */
#include "sweptvolume/charcurve/base/motion_cvec.h"

#include <vek/base/error.h>

#include <algorithm>
#include <cassert>

namespace korvex::sweptvolume {

void NoxVswpMotionCvec::SetTime(double time, VekMotionSide side) {
  time_ = time;
  side_ = side;
  time_not_set_ = false;
  motion_level_ = -1;
  inverse_level_ = -1;
}

// Takes the transpose as the inverse, so the rotation must be orthonormal. The derivatives come
// from differentiating R^T R = I, and the second reuses the first. For a turn about z at rate 2
// with R = I, R' = [[0,-2],[2,0]] in the xy block gives (R^T)' = [[0,2],[-2,0]].
void NoxVswpMotionCvec::StoreInverse(int inverse_level) {
  inverse_ = rotation_.Transposed();
  if (inverse_level >= 1) inverse_derivatives_[0] = (inverse_ * rotation_derivatives_[0] * inverse_) * -1.0;
  if (inverse_level >= 2) {
    const VekMath3x3Matrix& d1 = inverse_derivatives_[0];
    const VekMath3x3Matrix& r1 = rotation_derivatives_[0];
    const VekMath3x3Matrix& r2 = rotation_derivatives_[1];
    inverse_derivatives_[1] = (d1 * r1 * inverse_ + inverse_ * r2 * inverse_ + inverse_ * r1 * d1) * -1.0;
  }
}

int NoxVswpMotionCvec::Compute(int motion_level, int inverse_level) {
  if (time_not_set_) return -1;
  const int n = std::min(motion_level, 3);
  // The inverse derivatives are built from the rotation derivatives of the same order, so m above
  // n would read matrices this call did not load.
  const int m = std::min(inverse_level, 2);
  assert(m <= n);
  const VekBodyMotionState state = motion_->Evaluate(time_, std::max(n, 0), side_);
  origin_ = VekMathPoint(state.placement.GetVector());
  rotation_ = state.placement.GetMatrix();
  for (int k = 0; k < n; ++k) {
    origin_derivatives_[k] = state.derivatives[k].GetVector();
    rotation_derivatives_[k] = state.derivatives[k].GetMatrix();
  }
  // At level 0 the angular velocity keeps what it held.
  if (n >= 1) omega_ = state.angular_velocity;
  StoreInverse(m);
  motion_level_ = n;
  inverse_level_ = m;
  return n;
}

int NoxVswpMotionCvec::ComputeAtStage(const VswpQuadraturePoints* points, int stage, int motion_level,
                                      int inverse_level) {
  // The time is required even when samples are used, because the fallback evaluates the motion
  // there. It is not compared with the stage, so the caller must set the time belonging to that
  // stage.
  if (time_not_set_) return -1;
  if (!points) {
    VekNoxnull();
    return -1;
  }
  const int n = std::min(motion_level, 3);
  const int m = std::min(inverse_level, 2);
  assert(m <= n);
  // Samples are all or nothing: with n = 3 and a set holding 2 derivatives, everything is
  // evaluated afresh from the motion.
  if (!points->valid || points->derivative_count < n) {
    const int reached = Compute(n, m);
    // Unlike Compute, the fallback always refreshes the angular velocity.
    if (n < 1) omega_ = motion_->EvaluateAngularVelocity(time_, side_);
    return reached;
  }
  const VekMathPoint* origin = points->Origin(stage);
  const VswpRotationXform* orientation = points->Orientation(stage);
  const VekMathVector* omega = points->AngularVelocity(stage);
  if (!origin || !orientation || !omega || !orientation->Mat(0)) {
    VekNoxnull();
    return -1;
  }
  origin_ = *origin;
  for (int k = 0; k < n; ++k) {
    const VekMathVector* d = points->DOrigin(stage, k);
    if (!d) {
      VekNoxnull();
      return -1;
    }
    origin_derivatives_[k] = *d;
  }
  rotation_ = *orientation->Mat(0);
  // Mat(0) is the rotation itself and Mat(k) its k-th derivative, whereas DOrigin counts from 0
  // for the first derivative; hence the two different loop ranges.
  for (int k = 1; k <= n; ++k) {
    const VekMath3x3Matrix* d = orientation->Mat(k);
    if (!d) {
      VekNoxnull();
      return -1;
    }
    rotation_derivatives_[k - 1] = *d;
  }
  omega_ = *omega;
  StoreInverse(m);
  // Written last, so after SetTime a return on a missing sample leaves both levels at -1.
  motion_level_ = n;
  inverse_level_ = m;
  return n;
}

const VekMathVector& NoxVswpMotionCvec::GetOriginDerivative(int k) const {
  assert(k >= 1 && k <= motion_level_);
  return origin_derivatives_.at(k - 1);
}

const VekMath3x3Matrix& NoxVswpMotionCvec::GetRotationDerivative(int k) const {
  assert(k >= 1 && k <= motion_level_);
  return rotation_derivatives_.at(k - 1);
}

const VekMath3x3Matrix& NoxVswpMotionCvec::GetInverseRotationDerivative(int k) const {
  assert(k >= 1 && k <= inverse_level_);
  return inverse_derivatives_.at(k - 1);
}

// ---------------------------------------------------------------------------------------------------------------------

void NoxVswpToolPoint::Set(Variation& variation, const VekMathVector& g) const {
  assert(state_->GetMotionLevel() >= 1 && state_->GetInverseLevel() >= 1);
  variation.set = true;
  variation.g = g;
  variation.l = state_->GetInverseRotation() * g;
  variation.m = state_->GetInverseRotationDerivative(1) * g;
}

// Reads the stored g for the (R^T)' g term, which is why the vector must be set before its rate.
void NoxVswpToolPoint::SetRate(Variation& variation, const VekMathVector& g_rate) const {
  assert(variation.set && state_->GetInverseLevel() >= 1);
  variation.rate_set = true;
  variation.g_rate = g_rate;
  variation.l_rate = state_->GetInverseRotationDerivative(1) * variation.g + state_->GetInverseRotation() * g_rate;
}

void NoxVswpToolPoint::SetFirstVariation(const VekMathVector& g1) { Set(first_, g1); }

void NoxVswpToolPoint::SetSecondVariation(const VekMathVector& g2) { Set(second_, g2); }

void NoxVswpToolPoint::SetFirstVariationRate(const VekMathVector& g1_rate) { SetRate(first_, g1_rate); }

void NoxVswpToolPoint::SetSecondVariationRate(const VekMathVector& g2_rate) {
  assert(first_.set);
  SetRate(second_, g2_rate);
}

VekMathVector NoxVswpToolPoint::GetTransportVelocity() const {
  assert(position_set_ && state_->GetMotionLevel() >= 1);
  return state_->GetOriginDerivative(1) + state_->GetRotationDerivative(1) * q_;
}

VekMathVector NoxVswpToolPoint::GetFixedPointAcceleration() const {
  assert(position_set_ && state_->GetMotionLevel() >= 2);
  const NoxVswpMotionCvec& s = *state_;
  return s.GetOriginDerivative(2) + s.GetRotationDerivative(2) * q_ -
         s.GetRotationDerivative(1) * (s.GetInverseRotation() * GetTransportVelocity());
}

VekMathVector NoxVswpToolPoint::GetPathAcceleration() const {
  assert(position_set_ && velocity_set_ && state_->GetMotionLevel() >= 2);
  const NoxVswpMotionCvec& s = *state_;
  return s.GetOriginDerivative(2) + s.GetRotationDerivative(2) * q_ +
         s.GetRotationDerivative(1) * (s.GetInverseRotation() * w_);
}

// Differentiates O'' + R'' q - R' R^T V term by term, with q' = R^T w and the path acceleration as
// the rate of V.
VekMathVector NoxVswpToolPoint::GetFixedPointAccelerationRate() const {
  assert(position_set_ && velocity_set_ && state_->GetMotionLevel() >= 3 && state_->GetInverseLevel() >= 1);
  const NoxVswpMotionCvec& s = *state_;
  const VekMath3x3Matrix& rt = s.GetInverseRotation();
  const VekMathVector v = GetTransportVelocity();
  const VekMathVector a = GetPathAcceleration();
  return s.GetOriginDerivative(3) + s.GetRotationDerivative(3) * q_ + s.GetRotationDerivative(2) * (rt * w_) -
         s.GetRotationDerivative(2) * (rt * v) -
         s.GetRotationDerivative(1) * (rt * a + s.GetInverseRotationDerivative(1) * v);
}

// The factor 2 joins two equal terms: R'' q' from differentiating R'' q, and R'' R^T w from
// differentiating R' R^T w.
VekMathVector NoxVswpToolPoint::GetPathJerk(const VekMathVector& w_rate) const {
  assert(position_set_ && velocity_set_ && state_->GetMotionLevel() >= 3 && state_->GetInverseLevel() >= 1);
  const NoxVswpMotionCvec& s = *state_;
  const VekMath3x3Matrix& rt = s.GetInverseRotation();
  return s.GetOriginDerivative(3) + s.GetRotationDerivative(3) * q_ + 2.0 * (s.GetRotationDerivative(2) * (rt * w_)) +
         s.GetRotationDerivative(1) * (rt * w_rate + s.GetInverseRotationDerivative(1) * w_);
}

// Shifting the point by g1 changes V by R' R^T g1; this is the time derivative of that change with
// g1 held fixed in space, so m1 stands where PathRate uses l1'.
VekMathVector NoxVswpToolPoint::GetFirstVariationTransportRate() const {
  assert(first_.set && state_->GetMotionLevel() >= 2);
  return state_->GetRotationDerivative(2) * first_.l + state_->GetRotationDerivative(1) * first_.m;
}

VekMathVector NoxVswpToolPoint::PathRate(const Variation& variation) const {
  assert(variation.set && variation.rate_set && state_->GetMotionLevel() >= 2);
  return state_->GetRotationDerivative(2) * variation.l + state_->GetRotationDerivative(1) * variation.l_rate;
}

// Differentiates R'' l + R' m, the rate with g held fixed, and not the expression in PathRate. The
// product rule gives R'' both l' and m, and m' = (R^T)' g' + (R^T)'' g needs the second inverse
// derivative.
VekMathVector NoxVswpToolPoint::PathRate2(const Variation& variation) const {
  assert(variation.set && variation.rate_set && state_->GetMotionLevel() >= 3 && state_->GetInverseLevel() >= 2);
  const NoxVswpMotionCvec& s = *state_;
  return s.GetRotationDerivative(3) * variation.l + s.GetRotationDerivative(2) * (variation.l_rate + variation.m) +
         s.GetRotationDerivative(1) *
             (s.GetInverseRotationDerivative(1) * variation.g_rate + s.GetInverseRotationDerivative(2) * variation.g);
}

VekMathVector NoxVswpToolPoint::GetFirstVariationPathRate() const { return PathRate(first_); }

VekMathVector NoxVswpToolPoint::GetSecondVariationPathRate() const { return PathRate(second_); }

VekMathVector NoxVswpToolPoint::GetFirstVariationPathRate2() const { return PathRate2(first_); }

VekMathVector NoxVswpToolPoint::GetSecondVariationPathRate2() const { return PathRate2(second_); }

}  // namespace korvex::sweptvolume
