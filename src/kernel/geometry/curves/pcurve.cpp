#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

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

double FindCrossing(const VekPCurve& curve, VekSurDirection direction, double value, double below, double above) {
  for (int i = 0; i < 64; ++i) {
    const double middle = (below + above) / 2;
    if (middle == below || middle == above) break;
    (curve.EvalUV(middle)[direction] < value ? below : above) = middle;
  }
  return above;
}

void AppendCrossings(const VekPCurve& curve, const std::vector<CurveSample>& samples, VekSurDirection direction,
                     std::vector<VekKnot>& crossings) {
  const VekSurface& surface = curve.GetSurface();
  // A curve that runs along a knot line wavers about it by rounding only.
  const VekCrvLimits range = BoxOf(samples)[direction];
  if (range.Span() <= VekMathEpsilon * (1 + std::abs(range.low))) return;
  for (const VekKnot& knot : surface.GetInnerKnots(direction, range)) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const bool starts_below = UVOf(samples[i - 1])[direction] < knot.param;
      if (starts_below == (UVOf(samples[i])[direction] < knot.param)) continue;
      const double below = samples[starts_below ? i - 1 : i].param;
      const double above = samples[starts_below ? i : i - 1].param;
      crossings.push_back({FindCrossing(curve, direction, knot.param, below, above), knot.continuity});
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
  const std::vector<CurveSample> samples = SampleUV(*this, limits);
  AppendCrossings(*this, samples, VekSurDirection::kU, knots);
  AppendCrossings(*this, samples, VekSurDirection::kV, knots);
  return Tidy(std::move(knots), limits);
}

void VekPCurve::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(surface_); }

VekGeometry* VekPCurve::Clone(VekCloneManager& manager) const { return CopyOnto(manager.Image(*surface_)); }
