#pragma once

#include <vek/math/box2d.h>
#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/systems.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Roots and extrema of real functions. A solver evaluates only inside its range, and throws VekInputError when the
// range or a value is not finite.

enum class VekMathDiagnostic { kDone = 0, kIdenticallyZero = 1, kConstant = 2 };

/// How a whole range is searched.
struct VekMathSearch {
  /// A value this near to zero is a root, and two values this near to each other are equal.
  double tolerance = 1e-9;
  /// The number of equal steps looked at first. A step in which the function bends is subdivided, but a feature much
  /// narrower than a step and far from every sample can be missed.
  int steps = 32;
};

struct VekMathRoots {
  VekMathDiagnostic diagnostic = VekMathDiagnostic::kDone;
  /// Increasing; none when the function is identically zero.
  std::vector<double> roots;
};

struct VekMathExtremum {
  double x = 0;
  double value = 0;
};

struct VekMathExtrema {
  VekMathDiagnostic diagnostic = VekMathDiagnostic::kDone;
  /// The global one first, then the other local ones by value; never empty.
  std::vector<VekMathExtremum> extrema;
};

struct VekMathExtremumXY {
  VekMathPoint2D point;
  double value = 0;
};

/// A root of a function whose values at the ends of the range do not have the same sign; to rounding, or to within
/// `x_tolerance`.
VEK_API double VekFindRoot(VekFunctionXRef function, const VekMathInterval& bracket, double x_tolerance = 0);

/// All roots on a range, those at its ends and those that only touch zero included. A stretch that stays within the
/// tolerance of zero gives one root. A root that only touches zero is looked for where the samples show the function
/// turn towards zero: at an inner sample no farther from zero than its neighbours, or at an end from which the
/// function first falls (a one-sided difference tells) although the next sample is farther. An end itself is a root
/// when its value is within the tolerance; where the function rises away from it, nothing else is searched there.
VEK_API VekMathRoots SolveFunctionX(VekFunctionXRef function, const VekMathInterval& range,
                                    const VekMathSearch& search = {});

/// A local minimum on a range, perhaps at one of its ends.
VEK_API VekMathExtremum VekFindLocalMinimum(VekFunctionXRef function, const VekMathInterval& range,
                                            double x_tolerance = 0);

/// All local minima or maxima on a range, ends included.
VEK_API VekMathExtrema VekMinimize(VekFunctionXRef function, const VekMathInterval& range,
                                   const VekMathSearch& search = {});
VEK_API VekMathExtrema VekMaximize(VekFunctionXRef function, const VekMathInterval& range,
                                   const VekMathSearch& search = {});

/// The global minimum on a box, looked for from a grid of `steps` by `steps` cells.
VEK_API VekMathExtremumXY VekMinimize(VekFunctionXYRef function, const VekMathBox2D& box, int steps = 16);

/// The tight range of a function's values.
VEK_API VekMathInterval VekComputeImage(VekFunctionXRef function, const VekMathInterval& range,
                                        const VekMathSearch& search = {});
VEK_API VekMathInterval VekComputeImage(VekFunctionXYRef function, const VekMathBox2D& box, int steps = 16);

/// How a damped Newton iteration runs.
struct VekMathDamping {
  int iterations = 80;
  /// The most times a step is halved in search of a smaller residual.
  int halvings = 30;
  /// It stops once the norm of the residual is at most this.
  double tolerance = 0;
};

