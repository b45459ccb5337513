#include "freeform/swept/engine/folds.h"

#include <vek/math/solvers.h>

#include <algorithm>

namespace vek::freeform {
namespace {

/// Borders are left out, since a section or a rail may be a point there.
std::vector<double> Middles(std::span<const double> params) {
  std::vector<double> middles;
  for (std::size_t i = 1; i < params.size(); ++i) middles.push_back((params[i - 1] + params[i]) / 2);
  return middles;
}

std::vector<Probe> MakeProbes(const Strip& strip, int profile_arc, std::span<const VekCrvParam> params) {
  std::vector<Probe> probes;
  probes.reserve(params.size());
  for (VekCrvParam param : params) probes.push_back(strip.MakeProbe({profile_arc, param}));
  return probes;
}

/// The fitted controls at one t, with two derivatives.
class Jets {
 public:
  explicit Jets(const Strip& strip) : fit_(strip.GetFit()), values_(3 * fit_.GetDimension()) {}

  std::span<const double> At(VekCrvParam t) {
    fit_.Eval(t, 2, values_);
    return values_;
  }

 private:
  const VekSpline& fit_;
  std::vector<double> values_;
};

/// Null where the surface has none.
VekMathVector NormalOf(const VekSurEvalResult& jet) {
  const VekMathVector normal = jet.du.Cross(jet.dv);
  const bool is_regular = normal.SquareNorm() > 1e-16 * jet.du.SquareNorm() * jet.dv.SquareNorm();
  return is_regular ? normal.Normalized() : VekMathVector();
}

/// Whether normals that disagree at the ends of a range do so abruptly, not by turning quickly.
bool TurnsOver(VekFunctionRef<VekMathVector(double)> normal_at, VekCrvLimits range, VekMathVector low,
               VekMathVector high) {
  constexpr int kHalvings = 14;
  constexpr double kOpposite = -0.9;
  for (int i = 0; i < kHalvings && low.Dot(high) < 0; ++i) {
    const VekMathVector middle = normal_at(range.Middle());
    if (middle.SquareNorm() == 0) return true;
    if (low.Dot(middle) < middle.Dot(high)) {
      range.high = range.Middle(), high = middle;
    } else {
      range.low = range.Middle(), low = middle;
    }
  }
  return low.Dot(high) < kOpposite;
}

}  // namespace

bool SweepsArea(const Strip& strip, int profile_arc) {
  const double resolution = strip.GetContext().path.GetTolerance().Resolution();
  const std::vector<Probe> probes = MakeProbes(strip, profile_arc, strip.SampleProfile(profile_arc, 5, 1));
  Jets jets(strip);
  for (VekCrvParam t : Middles(strip.SampleGuide(strip.GetLimits(), 5, 1))) {
    const std::span<const double> controls = jets.At(t);
    VekSurEvalResult last = probes.front().Eval(controls);
    double width = 0, advance = 0;
    for (const Probe& probe : probes) {
      const VekSurEvalResult jet = probe.Eval(controls);
      width += (jet.point - last.point).Rejection((jet.dv + last.dv).Normalized()).Norm();
      advance = std::max(advance, jet.dv.Rejection(jet.du.Normalized()).Norm() * strip.GetLimits().Span());
      last = jet;
    }
    if (width > resolution / 2 && advance > resolution / 2) return true;
  }
  return false;
}

std::vector<VekCrvLimits> FindTwists(const Strip& strip, int profile_arc) {
  // A point that stands still is not twisted, and the derivative of a fit is not exact.
  constexpr double kStillShare = 1e-3;
  const SweepPath& path = strip.GetContext().path;
  const GuideStretch& stretch = strip.GetStretch();
  const VekCrvLimits& inside = stretch.inside;
  if (!inside.IsValid()) return {};
  const double sense = path.ToW(strip.GetPlace(inside.At(0.51))) > path.ToW(strip.GetPlace(inside.At(0.49))) ? 1 : -1;
  const std::vector<Probe> probes = MakeProbes(strip, profile_arc, strip.SampleProfile(profile_arc, 25, 3));
  const double mean_speed = stretch.arc.GetLength() / strip.GetLimits().Span();
  Jets jets(strip);
  const auto advance = [&](VekCrvParam t) {
    const VekMathVector ahead = sense * path.GetPlane(strip.GetPlace(t)).GetNormal();
    const std::span<const double> controls = jets.At(t);
    double least = VekMathInfinite;
    for (const Probe& probe : probes) least = std::min(least, probe.Eval(controls).dv.Dot(ahead));
    return least / mean_speed + kStillShare;
  };

  std::vector<VekCrvLimits> twists;
  const double precision = 1e-8 * inside.Span();
  VekCrvParam before = inside.low;
  bool was_twisted = false;
  for (VekCrvParam t : strip.SampleGuide(inside, 9, 4)) {
    const bool is_twisted = advance(t) < 0;
    if (is_twisted != was_twisted) {
      const VekCrvParam border = t == before ? t : VekFindRoot(advance, {before, t}, precision);
      if (is_twisted) twists.push_back({border, inside.high});
      if (was_twisted) twists.back().high = border;
    }
    before = t;
    was_twisted = is_twisted;
  }
  std::erase_if(twists, [](const VekCrvLimits& twist) { return !twist.IsValid(); });
  return twists;
}

bool IsWrapped(const Strip& strip, int profile_arc, std::span<const VekCrvLimits> twists) {
  if (!strip.GetStretch().inside.IsValid()) return false;
  const std::vector<VekCrvParam> across = Middles(strip.SampleProfile(profile_arc, 13, 2));
  const std::vector<VekCrvParam> along = Middles(strip.SampleGuide(strip.GetStretch().inside, 13, 2));
  const std::vector<Probe> probes = MakeProbes(strip, profile_arc, across);
  std::vector<VekMathVector> normals(probes.size());
  Jets jets(strip), other_jets(strip);
  for (std::size_t j = 0; j < along.size(); ++j) {
    const VekCrvLimits step{along[j - (j > 0)], along[j]};
    const VekCrvLimits around{step.low, along[std::min(j + 1, along.size() - 1)]};
    if (std::ranges::any_of(twists,
                            [&](const VekCrvLimits& twist) { return twist.Intersection(around).Span() >= 0; })) {
      std::ranges::fill(normals, VekMathVector());
      continue;
    }
    const std::span<const double> controls = jets.At(along[j]);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const VekMathVector normal = NormalOf(probes[i].Eval(controls));
      const auto on_rail = [&](double t) { return NormalOf(probes[i].Eval(other_jets.At(t))); };
      const auto on_section = [&](double param) {
        return NormalOf(strip.MakeProbe({profile_arc, param}).Eval(controls));
      };
      if (TurnsOver(on_rail, step, normals[i], normal)) return true;
      if (i > 0 && TurnsOver(on_section, {across[i - 1], across[i]}, normals[i - 1], normal)) return true;
      normals[i] = normal;
    }
  }
  return false;
}

bool IsSharp(const Strip& strip, int profile_arc) {
  if (!strip.GetStretch().inside.IsValid()) return false;
  const double radius = 5 * strip.GetContext().path.GetTolerance().Resolution();
  const std::vector<Probe> probes = MakeProbes(strip, profile_arc, Middles(strip.SampleProfile(profile_arc, 9, 1)));
  Jets jets(strip);
  for (VekCrvParam t : Middles(strip.SampleGuide(strip.GetStretch().inside, 6, 1))) {
    const std::span<const double> controls = jets.At(t);
    for (const Probe& probe : probes) {
      const VekSurEvalResult jet = probe.Eval(controls);
      const VekMathVector normal = NormalOf(jet);
      if (radius * std::abs(jet.duu.Dot(normal)) > jet.du.SquareNorm()) return true;
      if (radius * std::abs(jet.dvv.Dot(normal)) > jet.dv.SquareNorm()) return true;
    }
  }
  return false;
}

}  // namespace vek::freeform
