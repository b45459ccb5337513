/*
 * Fits one quintic spline to a section function in rounds of interpolation and checking. The
 * breaks and the two limits are the first nodes; each round turns the nodes into knots,
 * interpolates, tests the spans and has the failing ones refined, until none fails. Values of the
 * function are kept from round to round, while the spline is made anew. Coordinates come in groups
 * of four, the fourth being the weight.
 */
#include "freeform/swept/engine/section_fit.h"

#include <vek/base/error.h>
#include <vek/math/vector.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "geometry/operators/fitting/spline_basis.h"

namespace vek::freeform {
namespace {

constexpr int kDegree = 5;
/// Depending on the multiplicity of the knots, the error peaks near the ends of a span, at its quarters or in its
/// middle.
/// The fractions are not round, so that a section that turns a whole number of times does not seem to stand still.
constexpr std::array kCheckedFractions{0.0707106781, 0.4812118251, 0.7853981634};
constexpr std::size_t kMaxAddedSpans = 20000;

/// The breaks strictly inside the limits, increasing and distinct.
std::vector<VekKnot> MergeBreaks(const SectionFit& fit) {
  std::vector<VekKnot> sorted = fit.breaks, merged;
  std::ranges::stable_sort(sorted, {}, &VekKnot::param);
  for (const VekKnot& knot : sorted) {
    // The negative margin shrinks the limits, so a break within the resolution of an end is
    // dropped and the end's own knots stand for it.
    if (!fit.limits.Contains(knot.param, -fit.param_resolution)) continue;
    if (merged.empty() || knot.param - merged.back().param > fit.param_resolution) {
      merged.push_back(knot);
    } else if (knot.continuity < merged.back().continuity) {
      // The less smooth break wins together with its parameter: at a resolution of 0.01,
      // continuity 2 at 1.000 followed by continuity 0 at 1.004 leaves just the second.
      merged.back() = knot;
    }
  }
  return merged;
}

class Fitter {
 public:
  explicit Fitter(const SectionFit& fit) : fit_(fit), breaks_(MergeBreaks(fit)), fitted_(fit.dimension) {
    nodes_.push_back(fit.limits.low);
    for (const VekKnot& knot : breaks_) nodes_.push_back(knot.param);
    nodes_.push_back(fit.limits.high);
    offsets_.reserve(8 * nodes_.size());
    values_.reserve(8 * nodes_.size() * fit.dimension);
  }

  VekSpline Run() {
    const std::size_t max_spans = kMaxAddedSpans + 32 * nodes_.size();
    for (;;) {
      const auto sample = [&](double t, std::span<double> value) { std::ranges::copy(ValueAt(t), value.begin()); };
      VekSpline spline = VekSpline::OnKnots(sample, fit_.dimension, kDegree, MakeKnots());
      std::vector<bool> missed(nodes_.size() - 1);
      for (std::size_t span = 0; span < missed.size(); ++span) missed[span] = Misses(spline, span);
      MarkNegativeWeights(spline, missed);
      if (std::find(missed.begin(), missed.end(), true) == missed.end()) return spline;
      // The knots keep the spline continuous, so it misses a jump however short the span is.
      // Refinement would then go on up to `max_spans`, and its failure is reported as a jump.
      if (VekCatch([&] { nodes_ = geometry::Refined(nodes_, std::move(missed), max_spans); })) {
        VekThrow<VekGeoOpInError>(
            "GeoOpInSweepDiscontinuousSection",
            "the section jumps inside an arc of the guide: at a corner, a cusp or a step of a law");
      }
    }
  }

 private:
  std::vector<double> MakeKnots() const {
    std::vector<double> knots(kDegree, nodes_.front());
    auto next = breaks_.begin();
    for (double node : nodes_) {
      const bool is_break = next != breaks_.end() && next->param == node;
      // Continuity 2 gives three equal knots and continuity 0 gives five; the clamp stops at five
      // so that the spline stays connected. With the five copies added outside the loop, each end
      // has six.
      knots.insert(knots.end(), is_break ? std::clamp(kDegree - next++->continuity, 1, kDegree) : 1, node);
    }
    knots.insert(knots.end(), kDegree, nodes_.back());
    return knots;
  }

  /// Values are kept, since a round leaves most spans as they were.
  std::span<const double> ValueAt(double t) {
    // Offsets are stored because growing `values_` may move its memory. For the same reason a
    // returned span holds only until the next new parameter is asked for.
    const auto [entry, is_new] = offsets_.try_emplace(t, values_.size());
    if (is_new) {
      values_.resize(values_.size() + fit_.dimension);
      const std::span<double> value = std::span(values_).last(fit_.dimension);
      fit_.function(fit_.limits.Clamp(t), value);
      if (!std::ranges::all_of(value, [](double x) { return std::isfinite(x); })) {
        VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidSection", "a section of the sweep is not finite");
      }
    }
    return std::span(values_).subspan(entry->second, fit_.dimension);
  }

  bool Misses(const VekSpline& spline, std::size_t span) {
    const VekCrvLimits limits{nodes_[span], nodes_[span + 1]};
    const double allowed = limits.Span() < fit_.short_span ? fit_.loose_tolerance : fit_.tolerance;
    return std::ranges::any_of(kCheckedFractions, [&](double fraction) {
      spline.Eval(limits.At(fraction), 0, fitted_);
      return !IsWithin(ValueAt(limits.At(fraction)), allowed);
    });
  }

  bool IsWithin(std::span<const double> exact, double allowed) const {
    for (int k = 0; k < fit_.dimension; k += 4) {
      const double *a = &exact[k], *b = &fitted_[k];
      const VekMathVector offset = VekMathVector(a[0], a[1], a[2]) / a[3] - VekMathVector(b[0], b[1], b[2]) / b[3];
      // A weight off by 1e-5 with a size of 100 adds 0.001 to the distance between the points. The
      // negated comparison makes a NaN count as a miss.
      if (!(offset.Norm() + fit_.size * std::abs(1 - b[3] / a[3]) <= allowed)) return false;
    }
    return true;
  }

  void MarkNegativeWeights(const VekSpline& spline, std::vector<bool>& missed) const {
    const std::vector<double>& coefficients = spline.GetCoefficients();
    for (std::size_t k = 3; k < coefficients.size(); k += 4) {
      if (coefficients[k] > 0) continue;
      // Pole i acts between knots i and i + 6, so knot i + 3 is the middle of its reach. In
      // dimension 8, k = 19 belongs to pole 2 and gives knot 5.
      const double t = spline.GetKnots()[k / fit_.dimension + kDegree / 2 + 1];
      // Leaving the end nodes out of the search keeps the index on a real span, even for a knot at
      // either limit.
      missed[std::upper_bound(nodes_.begin() + 1, nodes_.end() - 1, t) - nodes_.begin() - 1] = true;
    }
  }

  const SectionFit& fit_;
  std::vector<VekKnot> breaks_;
  std::vector<double> nodes_;
  std::unordered_map<double, std::size_t> offsets_;
  std::vector<double> values_;
  std::vector<double> fitted_;
};

}  // namespace

VekSpline FitSections(const SectionFit& fit) { return Fitter(fit).Run(); }

}  // namespace vek::freeform
