/*
 * Fits a spline surface to a vector function of u and v by interpolation and repeated refinement.
 * Each round interpolates the function at the knot averages of both directions, then compares the
 * fit with the function at check parameters lying between those sites. A miss marks the span it
 * falls in; marked spans are refined and the round starts again. The loop ends when a round marks
 * nothing, or throws once the grid of poles grows too large.
 */
#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <cmath>

using namespace vek::geometry;

namespace {

/// The peak of the error lies between samples, so the samples must do better than the tolerance.
constexpr double kSampledShare = 0.6;
constexpr size_t kMaxSpans = 4000;
constexpr size_t kMaxPoles = 1000000;

/// The knots of one direction as they are refined, and the parameters at which the fit is made and checked.
struct Direction {
  explicit Direction(const VekSplineDirection& given) : degree(given.degree) {
    RequireInterval(given.low, given.high);
    if (degree < 1 || degree > 9) ThrowInvalidInput("The degree of an approximation is out of range.");
    breaks = Subdivision(given.low, given.high, given.breaks);
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
      const std::vector<double> stretch = Subdivision(breaks[i], breaks[i + 1], given.seeds);
      // Each later stretch starts at the break that ended the one before, so its first value is
      // skipped. Otherwise the break would appear twice in the nodes.
      nodes.insert(nodes.end(), stretch.begin() + (i > 0), stretch.end());
    }
    Update();
  }

  void Update() {
    knots = {nodes.front()};
    // A break gets as many knots as the degree, which lets the fit have a kink there; the extra
    // knot at either end clamps the spline. For degree 3, nodes 0, 0.5, 1 and breaks 0, 1, the
    // knots are 0 four times, 0.5 once and 1 four times. The search compares exactly, so
    // refinement must carry the breaks over unchanged.
    for (double t : nodes) knots.insert(knots.end(), std::ranges::binary_search(breaks, t) ? degree : 1, t);
    knots.push_back(nodes.back());
    sites = KnotAverages(knots, degree);
    checks.clear();
    for (size_t i = 0; i + 1 < sites.size(); ++i) {
      // The fit agrees with the function at the sites, so the error shows only between them.
      for (double share : {0.31, 0.63}) checks.push_back(std::lerp(sites[i], sites[i + 1], share));
    }
    missed.assign(nodes.size() - 1, false);
  }

  // Spans are half open: with nodes 0, 0.5, 1 a parameter of 0.5 marks span 1. Leaving the last
  // node out of the search puts the upper end in the last span.
  void Mark(double t) { missed[std::upper_bound(nodes.begin() + 1, nodes.end() - 1, t) - nodes.begin() - 1] = true; }
  bool HasMissed() const { return std::find(missed.begin(), missed.end(), true) != missed.end(); }

  void Refine() {
    nodes = Refined(nodes, missed, kMaxSpans);
    Update();
  }

  int degree;
  std::vector<double> breaks, nodes, knots, sites, checks;
  std::vector<bool> missed;
};

class SurfaceFitter {
 public:
  SurfaceFitter(const VekVectorFunctionUV& function, int dimension, const VekSplineDirection& u,
                const VekSplineDirection& v, double tolerance)
      : function_(function), u_(u), v_(v), limit_(kSampledShare * tolerance), exact_(dimension), fitted_(dimension) {}

  VekFittedSplineSurface Run() {
    for (;;) {
      // The deviation starts again from 0, so the one returned belongs to the final fit alone.
      fit_ = {Interpolate(), 0};
      CheckAlongGridLines();
      if (!u_.HasMissed() && !v_.HasMissed()) CheckBetweenGridLines();
      if (!u_.HasMissed() && !v_.HasMissed()) return std::move(fit_);
      u_.Refine();
      v_.Refine();
      // Tested before the next round, which would evaluate the function once for each pole.
      if (u_.sites.size() * v_.sites.size() > kMaxPoles) {
        ThrowNotComputed("The surface cannot be approximated within the tolerance.");
      }
    }
  }

 private:
  // The span views a buffer that the next call overwrites, so the values must be used or copied
  // first.
  std::span<const double> Exact(double u, double v) {
    function_(u, v, exact_);
    RequireFinite(exact_, "A value of the function to approximate");
    return exact_;
  }

  VekSplineSurface Interpolate() {
    const int dimension = static_cast<int>(exact_.size());
    const int u_count = static_cast<int>(u_.sites.size()), v_count = static_cast<int>(v_.sites.size());
    std::vector<double> values;
    for (double u : u_.sites) {
      for (double v : v_.sites) std::ranges::copy(Exact(u, v), std::back_inserter(values));
    }
    // Each solve treats everything but its own direction as one long vector. With 5 by 4 sites in
    // dimension 3, the first solves 5 rows of 12 numbers and, after the transposition, the second
    // solves 4 rows of 15.
    SolveAtKnotAverages(u_.knots, u_.degree, values, v_count * dimension);
    values = Transposed(values, u_count, v_count, dimension);
    SolveAtKnotAverages(v_.knots, v_.degree, values, u_count * dimension);
    return VekSplineSurface::FromSections({v_.degree, u_count * dimension, v_.knots, std::move(values)}, u_.degree,
                                          u_.knots);
  }

  bool Misses(double u, double v, double limit) {
    fit_.spline.Eval(u, v, fitted_);
    const double error = Distance(Exact(u, v), fitted_);
    fit_.deviation = std::max(fit_.deviation, error);
    return error > limit;
  }

  /// On a grid line the error comes from one direction alone, which tells where to refine. Each gets half the limit.
  void CheckAlongGridLines() {
    for (double u : u_.checks) {
      // The search stops at the first miss, which leaves the deviation incomplete, but a round
      // with a miss is never returned.
      if (std::ranges::any_of(v_.sites, [&](double v) { return Misses(u, v, limit_ / 2); })) u_.Mark(u);
    }
    for (double v : v_.checks) {
      if (std::ranges::any_of(u_.sites, [&](double u) { return Misses(u, v, limit_ / 2); })) v_.Mark(v);
    }
  }

  void CheckBetweenGridLines() {
    for (size_t i = 0; i < u_.checks.size(); ++i) {
      // Takes every other pair, like the dark squares of a chessboard: j is 0, 2, 4 for even i and
      // 1, 3, 5 for odd i.
      for (size_t j = i % 2; j < v_.checks.size(); j += 2) {
        if (!Misses(u_.checks[i], v_.checks[j], limit_)) continue;
        u_.Mark(u_.checks[i]);
        v_.Mark(v_.checks[j]);
      }
    }
  }

  const VekVectorFunctionUV& function_;
  Direction u_;
  Direction v_;
  double limit_;
  std::vector<double> exact_;
  std::vector<double> fitted_;
  VekFittedSplineSurface fit_{};
};

}  // namespace

VekFittedSplineSurface VekApproximateSplineSurface(const VekVectorFunctionUV& function, int dimension,
                                                   const VekSplineDirection& u, const VekSplineDirection& v,
                                                   double tolerance) {
  RequirePositive(tolerance, "The tolerance of an approximation");
  if (dimension < 1) ThrowInvalidInput("The dimension of an approximation is out of range.");
  return SurfaceFitter(function, dimension, u, v, tolerance).Run();
}
