#pragma once

// Carries a chain of fronts through a time interval of the tool's motion. All active leaves are integrated together,
// one Runge-Kutta step at a time; each step is chosen by a bisection on a grid of 1/64 of the current interval so that
// the estimator's three relative step errors stay below a threshold, intermediate fronts are inserted until the quintic
// curve in time through each leaf matches the step's dense output, and every new front is relaxed onto the exact
// curve by the systems.

#include <vek/math/interval.h>
#include <vek/math/tolerance.h>

#include <vector>

#include "sweptvolume/charcurve/base/solution_front.h"

namespace korvex::sweptvolume {

class NoxVswpErrorEstimator;
class NoxVswpRkStepper;

/// The three relative step errors of the base state and its two variations.
struct NoxVswpStepErrors {
  double e0 = -1;
  double e1 = -1;
  double e2 = -1;

  double Largest() const;
  bool AllBelow(double threshold) const { return e0 < threshold && e1 < threshold && e2 < threshold; }
};

/// The marching service. The estimator, the stepper and the tolerance set are borrowed; the chain of fronts belongs to
/// the caller. Leaf errors are squared distances and are compared with the square of the target distance.
class NoxVswpOdeMarcher {
 public:
  static constexpr int kStepUnits = 64;

  NoxVswpOdeMarcher(NoxVswpErrorEstimator& estimator, NoxVswpRkStepper& stepper, const VekTolerance& tolerance,
                    double target_distance);
  virtual ~NoxVswpOdeMarcher();
  NoxVswpOdeMarcher(const NoxVswpOdeMarcher&) = delete;
  NoxVswpOdeMarcher& operator=(const NoxVswpOdeMarcher&) = delete;

  /// The interval and the motion's break times in it (increasing); every break time strictly inside becomes a front.
  void SetTimeInterval(const VekMathInterval& interval, std::vector<double> break_times);
  void ReleaseBreakTimes() { break_times_.clear(); }

  /// Marches the chain from `start` to the end of the interval (forward) or to its start (backward). Fronts that
  /// already follow `start` are marched to as they stand; the missing ones are made. False when the march stopped
  /// before the end: the fronts made so far stay, and `GetLastReachedFront` gives the last one that was reached.
  bool MarchFronts(NoxVswpSolutionFront* start, bool forward);
  /// Marches from `from` to `to`, which must be its next front; `step_ratio` seeds the first step (-1: a whole
  /// interval).
  bool MarchInterval(NoxVswpSolutionFront* from, NoxVswpSolutionFront* to, double step_ratio);
  /// One trial step of `units` out of `unit_count` from `from` towards `destination` within `span`. The front after
  /// `from` becomes the trial's end front; `actual_units` is less than `units` when the step was cut at the span's end.
  bool TryStep(NoxVswpSolutionFront* from, NoxVswpSolutionFront* destination, const VekMathInterval& span, int units,
               int unit_count, int& actual_units, NoxVswpStepErrors& errors);
  /// The dense output of the steps that leave the points of `source` at `destination`'s time, written into the active
  /// points of `destination`.
  bool FillFrontFromStep(NoxVswpSolutionFront* destination, const NoxVswpSolutionFront* source);
  /// Copies the relax outputs of the active points of `front` into their values.
  void TakeRelaxOutputs(NoxVswpSolutionFront* front) const;

  /// The last front of the latest `MarchFronts` whose values were computed (the start front when no step succeeded);
  /// null before any march. Fronts after it hold no solution.
  NoxVswpSolutionFront* GetLastReachedFront() const { return last_reached_; }

  double GetTargetDistance() const { return target_distance_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  NoxVswpErrorEstimator& GetEstimator() const { return estimator_; }
  NoxVswpRkStepper& GetStepper() const { return stepper_; }
  const VekMathInterval& GetTimeInterval() const { return interval_; }
  const std::vector<double>& GetBreakTimes() const { return break_times_; }

 private:
  struct IntervalReport;

  /// The time of the front to make after `front`: the first break time on the way, or the interval's end.
  double NextFrontTime(const NoxVswpSolutionFront& front, bool forward) const;
  int InitialUnits(double step_ratio) const;
  /// Accepted step from `front` to its next front, chosen by bisection on the unit grid.
  bool SearchStep(NoxVswpSolutionFront* front, NoxVswpSolutionFront* to, const VekMathInterval& span, double threshold,
                  double growth, int& units, NoxVswpStepErrors& errors, IntervalReport& report);
  /// Inserts intermediate fronts between `start` and `end` until the leaf errors are below the target.
  bool RemoveLeafErrors(NoxVswpSolutionFront* start, NoxVswpSolutionFront* end, IntervalReport& report);
  void TraceConvergenceFailure(const NoxVswpSolutionFront& front, const NoxVswpStepErrors& errors) const;
  void TraceHighSubdivision(const NoxVswpSolutionFront* from, const NoxVswpSolutionFront* to, double ratio) const;
  /// Relaxes every front from `first` up to and including `end` and takes the outputs.
  bool RelaxFronts(NoxVswpSolutionFront* first, NoxVswpSolutionFront* end);
  /// The step ratio of the worst non-intermediate gap between `from` and `to`, measured against `span`.
  static double WorstStepRatio(const NoxVswpSolutionFront* from, const NoxVswpSolutionFront* to, double span);
  double RelativeEpsilon() const { return tolerance_.RelativeEpsilon(); }
  double AbsoluteEpsilon() const { return tolerance_.SmallLength(); }

  double target_distance_;
  VekTolerance tolerance_;
  NoxVswpErrorEstimator& estimator_;
  NoxVswpRkStepper& stepper_;
  VekMathInterval interval_;
  std::vector<double> break_times_;
  NoxVswpSolutionFront* last_reached_ = nullptr;
};

}  // namespace korvex::sweptvolume
