#pragma once

// The tool's rigid motion at one time as the characteristic-curve equations read it, and a point carried by the tool.
// A point with tool coordinates q sits at x = O + R q in space; conversely q = R^T (x - O). Primes are time
// derivatives.

#include <vek/freeform/motion/body_motion.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include <array>

namespace korvex::sweptvolume {

/// The motion evaluated at one time: origin and rotation with up to three time derivatives, the inverse rotation with
/// up to two, and the angular velocity (absolute axes). Built on the caller's stack, set to a time, computed once and
/// read. Reading a derivative above the computed level is a contract fault: it holds whatever was there (zero after
/// construction).
class NoxVswpMotionCvec {
 public:
  explicit NoxVswpMotionCvec(const VekBodyMotionImpl* motion) : motion_(motion) {}

  /// Stores the time and side; both levels become -1. The first call after construction, and again for every new time.
  void SetTime(double time, VekMotionSide side);
  /// Evaluates the motion up to `motion_level` derivatives (at most 3) and the inverse rotation up to `inverse_level`
  /// (at most 2, and not above the motion level). Returns the motion level reached, or -1 when no time is set.
  int Compute(int motion_level, int inverse_level);
  /// The same, read from the samples of `stage` when the set was sampled with enough derivatives, else from the
  /// motion at this state's time. -1 when no time is set, or after a null report when the set or a sample is missing.
  int ComputeAtStage(const VswpQuadraturePoints* points, int stage, int motion_level, int inverse_level);

  bool IsTimeSet() const { return !time_not_set_; }
  double GetTime() const { return time_; }
  VekMotionSide GetSide() const { return side_; }
  int GetMotionLevel() const { return motion_level_; }
  int GetInverseLevel() const { return inverse_level_; }
  const VekBodyMotionImpl* GetMotion() const { return motion_; }

  const VekMathPoint& GetOrigin() const { return origin_; }
  /// O^(k), k = 1 to 3.
  const VekMathVector& GetOriginDerivative(int k) const;
  const VekMath3x3Matrix& GetRotation() const { return rotation_; }
  const VekMath3x3Matrix& GetInverseRotation() const { return inverse_; }
  /// R^(k), k = 1 to 3.
  const VekMath3x3Matrix& GetRotationDerivative(int k) const;
  /// (R^T)^(k), k = 1 or 2.
  const VekMath3x3Matrix& GetInverseRotationDerivative(int k) const;
  const VekMathVector& GetAngularVelocity() const { return omega_; }

  /// Tool coordinates of a point of space, R^T (x - O).
  VekMathVector ToTool(const VekMathPoint& x) const { return inverse_ * (x - origin_); }
  /// The point of space at tool coordinates q, O + R q.
  VekMathPoint ToSpace(const VekMathVector& q) const { return origin_ + rotation_ * q; }

 private:
  void StoreInverse(int inverse_level);

  bool time_not_set_ = true;
  VekMotionSide side_ = VekMotionSide::kRight;
  double time_ = 0;
  int motion_level_ = -1;
  int inverse_level_ = -1;
  VekMathPoint origin_;
  std::array<VekMathVector, 3> origin_derivatives_{};
  VekMath3x3Matrix rotation_;
  VekMath3x3Matrix inverse_;
  std::array<VekMath3x3Matrix, 3> rotation_derivatives_{};
  std::array<VekMath3x3Matrix, 2> inverse_derivatives_{};
  VekMathVector omega_;
  const VekBodyMotionImpl* motion_;
};

/// A point carried by the tool, with the vectors that travel with it: its relative velocity and two variation vectors
/// with their rates, each group guarded by a flag. Local images are stored when a vector is set, so the state must not
/// be re-evaluated at another time while the point is in use. The getters give the transport velocity of the point and
/// its time derivatives, the terms of the envelope equations and their variations.
class NoxVswpToolPoint {
 public:
  explicit NoxVswpToolPoint(const NoxVswpMotionCvec& state) : state_(&state) {}

  /// q, the point in tool coordinates.
  void SetPosition(const VekMathVector& q) {
    position_set_ = true;
    q_ = q;
  }
  /// w, the rate of the local position in space axes: q' = R^T w.
  void SetVelocity(const VekMathVector& w) {
    velocity_set_ = true;
    w_ = w;
  }
  /// g1 in space axes; stores l1 = R^T g1 and m1 = (R^T)' g1.
  void SetFirstVariation(const VekMathVector& g1);
  void SetSecondVariation(const VekMathVector& g2);
  /// g1'; stores l1' = (R^T)' g1 + R^T g1'.
  void SetFirstVariationRate(const VekMathVector& g1_rate);
  void SetSecondVariationRate(const VekMathVector& g2_rate);

  const VekMathVector& GetPosition() const { return q_; }
  const VekMathVector& GetVelocity() const { return w_; }
  const VekMathVector& GetFirstVariation() const { return first_.g; }
  const VekMathVector& GetSecondVariation() const { return second_.g; }

  /// V = O' + R' q.
  VekMathVector GetTransportVelocity() const;
  /// dV/dt at a fixed point of space: O'' + R'' q - R' R^T V.
  VekMathVector GetFixedPointAcceleration() const;
  /// A = dV/dt along the point's path: O'' + R'' q + R' R^T w.
  VekMathVector GetPathAcceleration() const;
  /// The rate along the path of the fixed-point acceleration.
  VekMathVector GetFixedPointAccelerationRate() const;
  /// d2V/dt2 along the path, given w'.
  VekMathVector GetPathJerk(const VekMathVector& w_rate) const;
  /// R'' l1 + R' m1.
  VekMathVector GetFirstVariationTransportRate() const;
  /// R'' l1 + R' l1'.
  VekMathVector GetFirstVariationPathRate() const;
  /// R'' l2 + R' l2'.
  VekMathVector GetSecondVariationPathRate() const;
  /// R''' l1 + R'' (l1' + m1) + R' ((R^T)' g1' + (R^T)'' g1).
  VekMathVector GetFirstVariationPathRate2() const;
  VekMathVector GetSecondVariationPathRate2() const;

 private:
  /// One variation vector with its local images.
  struct Variation {
    bool set = false;
    bool rate_set = false;
    VekMathVector g;       ///< in space axes
    VekMathVector l;       ///< R^T g
    VekMathVector m;       ///< (R^T)' g, g held fixed
    VekMathVector g_rate;  ///< g'
    VekMathVector l_rate;  ///< (R^T)' g + R^T g'
  };
  void Set(Variation& variation, const VekMathVector& g) const;
  void SetRate(Variation& variation, const VekMathVector& g_rate) const;
  VekMathVector PathRate(const Variation& variation) const;
  VekMathVector PathRate2(const Variation& variation) const;

  bool position_set_ = false;
  VekMathVector q_;
  bool velocity_set_ = false;
  VekMathVector w_;
  Variation first_;
  Variation second_;
  const NoxVswpMotionCvec* state_;
};

}  // namespace korvex::sweptvolume
