#include <vek/base/error.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "math/sampling.h"

using vek::math::RequireFinite;
using vek::math::Sample;

namespace {

bool Crosses(const Sample& a, const Sample& b) { return (a.value < 0 && b.value > 0) || (a.value > 0 && b.value < 0); }

/// The fraction of the way from `near` to `far` at which the inverse parabola through the three samples is zero, or one
/// half where that parabola is not monotonic. `old` lies beyond `near`.
double NextFraction(const Sample& near, const Sample& far, const Sample& old) {
  const double x_ratio = (near.x - far.x) / (old.x - far.x);
  const double value_ratio = (near.value - far.value) / (old.value - far.value);
  if (!(value_ratio * value_ratio < x_ratio && (1 - value_ratio) * (1 - value_ratio) < 1 - x_ratio)) return 0.5;
  return near.value / (far.value - near.value) * old.value / (far.value - old.value) +
         (old.x - near.x) / (far.x - near.x) * near.value / (old.value - near.value) * far.value /
             (old.value - far.value);
}

/// Chandrupatla's method, between two samples of opposite signs.
double NarrowCrossing(VekFunctionXRef function, Sample near, Sample far, double x_tolerance) {
  constexpr int kMaxSteps = 200;
  const double noise = 2 * std::numeric_limits<double>::epsilon() * std::max(std::abs(near.x), std::abs(far.x));
  const double precision = std::max(x_tolerance / 2, noise);
  double fraction = near.value / (near.value - far.value);
  for (int step = 0; step < kMaxSteps && std::abs(far.x - near.x) > 2 * precision; ++step) {
    const double margin = precision / std::abs(far.x - near.x);
    const double x = near.x + std::clamp(fraction, margin, 1 - margin) * (far.x - near.x);
    const Sample next{x, RequireFinite(function(x))};
    if (next.value == 0) return x;
    const Sample old = Crosses(next, near) ? std::exchange(far, near) : near;
    near = next;
    fraction = NextFraction(near, far, old);
  }
  return std::abs(near.value) <= std::abs(far.value) ? near.x : far.x;
}

/// Whether the function turns back from zero at this inner sample, close enough that it might reach zero unseen.
bool MayTouch(const Sample& before, const Sample& here, const Sample& after, double tolerance) {
  if (Crosses(before, here) || Crosses(here, after)) return false;
  const double size = std::abs(here.value);
  const auto [lower, higher] = std::minmax({std::abs(before.value), std::abs(after.value)});
  return size <= lower && higher > tolerance && size <= tolerance + 4 * (higher - size);
}

/// The share of the first step from an end of the range at which the slope there is measured.
constexpr double kEndProbe = 1e-3;

/// Whether the function, no bigger at an end of the range than at the next sample, still falls away from the end:
/// then it turns between the two, and might reach zero there. Where it rises from the end, as a monotone function
/// does, the end's own value decides.
bool MayTouchFromEnd(VekFunctionXRef function, const Sample& end, const Sample& next, double tolerance) {
  if (Crosses(end, next)) return false;
  const double size = std::abs(end.value), higher = std::abs(next.value);
  if (size <= tolerance || size > higher || size > tolerance + 4 * (higher - size)) return false;
  const double x = std::lerp(end.x, next.x, kEndProbe);
  return std::abs(RequireFinite(function(x))) < size;
}

/// Adds the turning points near zero, so that every root is a sample or lies between two of opposite signs.
void AddTurningPoints(VekFunctionXRef function, double tolerance, std::vector<Sample>& samples) {
  std::vector<Sample> turns;
  const auto add_turn = [&](const Sample& before, const Sample& after) {
    const double sign = before.value + after.value < 0 ? -1 : 1;
    const VekMathInterval range{std::min(before.x, after.x), std::max(before.x, after.x)};
    const Sample turn = VekFindLocalMinimum([&](double x) { return sign * function(x); }, range);
    turns.push_back({turn.x, sign * turn.value});
  };
  const std::size_t last = samples.size() - 1;
  if (last == 0) return;
  for (std::size_t i = 1; i < last; ++i) {
    if (MayTouch(samples[i - 1], samples[i], samples[i + 1], tolerance)) add_turn(samples[i - 1], samples[i + 1]);
  }
  for (const auto& [end, next] : {std::pair<std::size_t, std::size_t>{0, 1}, {last, last - 1}}) {
    if (MayTouchFromEnd(function, samples[end], samples[next], tolerance)) add_turn(samples[end], samples[next]);
  }
  samples.insert(samples.end(), turns.begin(), turns.end());
  std::ranges::stable_sort(samples, {}, &Sample::x);
}

/// The one root of the stretch of samples [first, last], which are all near zero.
double RootOfStretch(VekFunctionXRef function, const std::vector<Sample>& samples, std::size_t first,
                     std::size_t last) {
  const auto nearest = std::min_element(samples.begin() + first, samples.begin() + last + 1,
                                        [](auto& a, auto& b) { return std::abs(a.value) < std::abs(b.value); });
  if (nearest != samples.begin() && Crosses(nearest[-1], *nearest)) {
    return NarrowCrossing(function, *nearest, nearest[-1], 0);
  }
  if (nearest + 1 != samples.end() && Crosses(*nearest, nearest[1])) {
    return NarrowCrossing(function, *nearest, nearest[1], 0);
  }
  return nearest->x;
}

}  // namespace

double VekFindRoot(VekFunctionXRef function, const VekMathInterval& bracket, double x_tolerance) {
  const Sample low{bracket.low, RequireFinite(function(RequireFinite(bracket.low)))};
  const Sample high{bracket.high, RequireFinite(function(RequireFinite(bracket.high)))};
  if (low.value == 0) return low.x;
  if (high.value == 0) return high.x;
  if (!Crosses(low, high)) {
    VekThrow<VekInputError>("MathInNoBracket", "the function has the same sign at both ends of the range");
  }
  return NarrowCrossing(function, low, high, x_tolerance);
}

VekMathRoots SolveFunctionX(VekFunctionXRef function, const VekMathInterval& range, const VekMathSearch& search) {
  std::vector<Sample> samples = vek::math::SampleFunction(function, range, search);
  const auto is_zero = [&](const Sample& sample) { return std::abs(sample.value) <= search.tolerance; };
  if (samples.size() > 1 && std::ranges::all_of(samples, is_zero)) return {VekMathDiagnostic::kIdenticallyZero, {}};
  AddTurningPoints(function, search.tolerance, samples);

  VekMathRoots result;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (is_zero(samples[i])) {
      const std::size_t first = i;
      while (i + 1 < samples.size() && is_zero(samples[i + 1])) ++i;
      result.roots.push_back(RootOfStretch(function, samples, first, i));
    } else if (i + 1 < samples.size() && !is_zero(samples[i + 1]) && Crosses(samples[i], samples[i + 1])) {
      result.roots.push_back(NarrowCrossing(function, samples[i], samples[i + 1], 0));
    }
  }
  return result;
}
