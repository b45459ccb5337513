#pragma once

#include <vek/geometry/operators/spline.h>
#include <vek/geometry/operators/spline_fitting.h>

#include <array>
#include <span>
#include <vector>

namespace vek::geometry {

/// The B-spline basis functions that are not zero at a parameter, or their derivatives of one order.
struct BasisRow {
  int first;  ///< The index of the pole that values[0] weighs.
  std::array<double, VekSpline::kMaxDegree + 1> values;
};

BasisRow EvalBasis(std::span<const double> knots, int degree, double t, int order = 0, bool from_left = false);
/// The rows of the orders 0 to rows.size() - 1, each as EvalBasis gives it, from one search for the span and with the
/// steps that the orders share taken once. The rows of orders above the degree are zero.
void EvalBasisRows(std::span<const double> knots, int degree, double t, std::span<BasisRow> rows,
                   bool from_left = false);

/// For each k from `low` to `high`, sum[k] = the sum of weights[i] * poles[i][k], added from 0 in the order of the
/// poles, as a spline adds the poles of a row.
void SumWeightedPoles(std::span<const double> weights, std::span<const double* const> poles, int low, int high,
                      double* sum);

/// The mean of the knots that each pole spans: the parameter at which the pole weighs most.
std::vector<double> KnotAverages(std::span<const double> knots, int degree);

/// The knots of a spline whose spans end at `nodes`, each inner one taken once.
std::vector<double> ClampedKnots(std::span<const double> nodes, int degree);

/// low, the candidates that lie clearly between low and high in increasing order without repeats, and high.
std::vector<double> Subdivision(double low, double high, std::span<const double> candidates);

/// A square banded system that needs no pivoting, as those of spline interpolation and least squares.
class BandedSystem {
 public:
  BandedSystem(int size, int half_width);

  double& At(int row, int column) { return entries_[Index(row, column)]; }
  void SetRow(int row, const BasisRow& basis, int degree);
  /// Replaces `values`, `dimension` right-hand sides interleaved, by the solution. The matrix is used up.
  void Solve(std::span<double> values, int dimension);

 private:
  size_t Index(int row, int column) const { return size_t(row) * (2 * half_width_ + 1) + (column - row + half_width_); }

  int size_;
  int half_width_;
  std::vector<double> entries_;
};

/// Replaces the values at the knot averages by the poles of the spline through them.
void SolveAtKnotAverages(std::span<const double> knots, int degree, std::span<double> values, int dimension);

/// A spline on a periodic basis: a simple knot at each of `knots` but the last, which is the first one a period
/// later. Pole j weighs the basis function on the knots j - degree to j + 1, counted on across periods.
struct PeriodicSpline {
  int degree;
  std::vector<double> knots;
  std::vector<double> poles;  ///< one a knot but the last, each of the dimension's coordinates
};

/// The periodic spline through `values` at `options.parameters`, or at chord lengths, with no derivatives given. Its
/// degree is the one asked, or lower for too few points.
PeriodicSpline InterpolatePeriodicSpline(std::span<const double> values, int dimension,
                                         const VekSplineInterpolation& options);

/// The Euclidean distance of two points.
double Distance(std::span<const double> a, std::span<const double> b);

/// `nodes` with the marked spans halved, and with them each span that would be left much longer than a
/// neighbour. Throws when a span becomes too short or the spans too many: the tolerance is then out of reach.
std::vector<double> Refined(std::span<const double> nodes, std::vector<bool> marked, size_t max_spans);

/// Exchanges the two indices of a table of `rows` x `columns` points.
std::vector<double> Transposed(std::span<const double> table, int rows, int columns, int dimension);

}  // namespace vek::geometry
