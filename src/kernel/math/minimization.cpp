/*
 * Searches for minima, maxima and value ranges of functions of one or two variables. In one
 * variable, samples over the range are split into valleys and each valley is refined. In two
 * variables, the low nodes of a grid become seeds, and each seed descends through small boxes that
 * are searched by nested one-variable minimisation. Maxima reuse the minimisers on the negated
 * function.
 */
#include <vek/math/solvers.h>

#include <algorithm>
#include <optional>

#include "math/sampling.h"

using vek::math::RequireFinite;
using vek::math::Sample;

namespace {

/// The step from `best` to the vertex of the parabola through three samples, if it opens upwards.
std::optional<double> ParabolicStep(const Sample& best, const Sample& second, const Sample& third) {
  // Coinciding samples would divide by zero. They occur at the start of a search, when all three
  // are the same point.
  if (best.x == second.x || best.x == third.x || second.x == third.x) return std::nullopt;
  const double slope = (second.value - best.value) / (second.x - best.x);
  const double bend = ((third.value - best.value) / (third.x - best.x) - slope) / (third.x - second.x);
  if (!(bend > 0)) return std::nullopt;
  // For (x - 1)^2 with samples at 0, 3 and -1, slope is 1 and bend is 1, so the step is 1.5 - 0.5
  // = 1, which lands on the vertex.
  return (second.x - best.x) / 2 - slope / (2 * bend);
}

/// Brent's method: parabolic steps while they shrink, golden sections otherwise.
Sample SearchInside(VekFunctionXRef function, VekMathInterval bracket, double precision) {
  constexpr double kGolden = 0.3819660112501051;
  constexpr int kMaxSteps = 200;
  const auto sample = [&](double x) { return Sample{x, RequireFinite(function(x))}; };
  Sample best = sample(bracket.At(kGolden)), second = best, third = best;
  double step = 0, earlier_step = 0;
  // The search ends once both ends of the bracket lie within twice the precision of the best
  // sample, or when the steps run out.
  for (int i = 0; i < kMaxSteps && std::max(best.x - bracket.low, bracket.high - best.x) > 2 * precision; ++i) {
    const double to_far_end = (best.x < bracket.Middle() ? bracket.high : bracket.low) - best.x;
    const auto parabolic = ParabolicStep(best, second, third);
    // A parabola is trusted only if its step is under half the step before last and stays in the
    // bracket. Otherwise a golden section guarantees progress.
    if (parabolic && std::abs(*parabolic) < std::abs(earlier_step) / 2 && bracket.Contains(best.x + *parabolic)) {
      earlier_step = std::exchange(step, *parabolic);
      // Too close to an end, the step becomes a minimal one towards the far end, so that the other
      // side of the bracket can shrink.
      if (!bracket.Contains(best.x + step, -2 * precision)) step = std::copysign(precision, to_far_end);
    } else {
      earlier_step = to_far_end;
      step = kGolden * to_far_end;
    }
    // A step shorter than the precision would compare values that differ only by rounding, so it
    // is lengthened while keeping its sign.
    const Sample next = sample(bracket.Clamp(best.x + std::copysign(std::max(std::abs(step), precision), step)));
    if (next.value < best.value) {
      (next.x < best.x ? bracket.high : bracket.low) = best.x;
      // The old best becomes second and the old second becomes third, which keeps the latest
      // useful points for the next parabola.
      third = std::exchange(second, std::exchange(best, next));
      continue;
    }
    (next.x < best.x ? bracket.low : bracket.high) = next.x;
    // A sample that is no better still closes the bracket on its side. It also replaces a second
    // or third that is higher or merely repeats another point.
    if (next.value <= second.value || second.x == best.x) {
      third = std::exchange(second, next);
    } else if (next.value <= third.value || third.x == best.x || third.x == second.x) {
      third = next;
    }
  }
  return best;
}

/// The lowest sample of each valley. Two valleys are distinct when the ridge between them is above the tolerance.
std::vector<std::size_t> FindValleys(const std::vector<Sample>& samples, double tolerance) {
  std::vector<std::size_t> valleys;
  std::size_t turn = 0;  // The lowest sample while falling, the highest while rising.
  bool falling = true;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // Positive when the sample goes further in the current direction, negative when it turns back.
    const double progress = (samples[i].value - samples[turn].value) * (falling ? -1 : 1);
    // With values 5, 2, 2.05, 1, 4 and tolerance 0.1, the rise to 2.05 is ignored and only the
    // sample of value 1 is recorded, once 4 is reached.
    if (progress < -tolerance) {
      if (falling) valleys.push_back(turn);
      falling = !falling;
    }
    if (progress > 0 || progress < -tolerance) turn = i;
  }
  // A run still falling at the end has its valley at the last low sample. As the scan starts out
  // falling, at least one valley is always returned.
  if (falling) valleys.push_back(turn);
  return valleys;
}

/// The lowest point of a box, as the lowest over x of the lowest over y.
VekMathExtremumXY SearchBox(VekFunctionXYRef function, const VekMathBox2D& box) {
  const auto lowest_at = [&](double x) {
    return VekFindLocalMinimum([&](double y) { return function(x, y); }, {box.GetLow().y, box.GetHigh().y});
  };
  const double x =
      VekFindLocalMinimum([&](double t) { return lowest_at(t).value; }, {box.GetLow().x, box.GetHigh().x}).x;
  // The outer search keeps only x, so the inner one runs again there to recover y.
  const Sample lowest = lowest_at(x);
  return {{x, lowest.x}, lowest.value};
}

