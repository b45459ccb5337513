#pragma once

// The rigid motion of the tool as the envelope functions read it over one time interval: velocities in the tool's own
// frame, the placement and the derivatives of its transformation, with a one-entry cache keyed by the exact time.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/interval.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include <array>

class VekBody;
class VekGeoFactory;
class VekTopData;

namespace korvex::sweptvolume {

/// The motion at one time. `omega` and `velocity` (of the tool's origin) are in the tool's own frame.
struct VekVswpMotionState {
  VekMathVector omega;
  VekMathVector velocity;
  VekMath3x3Matrix orientation;
  VekMathPoint position;
};

/// Time derivatives of the velocities in the tool's own frame; the second ones only when asked for.
struct VekVswpVelocityDerivatives {
  VekMathVector d_omega;
  VekMathVector d_velocity;
  VekMathVector dd_omega;
  VekMathVector dd_velocity;
};

class VekVswpMotionEvaluator {
 public:
  /// Evaluations at and after t_s = min(middle, t1 - epsilon) take the limit from the left (from inside the interval
  /// at its end), those before it from the right. Throws VekInputError for a null motion.
  VekVswpMotionEvaluator(const VekBodyMotion& motion, const VekMathInterval& interval);
  virtual ~VekVswpMotionEvaluator() = default;

  /// A copy: a later evaluation at another time does not change it.
  virtual VekVswpMotionState EvaluateMotion(double t) const;
  /// The first, second and third derivatives of the placement x -> position + orientation x.
  virtual std::array<VekMathTransformation, 3> EvaluateTransformationDerivatives(double t) const;
  virtual VekVswpVelocityDerivatives EvaluateVelocityDerivatives(double t, bool second = true) const;

  /// A moved copy of `object` placed as the motion has it at t, in `factory`; the journal of the top data, when it has
  /// one, gets the copy's report.
  VekBody* MoveObject(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& object, double t) const;

  VekMotionSide SideAt(double t) const { return t >= split_ ? VekMotionSide::kLeft : VekMotionSide::kRight; }
  const VekMathInterval& GetInterval() const { return interval_; }
  const VekBodyMotion& GetMotion() const { return motion_; }
  /// The placement at t.
  VekMathTransformation EvaluatePlacement(double t) const;

 private:
  VekMathInterval interval_;
  VekBodyMotion motion_;
  double split_;
  mutable bool cached_ = false;
  mutable double cached_time_ = 0;
  mutable VekVswpMotionState state_;
};

}  // namespace korvex::sweptvolume
