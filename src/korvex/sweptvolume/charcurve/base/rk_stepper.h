#pragma once

// One explicit Runge-Kutta step of all active points of a front, with dense output: the most robust 9(8) pair of
// J. H. Verner (16 stages, orders 9 and 8) and its continuous extension of order 8 (5 more stages, 21 in all). Up to
// three coupled systems: the base (X), the first variation (X_s) and the second variation (X_ss), whose right-hand
// sides read the base state (and X_s) at their own stage times from the base's interpolant.

#include <vek/math/interval.h>
#include <vek/math/tolerance.h>
#include <vek/math/vector.h>

#include <array>

#include "sweptvolume/charcurve/base/solution_front.h"

namespace korvex::sweptvolume {

class NoxVswpOdeSystem;

/// The weights of the dense output at one fraction of a step of length h.
struct NoxVswpDenseWeights {
  bool has_derivatives = false;
  double theta = 0;
  double h = 0;
  std::array<double, kVswpMaxStages> b{};    ///< b_i(theta)
  std::array<double, kVswpMaxStages> db{};   ///< b_i'(theta)
  std::array<double, kVswpMaxStages> d2b{};  ///< b_i''(theta)
};

class NoxVswpOdeStepper {
 public:
  virtual ~NoxVswpOdeStepper();
  virtual void ComputeDenseWeights(double theta, double h, bool derivatives, NoxVswpDenseWeights& weights) const = 0;
};

/// The stepper does not choose, accept or reject steps: it leaves the order-9 and order-8 end values in every stage
/// record, and the caller estimates errors from them.
class NoxVswpRkStepper final : public NoxVswpOdeStepper {
 public:
  static constexpr int kStageCount = 21;
  static constexpr int kStepStageCount = 16;
  static constexpr int kInterpolantDegree = 8;

  /// The systems are borrowed; the variations may be null.
  NoxVswpRkStepper(const VekTolerance& tolerance, NoxVswpOdeSystem* base, NoxVswpOdeSystem* first_variation,
                   NoxVswpOdeSystem* second_variation);

  /// Readies the active points of `front` for the step to its next front: stage 0 and both end values hold the start
  /// state, the relax outputs the starting guesses of the parameters.
  void PrepareStep(NoxVswpSolutionFront* front);
  /// The step of length h from the front's time; h < 0 steps backward. False when a system failed at some stage.
  bool TakeStep(NoxVswpSolutionFront* front, double h);
  void ComputeDenseWeights(double theta, double h, bool derivatives, NoxVswpDenseWeights& weights) const override;
  /// The dense output of one point's state of that order from its start value y0: the derivatives only when the
  /// weights have them.
  NoxVswpStateVectors InterpolateBase(const NoxVswpDenseWeights& weights, const NoxVswpValueCursor& cursor,
                                      const VekMathVector& y0) const;
  NoxVswpStateVectors InterpolateFirstVariation(const NoxVswpDenseWeights& weights, const NoxVswpValueCursor& cursor,
                                                const VekMathVector& y0) const;
  NoxVswpStateVectors InterpolateSecondVariation(const NoxVswpDenseWeights& weights, const NoxVswpValueCursor& cursor,
                                                 const VekMathVector& y0) const;
  /// Tells every system about the step.
  void BeginStep(const VekMathInterval& span, bool forward);
  /// Relaxes the active points of `front` onto the exact curve: the outputs go into their relax records. False when
  /// the front is missing or a system failed, in which case the outputs are not to be used.
  bool RemoveGeometricError(NoxVswpSolutionFront* front);

  NoxVswpOdeSystem* GetBaseSystem() const { return systems_[0]; }
  NoxVswpOdeSystem* GetFirstVariationSystem() const { return systems_[1]; }
  NoxVswpOdeSystem* GetSecondVariationSystem() const { return systems_[2]; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  const std::array<double, kStageCount>& GetNodes() const { return c_; }
  double GetCoefficient(int i, int j) const { return a_[i][j]; }
  double GetWeight(int i) const { return b_[i]; }
  double GetEmbeddedWeight(int i) const { return bhat_[i]; }
  double GetInterpolationCoefficient(int i, int k) const { return d_[i][k - 1]; }

 private:
  NoxVswpStateVectors Interpolate(NoxVswpOrder order, const NoxVswpDenseWeights& weights,
                                  const NoxVswpValueCursor& cursor, const VekMathVector& y0) const;
  /// Y_i = Y_0 + h sum_{j<i} a_ij k_j over the record.
  VekMathVector StageValue(const NoxVswpStageRecord& record, int i, double h) const;
  bool Integrate(NoxVswpOrder order, NoxVswpSolutionFront& front, double h);
  bool Relax(NoxVswpOrder order, NoxVswpSolutionFront& front);

  int stage_count_ = kStageCount;
  int step_stage_count_ = kStepStageCount;
  std::array<double, kStageCount> c_{};
  std::array<std::array<double, kStageCount>, kStageCount> a_{};
  std::array<double, kStageCount> b_{};
  std::array<double, kStageCount> bhat_{};
  int degree_ = kInterpolantDegree;
  std::array<std::array<double, kInterpolantDegree>, kStageCount> d_{};
  std::array<NoxVswpOdeSystem*, kVswpOrderCount> systems_;
  VekTolerance tolerance_;
};

}  // namespace korvex::sweptvolume
