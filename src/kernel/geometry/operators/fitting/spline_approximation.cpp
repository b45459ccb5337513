#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

using namespace vek::geometry;

namespace {

/// The peak of the error lies between samples, so the samples must do a little better than the tolerance.
constexpr double kSampledShare = 0.8;
constexpr size_t kMaxAddedSpans = 50000;

/// Calls the function once a parameter.
class Samples {
 public:
  Samples(const VekVectorFunction& function, int dimension) : function_(function), dimension_(dimension) {}

  /// Valid until the next call.
  std::span<const double> At(double t) {
    const auto [place, is_new] = offsets_.try_emplace(t, values_.size());
    if (is_new) values_.resize(values_.size() + dimension_);
    const std::span<double> value = std::span(values_).subspan(place->second, dimension_);
    if (is_new) {
      function_(t, value);
      RequireFinite(value, "A value of the function to approximate");
    }
    return value;
  }

 private:
  const VekVectorFunction& function_;
  int dimension_;
  std::unordered_map<double, size_t> offsets_;
  std::vector<double> values_;
};

/// The eighths of a span, found by halving so that both halves of the span find the very same parameters again.
std::array<double, 9> Eighths(double low, double high) {
  std::array<double, 9> sites{low};
  sites[8] = high;
  for (int step = 4; step > 0; step /= 2) {
    for (int i = step; i < 8; i += 2 * step) sites[i] = std::midpoint(sites[i - step], sites[i + step]);
  }
  return sites;
}

/// Fits one smooth stretch by least squares, halving the spans that miss the tolerance.
class StretchFitter {
 public:
  StretchFitter(Samples& samples, int dimension, const VekSplineApproximation& options, std::vector<double> nodes)
      : samples_(samples),
        dimension_(dimension),
        options_(options),
        nodes_(std::move(nodes)),
        start_jet_(JetAt(nodes_.front(), false)),
        end_jet_(JetAt(nodes_.back(), true)) {}

  VekFittedSpline Run() {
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
      nodes_ = Refined(nodes_, std::move(missed), max_spans);
    }
  }

 private:
  std::vector<double> JetAt(double t, bool from_left) {
    const std::span<const double> value = samples_.At(t);
    std::vector<double> jet(value.begin(), value.end());
    if (options_.derivatives) std::ranges::copy(options_.derivatives(t, from_left), std::back_inserter(jet));
    if (jet.size() % dimension_ != 0 || 2 * jet.size() > size_t(options_.degree + 1) * dimension_) {
      ThrowInvalidInput("The end derivatives of an approximation do not suit its degree.");
    }
    return jet;
  }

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
      const std::array<double, 9> sites = Eighths(nodes_[span], nodes_[span + 1]);
      const double weight = sites[8] - sites[0];
      for (int site = 0; site < 8; ++site) {
        const BasisRow basis = EvalBasis(knots, degree, sites[site]);
        const std::span<const double> value = samples_.At(sites[site]);
        for (int row = std::max(basis.first, first_free); row < std::min(basis.first + degree + 1, end_free); ++row) {
          const double share = weight * basis.values[row - basis.first];
          for (int j = 0; j <= degree; ++j) system.At(row, basis.first + j) += share * basis.values[j];
          for (int k = 0; k < dimension_; ++k)
            poles[size_t(row) * dimension_ + k] += share * (value[k] - start_jet_[k]);
        }
      }
    }
    const auto impose = [&](int row, double t, int order, const std::vector<double>& jet) {
      system.SetRow(row, EvalBasis(knots, degree, t, order), degree);
      for (int k = 0; k < dimension_; ++k) {
        poles[size_t(row) * dimension_ + k] = jet[order * dimension_ + k] - (order == 0 ? start_jet_[k] : 0);
      }
    };
    for (int row = 0; row < first_free; ++row) impose(row, nodes_.front(), row, start_jet_);
    for (int row = end_free; row < count; ++row) impose(row, nodes_.back(), count - 1 - row, end_jet_);
    system.Solve(poles, dimension_);
    for (size_t i = 0; i < poles.size(); ++i) poles[i] += start_jet_[i % dimension_];
    return {degree, dimension_, std::move(knots), std::move(poles)};
  }

  double ErrorOn(const VekSpline& spline, size_t span) {
    const std::array<double, 9> sites = Eighths(nodes_[span], nodes_[span + 1]);
    double error = 0;
    for (int site = 0; site < 8; ++site) error = std::max(error, ErrorAt(spline, sites[site]));
    if (error > options_.tolerance) return error;
    // Off the grid, where a function that repeats in step with the samples shows itself, and close to the ends.
    for (double share : {0.047, 0.4377, 0.9561}) {
      error = std::max(error, ErrorAt(spline, std::lerp(sites[0], sites[8], share)));
    }
    return error;
  }

  double ErrorAt(const VekSpline& spline, double t) {
    fitted_.resize(dimension_);
    spline.Eval(t, 0, fitted_);
    const std::span<const double> exact = samples_.At(t), fitted = fitted_;
    if (options_.distance) return options_.distance(exact, fitted);
    const size_t step = options_.point_dimension > 0 ? options_.point_dimension : dimension_;
    double error = 0;
    for (size_t k = 0; k < exact.size(); k += step) {
      error = std::max(error, Distance(exact.subspan(k, step), fitted.subspan(k, step)));
    }
    return error;
  }

  Samples& samples_;
  int dimension_;
  const VekSplineApproximation& options_;
  std::vector<double> nodes_;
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

  Samples samples(function, dimension);
  const std::vector<double> breaks = Subdivision(low, high, options.breaks);
  std::optional<VekFittedSpline> whole;
  for (size_t i = 0; i + 1 < breaks.size(); ++i) {
    const std::span<const double> inside(std::ranges::upper_bound(seeds, breaks[i]),
                                         std::ranges::upper_bound(seeds, breaks[i + 1]));
    VekFittedSpline stretch =
        StretchFitter(samples, dimension, options, Subdivision(breaks[i], breaks[i + 1], inside)).Run();
    if (!whole) {
      whole = std::move(stretch);
    } else {
      whole->spline.Append(stretch.spline);
      whole->deviation = std::max(whole->deviation, stretch.deviation);
    }
  }
  return std::move(*whole);
}
