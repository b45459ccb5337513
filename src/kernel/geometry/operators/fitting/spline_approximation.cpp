/*
 * Approximates a vector function on an interval by a spline within a tolerance. The interval is
 * cut at the breaks, a StretchFitter fits each stretch on its own, and the pieces are appended in
 * order. A fitter works in rounds: it solves for the poles on the present nodes, measures the
 * error of each span against the values that Samples keeps, and has the spans that miss halved,
 * until none misses or Refined throws. Samples owns the nodes that the fitter reads, so a
 * refinement is what the next round's fit sees.
 */
#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace vek::geometry;

namespace {

/// The peak of the error lies between samples, so the samples must do a little better than the tolerance.
constexpr double kSampledShare = 0.8;
constexpr size_t kMaxAddedSpans = 50000;

// Halving relies on this being even: the middle of a span is then a site, and old site s becomes
// site 2s counted from the start of the left half. Of the 16 sites of two halves, 8 are thus known
// already.
constexpr int kSitesPerSpan = 8;
/// Off the grid, where a function that repeats in step with the samples shows itself, and close to the ends of a span.
constexpr std::array kProbeShares{0.047, 0.4377, 0.9561};

/// The values of a function at the eighths of each span. Halving a span keeps those that are known.
class Samples {
 public:
  // The function is kept by reference and must outlive the samples. The size of probes_ is read
  // from nodes_, not from the moved argument, which works because nodes_ is declared first.
  Samples(const VekVectorFunction& function, int dimension, std::vector<double> nodes)
      : function_(function), dimension_(dimension), nodes_(std::move(nodes)), probes_(nodes_.size() - 1) {
    for (size_t span = 0; span < probes_.size(); ++span) {
      for (int site = 0; site < kSitesPerSpan; ++site) Append(values_, ParamAt(span, site));
    }
    Append(values_, nodes_.back());
  }

  const std::vector<double>& GetNodes() const { return nodes_; }
  // `site` is fractional so that the half sites of a refinement and the probe shares can use the
  // same formula. Site 0 gives the node itself, exactly.
  double ParamAt(size_t span, double site) const {
    return std::lerp(nodes_[span], nodes_[span + 1], site / kSitesPerSpan);
  }
  // A view into values_, which Refine invalidates. The last node is reached as site 0 of the span
  // one past the end.
  std::span<const double> At(size_t span, int site) const {
    return std::span(values_).subspan((span * kSitesPerSpan + site) * dimension_, dimension_);
  }

  /// The value at kProbeShares[probe] of a span.
  std::span<const double> ProbeAt(size_t span, size_t probe) {
    // The probes of a span are evaluated together at the first request, so a span that is halved
    // before anyone asks costs no calls for them.
    if (probes_[span].empty()) {
      for (double share : kProbeShares) Append(probes_[span], ParamAt(span, share * kSitesPerSpan));
    }
    return std::span(probes_[span]).subspan(probe * dimension_, dimension_);
  }

  /// `nodes` are the present ones with the middles of some spans.
  void Refine(std::vector<double> nodes) {
    std::vector<double> values;
    std::vector<std::vector<double>> probes;
    values.reserve((nodes.size() * kSitesPerSpan) * dimension_);
    for (size_t span = 0; span < probes_.size(); ++span) {
      // probes.size() counts the new spans made so far, so nodes[probes.size()] is where this span
      // starts among the new nodes. The node after it differs from the old end just when a middle
      // was put in.
      const bool is_halved = nodes[probes.size() + 1] != nodes_[span + 1];
      for (int site = 0; site < kSitesPerSpan; ++site) {
        std::ranges::copy(At(span, site), std::back_inserter(values));
        if (is_halved) Append(values, ParamAt(span, site + 0.5));
      }
      if (is_halved) {
        // Two empty entries: the probes of the whole span lie elsewhere in its halves, so they are
        // evaluated anew on demand.
        probes.resize(probes.size() + 2);
      } else {
        probes.push_back(std::move(probes_[span]));
      }
    }
    std::ranges::copy(At(probes_.size(), 0), std::back_inserter(values));
    // The old nodes and values are replaced last, since ParamAt and At read them throughout the
    // loop.
    nodes_ = std::move(nodes);
    values_ = std::move(values);
    probes_ = std::move(probes);
  }