/// Newton's method on N unknowns from `at`, each step halved until the norm of the residual shrinks, for a residual
/// that may have no value where the unknowns leave its domain. `evaluate(at)` gives an optional residual, `norm` its
/// size, `step(at, residual)` an optional step, and `place(trial)` the point that a trial step reaches (it may hold
/// the unknowns to a range). `at` and `residual` are left at the last point reached, which `evaluate` must have
/// valued: kConverged within the tolerance, kSingular where a step had no value, else kNotConverged.
template <std::size_t N, typename Residual, typename Evaluate, typename Norm, typename Step, typename Place>
VekMathNewtonStatus VekMathSolveDamped(std::array<double, N>& at, Residual& residual, const Evaluate& evaluate,
                                       const Norm& norm, const Step& step, const Place& place,
                                       const VekMathDamping& damping) {
  double gap = norm(residual);
  for (int iteration = 0; iteration < damping.iterations && gap > damping.tolerance; ++iteration) {
    const std::optional<std::array<double, N>> found = step(at, residual);
    if (!found) return VekMathNewtonStatus::kSingular;
    std::array<double, N> delta = *found;
    bool improved = false;
    for (int halving = 0; halving < damping.halvings && !improved; ++halving) {
      std::array<double, N> trial{};
      for (std::size_t i = 0; i < N; ++i) trial[i] = at[i] + delta[i];
      trial = place(trial);
      const std::optional<Residual> trial_residual = evaluate(trial);
      if (trial_residual && norm(*trial_residual) < gap) {
        at = trial, residual = *trial_residual, gap = norm(residual), improved = true;
      }
      for (double& component : delta) component /= 2;
    }
    if (!improved) return VekMathNewtonStatus::kNotConverged;
  }
  return gap <= damping.tolerance ? VekMathNewtonStatus::kConverged : VekMathNewtonStatus::kNotConverged;
}

/// The same, with the unknowns free.
template <std::size_t N, typename Residual, typename Evaluate, typename Norm, typename Step>
VekMathNewtonStatus VekMathSolveDamped(std::array<double, N>& at, Residual& residual, const Evaluate& evaluate,
                                       const Norm& norm, const Step& step, const VekMathDamping& damping) {
  return VekMathSolveDamped(
      at, residual, evaluate, norm, step, [](const std::array<double, N>& trial) { return trial; }, damping);
}

/// How a golden-section search narrows a range round a maximum.
struct VekMathGoldenSearch {
  int steps = 30;
  /// Each step keeps one inner point and its value from the step before and values one new point. Otherwise both
  /// inner points are placed and valued anew, for a function that starts each from a guess at its own end.
  bool reuses_values = false;
  /// Where the two inner values are equal, the part towards the low end is kept, else the part towards the high end.
  bool ties_go_low = false;
};

/// Narrows `range` round a maximum of `value` by golden sections, and gives the range left. `value(x, end)` gives an
/// optional value at x, `end` being 0 for the inner point nearer the low end and 1 for the other; the search stops
/// early where one has none.
template <typename Value>
VekMathInterval VekNarrowToMaximum(const Value& value, VekMathInterval range, const VekMathGoldenSearch& search = {}) {
  constexpr double kGolden = 0.6180339887498949;
  double low = range.low, high = range.high;
  double left = high - kGolden * (high - low), right = low + kGolden * (high - low);
  std::optional<double> at_left, at_right;
  if (search.reuses_values) at_left = value(left, 0), at_right = value(right, 1);
  for (int step = 0; step < search.steps; ++step) {
    if (!search.reuses_values) {
      left = high - kGolden * (high - low), right = low + kGolden * (high - low);
      at_left = value(left, 0), at_right = value(right, 1);
    }
    if (!at_left || !at_right) break;
    const bool keeps_low = search.ties_go_low ? *at_left >= *at_right : *at_left > *at_right;
    if (keeps_low) {
      high = right;
      if (search.reuses_values) {
        right = left, at_right = at_left;
        left = high - kGolden * (high - low);
        at_left = value(left, 0);
      }
    } else {
      low = left;
      if (search.reuses_values) {
        left = right, at_left = at_right;
        right = low + kGolden * (high - low);
        at_right = value(right, 1);
      }
    }
  }
  return {low, high};
}

/// The weights that the values at `nodes`, which differ, take in the polynomial through them at x, in Lagrange's form.
inline void VekMathLagrangeWeights(std::span<const double> nodes, double x, std::span<double> weights) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    double weight = 1;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      if (j != i) weight *= (x - nodes[j]) / (nodes[i] - nodes[j]);
    }
    weights[i] = weight;
  }
}
