#pragma once

// The three error measures of the characteristic-curve engine: the step errors of the embedded Runge-Kutta pair, the
// leaf error (the true trajectory of a leaf against the quintic in time through its two samples) and the char error (a
// midpoint leaf against the Hermite curve along the front through its neighbours). Leaf and char errors are squared
// distances, stored in the points; -1 means not computed.

#include "sweptvolume/charcurve/base/solution_front.h"

#include <vek/math/tolerance.h>

#include <array>

namespace korvex::sweptvolume {

class NoxVswpRkStepper;

class NoxVswpErrorEstimator {
 public:
  /// Weights w_i = absolute + relative (value_weight |y_i| + derivative_weight |h| |y'_i|) per component.
  NoxVswpErrorEstimator(const VekTolerance& tolerance, double absolute, double relative, double value_weight,
                        double derivative_weight);
  virtual ~NoxVswpErrorEstimator() = default;

  /// The error value that counts as one unit of tolerance.
  virtual double GetErrorScale() const { return 1.0; }
  /// The largest weighted step errors over the active points of the front, orders 0, 1 and 2, starting from the
  /// errors the front already holds (-1 when never frozen).
  virtual std::array<double, 3> GetStepErrors(const NoxVswpSolutionFront& front, double h) const;
  /// The largest distance between the two end values over the active points; 0 without any.
  virtual double GetAbsoluteStepError(const NoxVswpSolutionFront& front) const;
  /// max_i |e_i - ehat_i| / w_i, at least 0, for orders 1 and 2.
  virtual double GetVariationError(double h, const VekMathVector& y, const VekMathVector& y_rate,
                                   const VekMathVector& end, const VekMathVector& embedded_end) const;
  /// The same for order 0.
  virtual double GetOdeError(double h, const VekMathVector& y, const VekMathVector& y_rate, const VekMathVector& end,
                             const VekMathVector& embedded_end) const;

  /// The largest char error over the leaves of the front that have a next point, computing the missing ones. False at
  /// the first that cannot be computed; `largest` then holds the largest found before it, or -1.
  bool GetFrontCharError(NoxVswpSolutionFront& front, const NoxVswpRkStepper& stepper, double& largest) const;
  /// The char error of a leaf, from its midpoint and the leaf after it.
  bool ComputeCharError(NoxVswpSolutionPt& leaf, const NoxVswpRkStepper& stepper) const;
  /// The largest leaf error over the active points of `front`, whose partners in `start` (the front where the step
  /// begins) hold the step's stages.
  bool GetFrontLeafError(NoxVswpSolutionFront& front, NoxVswpSolutionFront& start, const NoxVswpRkStepper& stepper,
                         double& largest) const;
  /// The leaf error of `point`, against the dense output of the step that leaves its partner.
  bool ComputeLeafError(NoxVswpSolutionPt& point, NoxVswpSolutionPt& partner, const NoxVswpRkStepper& stepper) const;

  const VekTolerance& GetTolerance() const { return tolerance_; }

 private:
  VekTolerance tolerance_;
  double absolute_;
  double relative_;
  double value_weight_;
  double derivative_weight_;
};

}  // namespace korvex::sweptvolume
