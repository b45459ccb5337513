#include "freeform/swept/engine/folds.h"

#include <vek/math/solvers.h>

#include <algorithm>

#include "geometry/operators/fitting/spline_basis.h"

namespace vek::freeform {
namespace {

/// Borders are left out, since a section or a rail may be a point there.
std::vector<double> Middles(std::span<const double> params) {
  std::vector<double> middles;
  for (std::size_t i = 1; i < params.size(); ++i) middles.push_back((params[i - 1] + params[i]) / 2);
  return middles;
}

std::vector<Probe> MakeProbes(const Strip& strip, int profile_arc, std::span<const VekCrvParam> params,
                              int orders = 2) {
  std::vector<Probe> probes;
  probes.reserve(params.size());
  for (VekCrvParam param : params) probes.push_back(strip.MakeProbe({profile_arc, param}, orders));
  return probes;
}

/// The fitted controls at one t, with their derivatives up to an order (two unless fewer are asked for), summed as the
/// fit sums them; the derivatives beyond that order are left at 0. A strip's fit carries the controls
/// of every arc of the profile, and a probe weighs a few of one arc: only the controls from the first to the last that
/// the probes weigh are summed, and the others are left at 0. A probe at a parameter between those of two of them
/// weighs none but these.
class Jets {
 public:
  Jets(const Strip& strip, std::span<const Probe> probes, int orders = 2)
      : fit_(strip.GetFit()), dimension_(fit_.GetDimension()), orders_(orders), values_(3 * dimension_) {
    if (probes.empty()) return;
    int first = probes.front().first, end = first + probes.front().count;
    for (const Probe& probe : probes)
      first = std::min(first, probe.first), end = std::max(end, probe.first + probe.count);
    low_ = 4 * first;
    high_ = std::min(4 * end, dimension_);
  }

  std::span<const double> At(VekCrvParam t) {
    std::array<geometry::BasisRow, 3> rows;
    geometry::EvalBasisRows(fit_.GetKnots(), fit_.GetDegree(), t, std::span(rows).first(orders_ + 1));
    const int count = fit_.GetDegree() + 1;
    std::array<const double*, VekSpline::kMaxDegree + 1> poles;
    for (int i = 0; i < count; ++i) poles[i] = fit_.GetPole(rows[0].first + i).data();
    for (int derivative = 0; derivative <= orders_; ++derivative) {
      geometry::SumWeightedPoles(std::span(rows[derivative].values).first(count), std::span(poles).first(count), low_,
                                 high_, &values_[derivative * dimension_]);
    }
    return values_;
  }

  /// Of the last values: the controls (0) or their derivative of that order.
  std::span<const double> Order(int derivative) const {
    return std::span(values_).subspan(derivative * dimension_, dimension_);
  }

 private:
  const VekSpline& fit_;
  int dimension_;
  int orders_;
  std::vector<double> values_;
  int low_ = 0;
  int high_ = 0;
};

/// A point that stands still is not twisted, and the derivative of a fit is not exact.
constexpr double kStillShare = 1e-3;
/// Below this share of the guide's speed, a twist may hide between two samples.
constexpr double kSlowShare = 0.2;

/// How fast the slowest point of a profile arc passes through the section plane, as a share of the guide's mean speed.
class Advance {
 public:
  Advance(const Strip& strip, int profile_arc)
      : strip_(strip),
        profile_arc_(profile_arc),
        params_(strip.SampleProfile(profile_arc, 25, 3)),
        probes_(MakeProbes(strip, profile_arc, params_, 0)),
        speeds_(params_.size()),
        jets_(strip, probes_, 1) {
    const VekCrvLimits& inside = strip.GetStretch().inside;
    const auto w_at = [&](double fraction) { return strip.GetContext().path.ToW(strip.GetPlace(inside.At(fraction))); };
    unit_ = (w_at(0.51) > w_at(0.49) ? 1 : -1) * strip.GetArcLength() / strip.GetLimits().Span();
  }

  double operator()(VekCrvParam t) {
    const VekMathVector ahead = strip_.GetContext().path.GetPlane(strip_.GetPlace(t)).GetNormal() / unit_;
    jets_.At(t);
    const std::span<const double> controls = jets_.Order(0), rates = jets_.Order(1);
    for (std::size_t i = 0; i < probes_.size(); ++i) speeds_[i] = probes_[i].EvalAlong(controls, rates).Dot(ahead);
    const auto slowest = std::ranges::min_element(speeds_);
    const auto between = std::abs(*slowest) < kSlowShare ? GuessSlowest(slowest - speeds_.begin()) : std::nullopt;
    if (!between) return *slowest;
    return std::min(*slowest, strip_.MakeProbe({profile_arc_, *between}, 0).EvalAlong(controls, rates).Dot(ahead));
  }