/// Follows a valley from a seed, one window of the grid's size at a time.
VekMathExtremumXY Descend(VekFunctionXYRef function, VekMathExtremumXY best, const VekMathBox2D& box, int steps) {
  const VekMathVector2D cell = box.GetSize() / steps;
  for (int move = 0; move < 2 * steps; ++move) {
    const auto next = SearchBox(function, VekMathBox2D(best.point - cell, best.point + cell).Intersection(box));
    if (!(next.value < best.value)) break;
    const VekMathVector2D shift = next.point - std::exchange(best, next).point;
    // A shift of at most half a cell both ways means that the minimum lies well inside the window.
    // A larger one may have been cut off by its edge, so the window is centred anew.
    if (std::abs(shift.x) <= cell.x / 2 && std::abs(shift.y) <= cell.y / 2) break;
  }
  return best;
}

/// The nodes of a grid that are no higher than their four neighbours, lowest first.
std::vector<VekMathExtremumXY> FindSeeds(VekFunctionXYRef function, const VekMathBox2D& box, int steps) {
  const VekMathInterval xs{box.GetLow().x, box.GetHigh().x}, ys{box.GetLow().y, box.GetHigh().y};
  vek::math::RequireRange(xs);
  vek::math::RequireRange(ys);
  std::vector<VekMathExtremumXY> nodes;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps; ++j) {
      // Clamping keeps rounding in the interpolation from placing a node outside the box.
      const VekMathPoint2D point(xs.Clamp(xs.At(1.0 * i / steps)), ys.Clamp(ys.At(1.0 * j / steps)));
      nodes.push_back({point, RequireFinite(function(point.x, point.y))});
    }
  }
  const auto node = [&](int i, int j) {
    // Nodes are stored column by column: with 4 steps, node (2, 3) is at 2 * 5 + 3 = 13. Clamped
    // indices make a border node its own neighbour.
    return nodes[std::clamp(i, 0, steps) * (steps + 1) + std::clamp(j, 0, steps)];
  };
  std::vector<VekMathExtremumXY> seeds;
  for (int i = 0; i <= steps; ++i) {
    for (int j = 0; j <= steps; ++j) {
      const double around =
          std::min({node(i - 1, j).value, node(i + 1, j).value, node(i, j - 1).value, node(i, j + 1).value});
      // Ties count as seeds, so the lowest node always qualifies and the list is never empty.
      if (node(i, j).value <= around) seeds.push_back(node(i, j));
    }
  }
  std::ranges::stable_sort(seeds, {}, &VekMathExtremumXY::value);
  return seeds;
}

}  // namespace

VekMathExtremum VekFindLocalMinimum(VekFunctionXRef function, const VekMathInterval& range, double x_tolerance) {
  vek::math::RequireRange(range);
  // A floor on the precision, from the range's length and the size of its ends, so that steps do
  // not vanish in rounding.
  const double noise = 1e-9 * range.Length() + 1e-15 * std::max(std::abs(range.low), std::abs(range.high));
  Sample best = SearchInside(function, range, std::max(x_tolerance / 2, noise));
  // The inner search may only approach the ends, so a function that falls all the way to one needs
  // its value there.
  for (double end : {range.low, range.high}) {
    const double value = RequireFinite(function(end));
    if (value < best.value) best = {end, value};
  }
  return best;
}

VekMathExtrema VekMinimize(VekFunctionXRef function, const VekMathInterval& range, const VekMathSearch& search) {
  const std::vector<Sample> samples = vek::math::SampleFunction(function, range, search);
  const auto [lowest, highest] = std::ranges::minmax(samples, {}, &Sample::value);
  if (highest.value - lowest.value <= search.tolerance) return {VekMathDiagnostic::kConstant, {lowest}};
  VekMathExtrema result;
  // Samples that differ by more than the tolerance still give at least one valley, so callers may
  // read the first extremum.
  for (std::size_t valley : FindValleys(samples, search.tolerance)) {
    result.extrema.push_back(vek::math::RefineMinimum(function, samples, valley));
  }
  std::ranges::stable_sort(result.extrema, {}, &Sample::value);
  return result;
}

VekMathExtrema VekMaximize(VekFunctionXRef function, const VekMathInterval& range, const VekMathSearch& search) {
  VekMathExtrema result = VekMinimize([&](double x) { return -function(x); }, range, search);
  for (VekMathExtremum& extremum : result.extrema) extremum.value = -extremum.value;
  return result;
}

VekMathExtremumXY VekMinimize(VekFunctionXYRef function, const VekMathBox2D& box, int steps) {
  constexpr std::size_t kMaxSeeds = 12;
  steps = std::max(steps, 1);
  std::vector<VekMathExtremumXY> seeds = FindSeeds(function, box, steps);
  // Seeds are sorted by value, so the cut keeps the lowest ones.
  seeds.resize(std::min(seeds.size(), kMaxSeeds));
  for (VekMathExtremumXY& seed : seeds) seed = Descend(function, seed, box, steps);
  return std::ranges::min(seeds, {}, &VekMathExtremumXY::value);
}

VekMathInterval VekComputeImage(VekFunctionXRef function, const VekMathInterval& range, const VekMathSearch& search) {
  // Extrema are sorted best first, so the first of each search bounds the image.
  return {VekMinimize(function, range, search).extrema[0].value, VekMaximize(function, range, search).extrema[0].value};
}

VekMathInterval VekComputeImage(VekFunctionXYRef function, const VekMathBox2D& box, int steps) {
  const auto opposite = [&](double x, double y) { return -function(x, y); };
  return {VekMinimize(function, box, steps).value, -VekMinimize(opposite, box, steps).value};
}
