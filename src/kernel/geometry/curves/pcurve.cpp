#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "geometry/checks.h"
#include "geometry/curves/monotone_sampling.h"
#include "geometry/knots.h"

using namespace vek::geometry;

namespace {

/// The side of a surface's knot that a p-curve is on just before, or after, reaching it at that speed.
VekKnotSide SurfaceSide(double speed, double other_speed, bool before) {
  if (std::abs(speed) <= VekMathEpsilon * std::abs(other_speed)) return VekKnotSide::kInside;
  return SideOf(before == (speed > 0));
}

/// Samples with (u, v) as (x, y).
std::vector<CurveSample> SampleUV(const VekPCurve& curve, const VekCrvLimits& limits) {
  const auto in_plane = [&curve](double param, VekKnotSide side) {
    const VekPCrvEvalResult eval = curve.EvalUV(param, 1, side);
    return VekCrvEvalResult{{eval.point.u, eval.point.v, 0}, {eval.d1.u, eval.d1.v, 0}, {}, {}};
  };
  return SampleMonotone(in_plane, ArcBounds(limits, curve.GetInnerUVKnots(limits), kVekAllKnots));
}

VekSurParam UVOf(const CurveSample& sample) { return {sample.point.x, sample.point.y}; }

VekSurLimits BoxOf(const std::vector<CurveSample>& samples) {
  VekSurLimits box = VekSurLimits::Between(UVOf(samples.front()), UVOf(samples.front()));
  for (const CurveSample& sample : samples) box = box.Union(UVOf(sample));
  return box;
}

/// Where the curve's coordinate reaches `value` between two samples that lie on either side of it: the parameter next
/// to the last one below it, in the direction of `above`. Each step keeps the coordinate below the value at `below`
/// and not below it at `above`, so wherever the coordinate is monotone between the samples the answer is that of
/// halving alone, to the last bit. Regula falsi with the Illinois rule narrows the bracket in a few steps; a step that
/// does not halve it is followed by a halving, and the halvings alone are as many as halving alone would take.
/// The coordinate of a line in the parameter plane, rounded, never turns back: once the parameter next to `above`
/// lies below the value, no later step can move `above`, and that answer is given at once.
double FindCrossing(const VekPCurve& curve, VekSurDirection direction, double value, const CurveSample& low,
                    const CurveSample& high) {
  constexpr int kHalvings = 64, kMaxGuesses = 16;
  const bool is_monotone = curve.IsATypeOf(VekGeometricType::kPLine);
  double below = low.param, above = high.param;
  double below_gap = UVOf(low)[direction] - value, above_gap = UVOf(high)[direction] - value;
  int guesses = 0, halvings = 0, last_moved = 0;
  bool may_guess = true;
  while (halvings < kHalvings) {
    const double middle = (below + above) / 2;
    if (middle == below || middle == above) break;
    const double width = std::abs(above - below);
    double t = middle;
    if (may_guess && guesses < kMaxGuesses && below_gap < 0 && above_gap >= 0) {
      const double guess = below + (above - below) * (below_gap / (below_gap - above_gap));
      if ((guess - below) * (guess - above) < 0) t = guess;
    }
    const bool is_guess = t != middle;
    (is_guess ? guesses : halvings) += 1;
    const double gap = curve.EvalUV(t)[direction] - value;
    if (gap < 0) {
      below = t, below_gap = gap;
      if (last_moved < 0) above_gap /= 2;
      last_moved = -1;
    } else {
      above = t, above_gap = gap;
      if (last_moved > 0) below_gap /= 2;
      last_moved = 1;
      if (is_monotone && is_guess) {
        const double next = std::nextafter(above, below);
        if (next != below && curve.EvalUV(next)[direction] - value < 0) break;
      }
    }
    may_guess = !is_guess || std::abs(above - below) <= width / 2;
  }
  return above;
}

/// The range of the coordinate that the curve's samples span, in which it may cross the surface's knots; none where
/// the curve runs along a knot line, about which it wavers by rounding only.
std::optional<VekCrvLimits> CrossedRange(const VekSurLimits& box, VekSurDirection direction) {
  const VekCrvLimits range = box[direction];
  if (range.Span() <= VekMathEpsilon * (1 + std::abs(range.low))) return std::nullopt;
  return range;
}

void AppendCrossings(const VekPCurve& curve, const std::vector<CurveSample>& samples, VekSurDirection direction,
                     std::vector<VekKnot>& crossings) {
  const VekSurface& surface = curve.GetSurface();
  const std::optional<VekCrvLimits> range = CrossedRange(BoxOf(samples), direction);
  if (!range) return;
  const std::vector<VekKnot> knots = surface.GetInnerKnots(direction, *range);
  // A step crosses the knots that one of its ends lies below and the other does not: of knots in order, those above
  // its lower end and not above its higher one.
  const bool in_order = std::ranges::is_sorted(knots, {}, &VekKnot::param);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double from = UVOf(samples[i - 1])[direction], to = UVOf(samples[i])[direction];
    auto first = knots.begin(), last = knots.end();
    if (in_order && std::isfinite(from) && std::isfinite(to)) {
      if (from == to) continue;
      const auto param_of = [](const VekKnot& knot) { return knot.param; };
      first = std::ranges::upper_bound(knots, std::min(from, to), {}, param_of);
      last = std::ranges::upper_bound(first, knots.end(), std::max(from, to), {}, param_of);
    }
    for (auto knot = first; knot != last; ++knot) {
      const bool starts_below = from < knot->param;
      if (starts_below == (to < knot->param)) continue;
      const CurveSample& below = samples[starts_below ? i - 1 : i];
      const CurveSample& above = samples[starts_below ? i : i - 1];
      crossings.push_back({FindCrossing(curve, direction, knot->param, below, above), knot->continuity});
    }
  }
}