 private:
  /// The low point of the parabola through the three samples around one.
  std::optional<VekCrvParam> GuessSlowest(std::ptrdiff_t sample) const {
    const std::ptrdiff_t i = std::clamp<std::ptrdiff_t>(sample, 1, std::ssize(params_) - 2);
    const auto slope = [&](std::ptrdiff_t k) { return (speeds_[k + 1] - speeds_[k]) / (params_[k + 1] - params_[k]); };
    const double bend = (slope(i) - slope(i - 1)) / (params_[i + 1] - params_[i - 1]);
    if (!(bend > 0)) return std::nullopt;
    return std::clamp((params_[i - 1] + params_[i] - slope(i - 1) / bend) / 2, params_[i - 1], params_[i + 1]);
  }

  const Strip& strip_;
  int profile_arc_;
  std::vector<VekCrvParam> params_;
  std::vector<Probe> probes_;
  std::vector<double> speeds_;
  Jets jets_;
  double unit_;
};

/// The advance at the given t, and at the bottom of each dip between them that may hold a twist; in order.
std::vector<VekMathExtremum> SampleAdvance(Advance& advance, std::span<const VekCrvParam> params) {
  std::vector<VekMathExtremum> samples;
  for (VekCrvParam t : params) samples.push_back({t, advance(t)});
  for (std::size_t i = 0; i < params.size(); ++i) {
    const VekMathExtremum before = samples[i - (i > 0)], at = samples[i];
    const VekMathExtremum after = samples[std::min(i + 1, params.size() - 1)];
    const double rise = std::max(before.value, after.value) - at.value;
    const bool is_dip = at.value <= std::min(before.value, after.value) && rise > kStillShare;
    if (!is_dip || at.value < -kStillShare || at.value > kSlowShare) continue;
    samples.push_back(
        VekFindLocalMinimum([&](double t) { return advance(t); }, {before.x, after.x}, 1e-3 * (after.x - before.x)));
  }
  std::ranges::sort(samples, {}, &VekMathExtremum::x);
  return samples;
}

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
  Jets jets(strip, probes);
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
  const VekCrvLimits& inside = strip.GetStretch().inside;
  if (!inside.IsValid()) return {};
  Advance advance(strip, profile_arc);
  const std::vector<VekMathExtremum> samples = SampleAdvance(advance, strip.SampleGuide(inside, 9, 4));
  const auto is_twisted = [](const VekMathExtremum& sample) { return sample.value < -kStillShare; };
  // An area reaches to where the section stands still, unless it stands still all the way to the next sample.
  const auto find_border = [&](const VekMathExtremum& twisted, const VekMathExtremum& sound) {
    const double level = sound.value > 0 ? 0 : -kStillShare;
    const VekCrvLimits between = VekCrvLimits::Between(twisted.x, sound.x);
    return VekFindRoot([&](double t) { return advance(t) - level; }, {between.low, between.high}, 1e-8 * inside.Span());
  };

  std::vector<VekCrvLimits> twists;
  if (is_twisted(samples.front())) twists.push_back(inside);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const VekMathExtremum &before = samples[i - 1], &after = samples[i];
    if (is_twisted(after) && !is_twisted(before)) twists.push_back({find_border(after, before), inside.high});
    if (is_twisted(before) && !is_twisted(after)) twists.back().high = find_border(before, after);
  }
  std::erase_if(twists, [](const VekCrvLimits& twist) { return !twist.IsValid(); });
  return twists;
}

bool IsWrapped(const Strip& strip, int profile_arc, std::span<const VekCrvLimits> twists) {
  if (!strip.GetStretch().inside.IsValid()) return false;
  const std::vector<VekCrvParam> across = Middles(strip.SampleProfile(profile_arc, 13, 2));
  const std::vector<VekCrvParam> along = Middles(strip.SampleGuide(strip.GetStretch().inside, 13, 2));
  const std::vector<Probe> probes = MakeProbes(strip, profile_arc, across, 1);
  std::vector<VekMathVector> normals(probes.size());
  Jets jets(strip, probes, 1), other_jets(strip, probes, 1);
  for (std::size_t j = 0; j < along.size(); ++j) {
    const VekCrvLimits step{along[j - (j > 0)], along[j]};
    const VekCrvLimits around{step.low, along[std::min(j + 1, along.size() - 1)]};
    if (std::ranges::any_of(twists,
                            [&](const VekCrvLimits& twist) { return twist.Intersection(around).Span() >= 0; })) {
      std::ranges::fill(normals, VekMathVector());
      continue;
    }
    jets.At(along[j]);
    const std::span<const double> controls = jets.Order(0), rates = jets.Order(1);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      const VekMathVector normal = NormalOf(probes[i].EvalFirst(controls, rates));
      const auto on_rail = [&](double t) {
        other_jets.At(t);
        return NormalOf(probes[i].EvalFirst(other_jets.Order(0), other_jets.Order(1)));
      };
      const auto on_section = [&](double param) {
        return NormalOf(strip.MakeProbe({profile_arc, param}, 1).EvalFirst(controls, rates));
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
  Jets jets(strip, probes);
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
