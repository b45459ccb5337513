#include "freeform/coupling/ruling_marcher.h"

#include <vek/base/error.h>
#include <vek/math/solvers.h>

#include <algorithm>

namespace vek::freeform {
namespace {

constexpr double kNoTwist = 1e-9;
constexpr VekMathVector2D kAhead(1, 1);
/// Moves the two ends of a ruling in opposite ways, which keeps its mean.
constexpr VekMathVector2D kShift(-1, 1);

double ShiftOf(const VekMathVector2D& move) { return move.Dot(kShift) / 2; }

}  // namespace

/// Beyond a side of the box the twist is that on the side, so a step across it finds the exact place of leaving.
VekMathPoint2D RulingMarcher::Confine(const VekMathPoint2D& fractions) const {
  return {std::clamp(fractions.x, box_.GetLow().x, box_.GetHigh().x),
          std::clamp(fractions.y, box_.GetLow().y, box_.GetHigh().y)};
}

std::optional<double> RulingMarcher::FindUntwistedShift(const VekMathPoint2D& middle, double reach, double expected,
                                                        int steps) const {
  const auto twist = [&](double shift) { return twist_(Confine(middle + shift * kShift)); };
  if (std::abs(twist(expected)) <= kNoTwist) return expected;
  // The sign also changes across a vertex, where rulings fan out, and at a half turn of twist, which is no solution.
  // In a fan one end stands still, which is the very edge of the reach: the search must look a little beyond it.
  const double margin = 1.01 * reach;
  std::vector<double> roots = SolveFunctionX(twist, {-margin, margin}, {kNoTwist, steps}).roots;
  std::erase_if(roots, [&](double root) { return std::abs(twist(root)) > VekPIBY2; });
  if (roots.empty()) return std::nullopt;
  const double nearest = std::ranges::min(roots, {}, [&](double root) { return std::abs(root - expected); });
  return std::clamp(nearest, -reach, reach);
}

Ruling RulingMarcher::Choose(const VekMathPoint2D& middle, double reach, double expected, int steps) const {
  if (const auto shift = FindUntwistedShift(middle, reach, expected, steps)) {
    return {Confine(middle + *shift * kShift), true};
  }
  const auto amount = [&](double shift) { return std::abs(twist_(Confine(middle + shift * kShift))); };
  const VekMathExtrema least = VekMinimize(amount, {-reach, reach}, {kNoTwist, steps});
  if (least.extrema[0].value > max_twist_) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInNotDevelopable", "no developable surface joins the two sections");
  }
  const double shift = least.diagnostic == VekMathDiagnostic::kConstant ? expected : least.extrema[0].x;
  return {Confine(middle + shift * kShift), false};
}

/// The rulings after the seed, or before it with a negative step, until one of their ends has no further to go.
std::vector<Ruling> RulingMarcher::MarchFrom(const Ruling& seed, double step) const {
  const VekMathPoint2D& goal = step > 0 ? box_.GetHigh() : box_.GetLow();
  const double reach = max_slant_ * std::abs(step);
  double shift = step * ShiftOf(box_.GetSize()) / (box_.GetSize().Dot(kAhead) / 2);
  std::vector<Ruling> rulings;
  for (VekMathPoint2D at = seed.fractions; at.x != goal.x && at.y != goal.y; at = rulings.back().fractions) {
    rulings.push_back(Choose(at + step * kAhead, reach, std::clamp(shift, -reach, reach), 1));
    shift = ShiftOf(rulings.back().fractions - at);
  }
  return rulings;
}

std::vector<Ruling> RulingMarcher::March(double step) const {
  constexpr int kSeedSteps = 32;
  const double reach = std::min(box_.GetSize().x, box_.GetSize().y) / 2;
  const Ruling seed = Choose(box_.GetCenter(), reach, 0, kSeedSteps);
  std::vector<Ruling> rulings = MarchFrom(seed, -step);
  std::ranges::reverse(rulings);
  rulings.push_back(seed);
  std::ranges::copy(MarchFrom(seed, step), std::back_inserter(rulings));
  return rulings;
}

VekMathPoint2D RulingMarcher::Polish(const VekMathPoint2D& before, const VekMathPoint2D& after, double share) const {
  const VekMathPoint2D guess = before.Lerp(after, share);
  const VekMathVector2D done = guess - before, left = after - guess;
  const VekMathInterval room{-std::min(done.y, left.x), std::min(done.x, left.y)};
  if (room.Length() <= VekMathEpsilon) return guess;
  return guess + room.Clamp(FindUntwistedShift(guess, std::max(-room.low, room.high), 0, 1).value_or(0)) * kShift;
}

}  // namespace vek::freeform
