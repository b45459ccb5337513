#include "geometry/curves/facing.h"

#include <algorithm>

namespace vek::geometry {
namespace {

using Pair = VekParamMap::Pair;

int CountSamples(const VekCurve& curve, const VekCrvLimits& range) {
  return std::clamp(4 * static_cast<int>(curve.GetKnots(range).size()), 32, 2000);
}

/// The foot of `point`, by Gauss-Newton steps, which converge fast because the point is all but on the curve.
double Project(const VekCurve& curve, const VekMathPoint& point, double param, const VekCrvLimits& bracket) {
  VekCrvEvalResult eval = curve.Eval(param);
  for (int i = 0; i < 30 && eval.d1.SquareNorm() > 0; ++i) {
    double step = bracket.Clamp(param + (point - eval.point).Dot(eval.d1) / eval.d1.SquareNorm()) - param;
    if (std::abs(step) <= 1e-14 * (bracket.Span() + std::abs(param))) break;
    VekCrvEvalResult next = curve.Eval(param + step);
    const double distance = eval.point.DistanceTo(point);
    for (int halvings = 0; next.point.DistanceTo(point) > distance; ++halvings) {
      if (halvings == 10) return param;
      step /= 2;
      next = curve.Eval(param + step);
    }
    param += step;
    eval = next;
  }
  return param;
}

/// Refines `guess`, a value of `side` of a table, into the foot on `curve` of the point of `other` at `other_param`,
/// without leaving the interval of the table that holds it. A pair need not face exactly (the ends are pinned to
/// vertices, and a table may come from elsewhere), so the offsets of the interval's two pairs from their own feet are
/// taken out in proportion: the refined map passes through every pair and is continuous there.
double Refine(const VekCurve& curve, const VekCurve& other, double other_param, double guess,
              std::span<const Pair> table, double Pair::*side, double Pair::*other_side) {
  const VekMathPoint point = other.EvalPoint(other_param);
  const double sign = table.back().*side > table.front().*side ? 1 : -1;
  const auto after = std::ranges::lower_bound(table, sign * guess, {}, [&](const Pair& p) { return sign * (p.*side); });
  if (after != table.end() && (*after).*side == guess) return guess;
  if (after != table.begin() && after != table.end()) {
    const Pair& low = after[-1];
    const Pair& high = *after;
    const VekCrvLimits bracket = VekCrvLimits::Between(low.*side, high.*side);
    const auto offset = [&](const Pair& pair) {
      return Project(curve, other.EvalPoint(pair.*other_side), pair.*side, bracket) - pair.*side;
    };
    const double weight = (guess - low.*side) / (high.*side - low.*side);
    const double foot = Project(curve, point, guess, bracket);
    return bracket.Clamp(foot - (1 - weight) * offset(low) - weight * offset(high));
  }
  // Past an end the foot is held within a bracket that shrinks to the end, so it meets the end's pair.
  const double end = (after == table.begin() ? table.front() : table.back()).*side;
  return Project(curve, point, guess, VekCrvLimits::Between(end, end + 4 * (guess - end)));
}

/// A polyline's length up to each of its evenly spaced parameters, as fractions of the whole.
std::vector<double> LengthFractions(const VekCurve& curve, const VekCrvLimits& travel, int steps) {
  std::vector<double> lengths = {0};
  VekMathPoint previous = curve.EvalPoint(travel.low);
  for (int i = 1; i <= steps; ++i) {
    const VekMathPoint point = curve.EvalPoint(travel.At(static_cast<double>(i) / steps));
    lengths.push_back(lengths.back() + point.DistanceTo(std::exchange(previous, point)));
  }
  const double total = lengths.back();
  for (int i = 0; i <= steps; ++i) lengths[i] = total > 0 ? lengths[i] / total : static_cast<double>(i) / steps;
  return lengths;
}

/// The inverse of LengthFractions: where, from 0 to 1, a fraction of the length is reached.
double PositionOf(const std::vector<double>& fractions, double fraction) {
  const auto after = std::lower_bound(fractions.begin() + 1, fractions.end() - 1, fraction);
  const double within = *after > after[-1] ? (fraction - after[-1]) / (*after - after[-1]) : 0;
  return (after - fractions.begin() - 1 + within) / (fractions.size() - 1);
}

std::vector<Pair> ProjectSamples(const VekCurve& first, const VekCurve& second, const Pair& start, const Pair& end) {
  constexpr int kStepsPerPair = 4;
  const VekCrvLimits from{start.from, end.from};
  const VekCrvLimits to{start.to, end.to};  // It may run backwards.
  const int count = std::max(CountSamples(first, from), CountSamples(second, VekCrvLimits::Between(to.low, to.high)));
  const std::vector<double> first_lengths = LengthFractions(first, from, kStepsPerPair * count);
  const std::vector<double> second_lengths = LengthFractions(second, to, kStepsPerPair * count);
  std::vector<Pair> pairs = {start};
  for (int i = 1; i < count; ++i) {
    const double param = from.At(static_cast<double>(i) / count);
    const VekCrvLimits remaining = VekCrvLimits::Between(pairs.back().to, end.to);
    const double guess = remaining.Clamp(to.At(PositionOf(second_lengths, first_lengths[kStepsPerPair * i])));
    const double foot = Project(second, first.EvalPoint(param), guess, remaining);
    if (foot > remaining.low && foot < remaining.high) pairs.push_back({param, foot});
  }
  pairs.push_back(end);
  return pairs;
}

}  // namespace

double FacingCurves::Forward(double param) const {
  const double guess = map.Map(param);
  return map.IsAffine() ? guess : Refine(second, first, param, guess, map.GetTable(), &Pair::to, &Pair::from);
}

double FacingCurves::Backward(double second_param) const {
  const double guess = map.Unmap(second_param);
  return map.IsAffine() ? guess : Refine(first, second, second_param, guess, map.GetTable(), &Pair::from, &Pair::to);
}

double FacingCurves::MeasureGap(const VekCrvLimits& range) const {
  const int count = 2 * std::max(CountSamples(first, range), CountSamples(second, map.Map(range))) + 1;
  double gap = 0;
  for (int i = 0; i <= count; ++i) {
    const double param = range.At(static_cast<double>(i) / count);
    gap = std::max(gap, first.EvalPoint(param).DistanceTo(second.EvalPoint(Forward(param))));
  }
  return gap;
}

VekParamMap PairByProjection(const VekCurve& first, const VekCurve& second, const Pair& start, const Pair& end,
                             double tolerance) {
  const VekCrvLimits range{start.from, end.from};
  const VekParamMap affine = VekParamMap::Through(start, end);
  const double affine_gap = FacingCurves{first, second, affine}.MeasureGap(range);
  if (affine_gap <= tolerance) return affine;
  const VekParamMap table = VekParamMap::Table(ProjectSamples(first, second, start, end));
  return affine_gap <= 1.05 * FacingCurves{first, second, table}.MeasureGap(range) ? affine : table;
}

}  // namespace vek::geometry
