/*
 * Chooses parameters at which curves and surfaces show their shape. Starting from the knots, an
 * interval is halved until tangents and chords across it turn by no more than a given angle, or a
 * depth limit is reached. Curves go through `CurveSplitter`, which reuses stations, and surfaces
 * through `Split` with a test on several isolines. Lists begin with the first knot and grow by the
 * end of each finished piece.
 */
#include "geometry/operators/sampling.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/surface.h>

#include "geometry/operators/operator_errors.h"

#include <functional>

namespace vek::geometry {
namespace {

// One knot interval is cut into at most 2^16 = 65536 pieces.
constexpr int kMaxDepth = 16;
constexpr double kSurfaceStepAngle = 0.4;
constexpr size_t kMaxSurfaceKnots = 48;

struct Station {
  VekMathPoint point;
  VekMathVector velocity;
};

/// How far a curve turns between two parameters, as seen from its tangents and two chords, given its stations at the
/// ends (`start` after `low`, `end` before `high`). The inner point is off centre, so that a symmetric wave does not
/// pass for straight.
template <class Eval>
double TurnAcross(const Eval& eval, double low, double high, const Station& start, const Station& end, double epsilon) {
  const Station inner = eval(std::lerp(low, high, 0.46), VekKnotSide::kAfter);
  const VekMathVector first = inner.point - start.point, second = end.point - inner.point;
  // Pieces no longer than `epsilon` count as straight, which ends the halving around a cusp.
  if (first.Norm() + second.Norm() <= epsilon) return 0;
  const auto angle = [&](const Station& station, const VekMathVector& chord) {
    // A station that hardly moves has no usable tangent and adds nothing.
    return station.velocity.Norm() * (high - low) <= epsilon * 1e-3 ? 0 : station.velocity.GetAngleTo(chord);
  };
  // On a circular arc the four angles add up to the angle of the arc: a quarter circle gives 1.57,
  // so with a limit of 0.4 it is halved twice, into pieces of 0.39.
  return angle(start, first) + angle(inner, first) + angle(inner, second) + angle(end, second);
}

template <class Eval>
double TurnBetween(const Eval& eval, double low, double high, double epsilon) {
  return TurnAcross(eval, low, high, eval(low, VekKnotSide::kAfter), eval(high, VekKnotSide::kBefore), epsilon);
}

using BendTest = std::function<bool(double low, double high)>;

void Split(double low, double high, const BendTest& is_bent, int depth, std::vector<double>& params) {
  if (depth < kMaxDepth && is_bent(low, high)) {
    Split(low, (low + high) / 2, is_bent, depth + 1, params);
    Split((low + high) / 2, high, is_bent, depth + 1, params);
  } else {
    // The start is not stored: it is the end of the piece before, or was put in by the caller.
    // Taking the low half first keeps the list rising.
    params.push_back(high);
  }
}

std::vector<double> SplitAll(const std::vector<double>& knots, const BendTest& is_bent) {
  std::vector<double> params{knots.front()};
  for (size_t i = 1; i < knots.size(); ++i) Split(knots[i - 1], knots[i], is_bent, 0, params);
  return params;
}

/// `Split` for one curve, whose halves take over the stations at the ends that they share with the whole: the same
/// parameters, the same sides, so the same values without evaluating them again.
template <class Eval>
struct CurveSplitter {
  const Eval& eval;
  double epsilon;
  double max_angle;
  std::vector<double>& params;

