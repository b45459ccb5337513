/*
 * Samples a curve by halving each knot interval until its pieces are nearly cubic, then adds the
 * points where a coordinate turns back. Each piece yields two steps that share its middle node,
 * and each step appends its inner extrema and its end but not its start. The samples therefore
 * stay in order only if pieces are visited from left to right.
 */
#include "geometry/curves/monotone_sampling.h"

#include <algorithm>

namespace vek::geometry {
namespace {

// Two forced halvings give at least 4 pieces, so 8 steps, in each knot interval; the maximum depth
// caps the pieces at 4096.
constexpr int kMinDepth = 2;
constexpr int kMaxDepth = 12;
// A coordinate is stationary at an extremum, so its error is the square of that of the parameter.
constexpr int kExtremumBisections = 26;

struct Node {
  double param;
  VekMathPoint point;
  VekMathVector velocity;
};

class Sampler {
 public:
  Sampler(const CurveFunction& curve, std::vector<CurveSample>& samples) : curve_(curve), samples_(samples) {}

  Node At(double param, VekKnotSide side = VekKnotSide::kAfter) const {
    const VekCrvEvalResult eval = curve_(param, side);
    return {param, eval.point, eval.d1};
  }

  /// Appends the samples after `start`, up to `end`.
  void Subdivide(const Node& start, const Node& end, int depth) {
    const Node middle = At((start.param + end.param) / 2);
    if (depth < kMinDepth || (depth < kMaxDepth && !IsNearlyCubic(start, middle, end))) {
      Subdivide(start, middle, depth + 1);
      Subdivide(middle, end, depth + 1);
    } else {
      AppendStep(start, middle);
      AppendStep(middle, end);
    }
  }

 private:
  // Compares the middle velocity with that of the cubic fixed by the end points and end
  // velocities, both scaled by the step. For t^3 on 0 to 1 the expected value is 1.5 * 1 - (0 + 3)
  // / 4 = 0.75, the true derivative at 0.5.
  static bool IsNearlyCubic(const Node& start, const Node& middle, const Node& end) {
    const double step = end.param - start.param;
    const VekMathVector expected = 1.5 * (end.point - start.point) - step / 4 * (start.velocity + end.velocity);
    const double size = step * std::max({start.velocity.Norm(), middle.velocity.Norm(), end.velocity.Norm()});
    const double noise = VekMathEpsilon * (1 + middle.point.AsVector().Norm());
    return (expected - step * middle.velocity).Norm() <= 1e-3 * size + noise;
  }

  void AppendStep(const Node& start, const Node& end) {
    const std::size_t first = samples_.size();
    const double noise = VekMathEpsilon * (start.velocity.Norm() + end.velocity.Norm());
    for (int axis = 0; axis < 3; ++axis) {
      const double from = start.velocity[axis];
      const double to = end.velocity[axis];
      // A velocity of exactly zero at an end needs no search, since that end is a sample already.
      if (from * to < 0 && std::abs(from - to) > noise) samples_.push_back(FindExtremum(start, end, axis));
    }
    // Extrema are found axis by axis, so those of this step are sorted by parameter before its end
    // is added.
    std::ranges::sort(samples_.begin() + first, samples_.end(), {}, &CurveSample::param);
    samples_.push_back({end.param, end.point});
  }

  // Needs velocities of opposite sign at the two ends. `low` keeps its sign throughout, and a
  // middle with zero velocity becomes `high`.
  CurveSample FindExtremum(Node low, Node high, int axis) const {
    for (int i = 0; i < kExtremumBisections; ++i) {
      const Node middle = At((low.param + high.param) / 2);
      (middle.velocity[axis] * low.velocity[axis] > 0 ? low : high) = middle;
    }
    return {high.param, high.point};
  }

  const CurveFunction& curve_;
  std::vector<CurveSample>& samples_;
};

}  // namespace

std::vector<CurveSample> SampleMonotone(const CurveFunction& curve, std::span<const double> knots) {
  std::vector<CurveSample> samples;
  Sampler sampler(curve, samples);
  samples.push_back({knots.front(), sampler.At(knots.front()).point});
  for (std::size_t i = 1; i < knots.size(); ++i) {
    // Each end is evaluated from inside its interval, so a jump of the derivative at a knot does
    // not disturb the pieces on either side.
    sampler.Subdivide(sampler.At(knots[i - 1]), sampler.At(knots[i], VekKnotSide::kBefore), 0);
  }
  return samples;
}

}  // namespace vek::geometry
