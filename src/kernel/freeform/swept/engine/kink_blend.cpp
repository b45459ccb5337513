/*
 * Evens out the steps of a section function at slight kinks inside a guide arc. The constructor
 * stores half of each step with a reach on either side of the kink, and Apply adds a fading share
 * of it to a value computed at the same parameter.
 */
#include "freeform/swept/engine/kink_blend.h"

#include <algorithm>

namespace vek::freeform {
namespace {

/// How far towards `limit` a step can be spread. It lies along the guide, and would lead off the surface if the guide
/// turned by more than `max_turn`.
VekCrvParam FindReach(const VekCurve& curve, VekCrvParam kink, VekCrvParam limit, double max_turn) {
  constexpr int kMaxHalvings = 20;
  const VekKnotSide side = limit < kink ? VekKnotSide::kBefore : VekKnotSide::kAfter;
  const VekMathVector tangent = curve.EvalTangent(kink, side);
  const auto turns_at = [&](double share) {
    return tangent.GetAngleTo(curve.EvalTangent(std::lerp(kink, limit, share))) > max_turn;
  };
  // Only the tangents at 0.9 and 0.5 of the way are compared with the one-sided tangent at the
  // kink.
  for (int i = 0; i < kMaxHalvings && (turns_at(0.9) || turns_at(0.5)); ++i) limit = (kink + limit) / 2;
  return limit;
}

}  // namespace

KinkBlend::KinkBlend(const VekFrFArc& arc, double max_angle, const VekVectorFunction& section, int dimension) {
  constexpr double kLeastTurn = 0.05;
  const VekCurve& curve = *arc.curve;
  const std::vector<double> knots = curve.GetKnots(arc.limits, 1);
  for (std::size_t i = 1; i + 1 < knots.size(); ++i) {
    const VekCrvParam param = knots[i];
    const double angle =
        curve.EvalTangent(param, VekKnotSide::kBefore).GetAngleTo(curve.EvalTangent(param, VekKnotSide::kAfter));
    if (angle <= VekMathLooseEpsilon / 1e3 || angle > max_angle) continue;
    std::vector<double> before(dimension), step(dimension);
    // The value just short of the knot stands for the near side, the value at the knot for the far
    // side. With 2.0 and 2.4 the half step is 0.2, and both sides meet at 2.2.
    section(param - 1e-10 * (param - knots[i - 1]), before);
    section(param, step);
    for (int k = 0; k < dimension; ++k) step[k] = (step[k] - before[k]) / 2;
    const double max_turn = std::max(kLeastTurn, 4 * angle);
    const VekCrvLimits reach{FindReach(curve, param, knots[i - 1], max_turn),
                             FindReach(curve, param, knots[i + 1], max_turn)};
    kinks_.push_back({param, reach, std::move(step)});
  }
}

void KinkBlend::Apply(VekCrvParam param, std::span<double> value) const {
  const auto add = [&](const Kink& kink, VekCrvParam end, double sign) {
    const double x = std::max(0.0, (end - param) / (end - kink.param));
    // Falls from 1 at the kink through 0.5 half way to 0 at the end of the reach, with zero slope
    // and curvature at both ends.
    const double share = sign * x * x * x * (10 - 15 * x + 6 * x * x);
    for (std::size_t k = 0; k < value.size(); ++k) value[k] += share * kink.half_step[k];
  };
  // A parameter exactly at a kink counts as after it, as in the constructor.
  const auto next = std::ranges::upper_bound(kinks_, param, {}, &Kink::param);
  if (next != kinks_.end()) add(*next, next->reach.low, 1);
  if (next != kinks_.begin()) add(next[-1], next[-1].reach.high, -1);
}

}  // namespace vek::freeform