  void Split(double low, double high, const Station& start, const Station& end, int depth) const {
    if (depth < kMaxDepth && TurnAcross(eval, low, high, start, end, epsilon) > max_angle) {
      const double middle = (low + high) / 2;
      // At the last depth the halves would be stored without a test, so the evaluations at
      // `middle` are spared.
      if (depth + 1 == kMaxDepth) {
        params.insert(params.end(), {middle, high});
        return;
      }
      Split(low, middle, start, eval(middle, VekKnotSide::kBefore), depth + 1);
      Split(middle, high, eval(middle, VekKnotSide::kAfter), end, depth + 1);
    } else {
      params.push_back(high);
    }
  }
};

/// The corners of a surface, and as many of its other knots as a grid can afford.
std::vector<double> MainKnots(const VekSurface& surface, VekSurDirection direction, const VekCrvLimits& range) {
  const std::vector<VekKnot> inner = surface.GetInnerKnots(direction, range);
  const size_t stride = inner.size() / kMaxSurfaceKnots + 1;
  std::vector<double> knots{range.low};
  for (size_t i = 0; i < inner.size(); ++i) {
    // Corners are kept regardless of number, smooth knots one in `stride`: for 100 smooth knots
    // the stride is 100 / 48 + 1 = 3, and 33 stay.
    if (inner[i].continuity < 1 || i % stride == stride - 1) knots.push_back(inner[i].param);
  }
  knots.push_back(range.high);
  return knots;
}

}  // namespace

const VekTolerance& ToleranceOf(const VekGeometry& object) {
  return object.GetContainer() ? object.GetContainer()->GetTolerance() : VekGetDefaultTolerance();
}

const VekCurve& LeafOf(const VekCurve& curve) {
  const VekEdgeCurve* edge_curve = curve.As<VekEdgeCurve>();
  return edge_curve ? edge_curve->GetLeafCurve() : curve;
}

void RequireLimits(const VekCrvLimits& limits) {
  // A single finite point, with low equal to high, is allowed. NaN differs from itself and so
  // reaches the check that throws.
  if (limits.low != limits.high || !std::isfinite(limits.low)) RequireInterval(limits.low, limits.high);
}

std::vector<double> SampleSurface(const VekSurface& surface, const VekSurLimits& limits, VekSurDirection direction) {
  const VekSurDirection other = VekOtherDirection(direction);
  const double epsilon = ToleranceOf(surface).SmallLength();
  return SplitAll(MainKnots(surface, direction, limits[direction]), [&](double low, double high) {
    // One bent isoline among the five is enough to split, so the resulting list suits them all.
    for (double fraction : {0.0, 0.27, 0.5, 0.77, 1.0}) {
      const auto eval = [&](double t, VekKnotSide side) {
        VekSurParam param;
        param[direction] = t;
        param[other] = limits[other].At(fraction);
        const VekSurEvalResult jet = surface.Eval(param, 1, side, side);
        return Station{jet.point, direction == VekSurDirection::kU ? jet.du : jet.dv};
      };
      if (TurnBetween(eval, low, high, epsilon) > kSurfaceStepAngle) return true;
    }
    return false;
  });
}

std::vector<double> Subdivided(const std::vector<double>& params, int parts) {
  std::vector<double> result{params.front()};
  for (size_t i = 1; i < params.size(); ++i) {
    // {0, 1, 3} in 2 parts gives {0, 0.5, 1, 2, 3}. `lerp` at 1 returns its end exactly, so the
    // given parameters survive unrounded.
    for (int k = 1; k <= parts; ++k) result.push_back(std::lerp(params[i - 1], params[i], double(k) / parts));
  }
  return result;
}

}  // namespace vek::geometry

std::vector<VekCrvParam> VekSampleCurve(const VekCurve& curve, const VekCrvLimits& limits, double max_angle) {
  using namespace vek::geometry;
  RequireLimits(limits);
  RequirePositive(max_angle, "The angle between samples");
  // Even a single point gives two entries, equal ones, so the list has at least one step for
  // callers that divide by their number.
  if (limits.Span() == 0 || curve.AsLine()) return {limits.low, limits.high};
  const double epsilon = ToleranceOf(curve).SmallLength();
  const auto eval = [&](double t, VekKnotSide side) {
    const VekCrvEvalResult jet = curve.Eval(t, 1, side);
    return Station{jet.point, jet.d1};
  };
  const std::vector<double> knots = curve.GetKnots(limits);
  std::vector<double> params{knots.front()};
  const CurveSplitter<decltype(eval)> splitter{eval, epsilon, max_angle, params};
  for (size_t i = 1; i < knots.size(); ++i) {
    // Both ends are evaluated from inside the interval, so a corner at a knot does not count as a
    // bend on either side.
    splitter.Split(knots[i - 1], knots[i], eval(knots[i - 1], VekKnotSide::kAfter),
                   eval(knots[i], VekKnotSide::kBefore), 0);
  }
  return params;
}