 private:
  void Append(std::vector<double>& values, double t) const {
    values.resize(values.size() + dimension_);
    const std::span<double> value = std::span(values).last(dimension_);
    function_(t, value);
    RequireFinite(value, "A value of the function to approximate");
  }

  const VekVectorFunction& function_;
  int dimension_;
  std::vector<double> nodes_;
  std::vector<double> values_;
  std::vector<std::vector<double>> probes_;
};

/// Fits one smooth stretch by least squares, halving the spans that miss the tolerance.
class StretchFitter {
 public:
  // The initializers depend on the order of the members: JetAt reads samples_, dimension_,
  // options_ and nodes_, so the jets come after them. The function and the options are held by
  // reference and must outlive the fitter.
  StretchFitter(const VekVectorFunction& function, int dimension, const VekSplineApproximation& options,
                std::vector<double> nodes)
      : samples_(function, dimension, std::move(nodes)),
        dimension_(dimension),
        options_(options),
        nodes_(samples_.GetNodes()),
        start_jet_(JetAt(0)),
        end_jet_(JetAt(nodes_.size() - 1)) {}

  VekFittedSpline Run() {
    // The limit is fixed from the starting nodes, so many seeds raise it: 2 nodes allow 50128,
    // 1000 nodes 114000.
    const size_t max_spans = kMaxAddedSpans + 64 * nodes_.size();
    for (;;) {
      VekFittedSpline fit{Fit(), 0};
      std::vector<bool> missed(nodes_.size() - 1);
      for (size_t span = 0; span < missed.size(); ++span) {
        const double error = ErrorOn(fit.spline, span);
        missed[span] = !(error <= kSampledShare * options_.tolerance);
        fit.deviation = std::max(fit.deviation, error);
      }
      if (std::find(missed.begin(), missed.end(), true) == missed.end()) return fit;
      samples_.Refine(Refined(nodes_, std::move(missed), max_spans));
    }
  }

 private:
  // The value at a node followed by the derivatives the caller supplies, if any. Each end may fix
  // at most half of the degree + 1 poles of a single span, so that the two ends never claim the
  // same pole: degree 3 allows a value and one derivative, degree 2 the value alone.
  std::vector<double> JetAt(size_t node) const {
    const std::span<const double> value = samples_.At(node, 0);
    std::vector<double> jet(value.begin(), value.end());
    if (options_.derivatives) std::ranges::copy(options_.derivatives(nodes_[node], node > 0), std::back_inserter(jet));
    if (jet.size() % dimension_ != 0 || 2 * jet.size() > size_t(options_.degree + 1) * dimension_) {
      ThrowInvalidInput("The end derivatives of an approximation do not suit its degree.");
    }
    return jet;
  }

  // Constrained least squares: the first and last rows impose the end jets, the rows between are
  // normal equations. There are spans + degree poles, and two basis functions that share a span
  // are at most `degree` apart, which gives the half width.
  VekSpline Fit() {
    const int degree = options_.degree;
    std::vector<double> knots = ClampedKnots(nodes_, degree);
    const int count = static_cast<int>(knots.size()) - degree - 1;
    BandedSystem system(count, degree);
    std::vector<double> poles(size_t(count) * dimension_);
    const int first_free = static_cast<int>(start_jet_.size()) / dimension_;
    const int end_free = count - static_cast<int>(end_jet_.size()) / dimension_;

    // The rows of the free poles are the normal equations, taken about the start so that far curves lose no digits.
    for (size_t span = 0; span + 1 < nodes_.size(); ++span) {
      // Weighing by the width makes the sum resemble an integral, so a region that was halved
      // often does not outweigh the rest by its denser sites. The last node needs no term: only
      // the last pole has weight there, and that one is imposed.
      const double weight = nodes_[span + 1] - nodes_[span];
      for (int site = 0; site < kSitesPerSpan; ++site) {
        const BasisRow basis = EvalBasis(knots, degree, samples_.ParamAt(span, site));
        const std::span<const double> value = samples_.At(span, site);
        for (int row = std::max(basis.first, first_free); row < std::min(basis.first + degree + 1, end_free); ++row) {
          const double share = weight * basis.values[row - basis.first];
          for (int j = 0; j <= degree; ++j) system.At(row, basis.first + j) += share * basis.values[j];
          for (int k = 0; k < dimension_; ++k)
            poles[size_t(row) * dimension_ + k] += share * (value[k] - start_jet_[k]);
        }
      }
    }
    const auto impose = [&](int row, double t, int order, const std::vector<double>& jet) {
      // A derivative of order r at an end involves just the r + 1 poles nearest to it. Row r from
      // that end therefore has a nonzero diagonal, which elimination without pivoting needs.
      system.SetRow(row, EvalBasis(knots, degree, t, order), degree);
      for (int k = 0; k < dimension_; ++k) {
        // Only the value is taken relative to the start; a constant shift leaves derivatives as
        // they are.
        poles[size_t(row) * dimension_ + k] = jet[order * dimension_ + k] - (order == 0 ? start_jet_[k] : 0);
      }
    };
    for (int row = 0; row < first_free; ++row) impose(row, nodes_.front(), row, start_jet_);
    for (int row = end_free; row < count; ++row) impose(row, nodes_.back(), count - 1 - row, end_jet_);
    system.Solve(poles, dimension_);
    // The basis functions sum to one, so adding the start value to each pole moves the whole curve
    // back by it.
    for (size_t i = 0; i < poles.size(); ++i) poles[i] += start_jet_[i % dimension_];
    return {degree, dimension_, std::move(knots), std::move(poles)};
  }