/// Sorts the knots, unites those that coincide and drops those at the limits.
std::vector<VekKnot> Tidy(std::vector<VekKnot> knots, const VekCrvLimits& limits) {
  std::ranges::stable_sort(knots, {}, &VekKnot::param);
  const double tolerance = KnotTolerance(limits);
  std::vector<VekKnot> distinct;
  for (const VekKnot& knot : knots) {
    if (!limits.Contains(knot.param, -tolerance)) continue;
    if (distinct.empty() || knot.param - distinct.back().param > tolerance) {
      distinct.push_back(knot);
    } else if (knot.continuity < distinct.back().continuity) {
      distinct.back() = knot;
    }
  }
  return distinct;
}

/// A box in (u, v) round every sample of the curve over `limits`, known without sampling.
struct SpanBox {
  VekSurLimits box;
  bool exact;  ///< the box of the samples itself, not one round it
};

// Each coordinate of a line is origin + t x velocity, which rounds monotonically in t: the box of any samples from end
// to end is that of the ends. A spline with clamped ends and positive weights is, over its knots, a convex combination
// of its control points: their box, widened by far more than the rounding of an evaluation, holds its samples.
std::optional<SpanBox> SpanBoxOf(const VekPCurve& curve, const VekCrvLimits& limits) {
  if (curve.IsATypeOf(VekGeometricType::kPLine))
    return SpanBox{VekSurLimits::Between(curve.EvalUV(limits.low), curve.EvalUV(limits.high)), true};
  const auto* spline = curve.As<VekPNurbs>();
  if (!spline) return std::nullopt;
  const VekPNurbsData data = spline->GetData();
  const VekKnotVector& basis = data.knots;
  const int ends = basis.degree + 1;
  if (basis.periodic || data.points.empty() || basis.multiplicities.empty() || basis.multiplicities.front() != ends ||
      basis.multiplicities.back() != ends || !basis.GetLimits().Contains(limits)) {
    return std::nullopt;
  }
  if (!std::ranges::all_of(data.weights, [](double weight) { return weight > 0; })) return std::nullopt;
  VekSurLimits box = VekSurLimits::Between(data.points.front(), data.points.front());
  double size = 0;
  for (const VekSurParam& point : data.points) {
    box = box.Union(point);
    size = std::max({size, std::abs(point.u), std::abs(point.v)});
  }
  if (!std::isfinite(size)) return std::nullopt;
  const double margin = 1e-9 * size + VekMathEpsilon;
  for (VekCrvLimits* range : {&box.u, &box.v}) *range = {range->low - margin, range->high + margin};
  return SpanBox{box, false};
}

}  // namespace

