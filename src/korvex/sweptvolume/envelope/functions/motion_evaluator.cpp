/*
 * Evaluates the tool's motion at a time t and turns its velocities from the fixed frame into the
 * tool's own by multiplying with the transposed rotation. Each request to the motion at t passes
 * the side given by SideAt(t), so placement, velocities and higher derivatives agree where the
 * motion has a break. EvaluateMotion feeds the placement and the velocity derivatives, and its
 * const calls write the one shared cache entry.
 */
#include "sweptvolume/envelope/functions/motion_evaluator.h"

#include <korvex/sweptvolume/motion_pieces.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>

#include <algorithm>

namespace korvex::sweptvolume {

namespace {

/// The vector of a skew matrix A, (A32, -A31, A21).
VekMathVector Axial(const VekMath3x3Matrix& a) { return {a(2, 1), -a(2, 0), a(1, 0)}; }

}  // namespace

// On the interval [0, 10] the split is 5; when the interval is shorter than twice the epsilon,
// high - epsilon lies before the middle and becomes the split.
VekVswpMotionEvaluator::VekVswpMotionEvaluator(const VekBodyMotion& motion, const VekMathInterval& interval)
    : interval_(interval), motion_(motion), split_(std::min(interval.Middle(), interval.high - VekMathLooseEpsilon)) {
  if (motion.IsNull()) {
    VekNoxnull();
    VekThrow<VekInputError>("VswpNoMotion", "the motion evaluator was given no motion");
  }
}

VekVswpMotionState VekVswpMotionEvaluator::EvaluateMotion(double t) const {
  if (cached_ && cached_time_ == t) return state_;
  const VekBodyMotionImpl& motion = motion_.Get();
  const VekBodyMotionState state = motion.Evaluate(t, 1, SideAt(t));
  const VekMath3x3Matrix& rotation = state.placement.GetMatrix();
  const VekMath3x3Matrix transposed = rotation.Transposed();
  state_.omega = transposed * state.angular_velocity;
  state_.velocity = transposed * state.linear_velocity;
  state_.orientation = rotation;
  state_.position = VekMathPoint(state.placement.GetVector());
  // The key is set after Evaluate has returned, so an exception there leaves the previous entry
  // valid.
  cached_ = true;
  cached_time_ = t;
  return state_;
}

VekMathTransformation VekVswpMotionEvaluator::EvaluatePlacement(double t) const {
  const VekVswpMotionState& state = EvaluateMotion(t);
  return {state.orientation, state.position.AsVector()};
}

std::array<VekMathTransformation, 3> VekVswpMotionEvaluator::EvaluateTransformationDerivatives(double t) const {
  return motion_.Get().Evaluate(t, 3, SideAt(t)).derivatives;
}

VekVswpVelocityDerivatives VekVswpMotionEvaluator::EvaluateVelocityDerivatives(double t, bool second) const {
  const VekMath3x3Matrix rotation = EvaluateMotion(t).orientation;
  const VekMath3x3Matrix rt = rotation.Transposed();
  const auto [first, second_order, third] = EvaluateTransformationDerivatives(t);
  const VekMath3x3Matrix& m1 = first.GetMatrix();
  const VekMath3x3Matrix& m2 = second_order.GetMatrix();
  const VekMath3x3Matrix& m3 = third.GetMatrix();
  const VekMathVector& t1 = first.GetVector();
  const VekMathVector& t2 = second_order.GetVector();
  const VekMathVector& t3 = third.GetVector();
  const VekMath3x3Matrix m1t = m1.Transposed();
  VekVswpVelocityDerivatives result;
  // omega is the vector of R^T R'; its derivatives follow by the product rule.
  result.d_omega = Axial(m1t * m1 + rt * m2);
  // The velocity is R^T p', so its derivative is R'^T p' + R^T p''.
  result.d_velocity = m1t * t1 + rt * t2;
  if (second) {
    // Differentiating R'^T R' + R^T R'' gives R''^T R' + 2 R'^T R'' + R^T R''', the middle term
    // arising once from each product.
    result.dd_omega = Axial(m2.Transposed() * m1 + m1t * m2 * 2 + rt * m3);
    result.dd_velocity = 2 * (m1t * t2) + m2.Transposed() * t1 + rt * t3;
  }
  return result;
}

VekBody* VekVswpMotionEvaluator::MoveObject(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& object,
                                            double t) const {
  return VolumetricSweepCreateMotionSnapshot(factory, top_data, motion_.Get(), t, object, SideAt(t));
}

}  // namespace korvex::sweptvolume