  double ErrorOn(const VekSpline& spline, size_t span) {
    double error = 0;
    for (int site = 0; site < kSitesPerSpan; ++site) {
      error = std::max(error, ErrorAt(spline, samples_.ParamAt(span, site), samples_.At(span, site)));
    }
    // Probes cost extra calls of the function, so they are skipped once the sites exceed the
    // tolerance: the span will be halved anyway. A span that passes has had them all checked.
    for (size_t probe = 0; probe < kProbeShares.size() && error <= options_.tolerance; ++probe) {
      const double t = samples_.ParamAt(span, kProbeShares[probe] * kSitesPerSpan);
      error = std::max(error, ErrorAt(spline, t, samples_.ProbeAt(span, probe)));
    }
    return error;
  }

  double ErrorAt(const VekSpline& spline, double t, std::span<const double> exact) {
    fitted_.resize(dimension_);
    spline.Eval(t, 0, fitted_);
    const std::span<const double> fitted = fitted_;
    if (options_.distance) return options_.distance(exact, fitted);
    // A value may hold several points, and the worst one counts: dimension 6 with point_dimension
    // 3 gives the larger of two distances. Otherwise the whole value is one point.
    const size_t step = options_.point_dimension > 0 ? options_.point_dimension : dimension_;
    double error = 0;
    for (size_t k = 0; k < exact.size(); k += step) {
      error = std::max(error, Distance(exact.subspan(k, step), fitted.subspan(k, step)));
    }
    return error;
  }

  Samples samples_;
  int dimension_;
  const VekSplineApproximation& options_;
  // Refers to the vector inside samples_, so it shows the new nodes after Refine.
  const std::vector<double>& nodes_;
  std::vector<double> start_jet_;
  std::vector<double> end_jet_;
  std::vector<double> fitted_;
};

}  // namespace

VekFittedSpline VekApproximateSpline(const VekVectorFunction& function, int dimension, double low, double high,
                                     const VekSplineApproximation& options) {
  RequireInterval(low, high);
  RequirePositive(options.tolerance, "The tolerance of an approximation");
  if (dimension < 1 || options.degree < 2 || options.degree > 7 ||
      (options.point_dimension > 0 && dimension % options.point_dimension != 0)) {
    ThrowInvalidInput("The degree or dimension of an approximation is out of range.");
  }
  std::vector<double> seeds = options.seeds;
  RequireFinite(seeds, "A seed of an approximation");
  std::ranges::sort(seeds);

  const std::vector<double> breaks = Subdivision(low, high, options.breaks);
  std::optional<VekFittedSpline> whole;
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    // The seeds after one break up to and including the next, found by binary search, hence the
    // sort above. Subdivision drops those that fall on the ends.
    const std::span<const double> inside(std::ranges::upper_bound(seeds, breaks[i]),
                                         std::ranges::upper_bound(seeds, breaks[i + 1]));
    VekFittedSpline stretch =
        StretchFitter(function, dimension, options, Subdivision(breaks[i], breaks[i + 1], inside)).Run();
    if (!whole) {
      whole = std::move(stretch);
    } else {
      whole->spline.Append(stretch.spline);
      whole->deviation = std::max(whole->deviation, stretch.deviation);
    }
  }
  return std::move(*whole);
}