VekPCurve::VekPCurve(VekGeoFactory& factory, VekSurface& surface) : VekCurve(factory), surface_(&surface) {
  RequireSameFactory(factory, surface);
}

VekMathPoint VekPCurve::EvalPoint(VekCrvParam param) const { return surface_->EvalPoint(EvalUV(param)); }

VekCrvEvalResult VekPCurve::Evaluate(VekCrvParam param, int order, bool before) const {
  if (order == 0) return {EvalPoint(param), {}, {}, {}};
  const auto [uv, a, b, c] = EvaluateUV(param, order, before);
  const VekSurEvalResult s = surface_->Eval(uv, order, SurfaceSide(a.u, a.v, before), SurfaceSide(a.v, a.u, before));
  const auto first = [&s](const VekSurParam& p) { return p.u * s.du + p.v * s.dv; };
  const auto second = [&s](const VekSurParam& p, const VekSurParam& q) {
    return p.u * q.u * s.duu + (p.u * q.v + p.v * q.u) * s.duv + p.v * q.v * s.dvv;
  };
  VekCrvEvalResult result{s.point, first(a), {}, {}};
  if (order >= 2) result.d2 = second(a, a) + first(b);
  if (order >= 3) {
    const VekMathVector third =
        a.u * a.u * (a.u * s.duuu + 3 * a.v * s.duuv) + a.v * a.v * (3 * a.u * s.duvv + a.v * s.dvvv);
    result.d3 = third + 3 * second(a, b) + first(c);
  }
  return result;
}

VekSurLimits VekPCurve::GetUVBox(const VekCrvLimits& limits) const {
  if (IsATypeOf(VekGeometricType::kPLine)) return VekSurLimits::Between(EvalUV(limits.low), EvalUV(limits.high));
  return BoxOf(SampleUV(*this, limits));
}

std::vector<VekKnot> VekPCurve::GetInnerUVKnots(const VekCrvLimits&) const { return {}; }

std::vector<VekKnot> VekPCurve::GetInnerKnots(const VekCrvLimits& limits) const {
  std::vector<VekKnot> knots = GetInnerUVKnots(limits);
  if (surface_->IsATypeOf(VekGeometricType::kElementarySurface)) return knots;
  if (const std::optional<SpanBox> box = SpanBoxOf(*this, limits)) {
    const auto crosses_none = [&](VekSurDirection direction) {
      const std::optional<VekCrvLimits> range = box->exact ? CrossedRange(box->box, direction) : box->box[direction];
      return !range || surface_->GetInnerKnots(direction, *range).empty();
    };
    if (crosses_none(VekSurDirection::kU) && crosses_none(VekSurDirection::kV)) return Tidy(std::move(knots), limits);
  }
  const std::vector<CurveSample> samples = SampleUV(*this, limits);
  AppendCrossings(*this, samples, VekSurDirection::kU, knots);
  AppendCrossings(*this, samples, VekSurDirection::kV, knots);
  return Tidy(std::move(knots), limits);
}

void VekPCurve::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(surface_); }

VekGeometry* VekPCurve::Clone(VekCloneManager& manager) const { return CopyOnto(manager.Image(*surface_)); }
