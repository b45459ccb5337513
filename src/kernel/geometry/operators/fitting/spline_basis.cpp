/*
 * Evaluates B-spline basis functions and solves the banded systems that fitting builds from them.
 * The evaluation finds the span of a parameter, then raises the degree in place one step at a
 * time, the last steps differentiating when a derivative is wanted. The resulting BasisRow goes
 * into a BandedSystem, whose Solve overwrites both the matrix and the right-hand sides. The other
 * helpers prepare knots and nodes, refine nodes where an error was too large, and rearrange tables
 * of points.
 */
#include "geometry/operators/fitting/spline_basis.h"

#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace vek::geometry {

namespace {

/// The index of the knot that starts the span of t: the last one at or before t, or before it from the left.
int FindSpan(std::span<const double> knots, int degree, double t, bool from_left) {
  // The search covers the inner knots alone, so a parameter at or past either end falls in the
  // first or last span. With degree 3 and knots 0,0,0,0,1,2,2,2,2, t = 1 gives index 4, the span
  // from 1 to 2, or index 3 when taken from the left.
  const auto begin = knots.begin() + degree + 1, end = knots.end() - degree - 1;
  const auto after = from_left ? std::lower_bound(begin, end, t) : std::upper_bound(begin, end, t);
  return static_cast<int>(after - knots.begin()) - 1;
}

/// One step of the recurrence of Cox and de Boor on the values of the functions of degree step - 1 that are not zero
/// in the span: it raises their degree, or differentiates them. Inlined, since a row takes a few such short steps.
[[gnu::always_inline]] inline void RecurBasis(std::span<const double> knots, int span, double t, int step,
                                              bool differentiates, double* values) {
  // Each old value is split between two new functions: one part stays at i, the other is carried
  // to i + 1, so one array suffices. In a span from 0 to 1, the first step at t = 0.25 turns 1
  // into 0.75 and 0.25, or into -1 and 1 when differentiating. The interval from low to high
  // contains the span, so the division is sound while the span has a length.
  double carried = 0;
  for (int i = 0; i < step; ++i) {
    const double low = knots[span + 1 + i - step], high = knots[span + 1 + i];
    const double share = values[i] / (high - low);
    values[i] = carried + share * (differentiates ? -step : high - t);
    carried = share * (differentiates ? step : t - low);
  }
  values[step] = carried;
}

/// With a known number of poles, their weights and rows stay at hand, and two sums run side by side.
template <std::size_t... kPole>
void SumFixedCount(std::span<const double> weights, std::span<const double* const> poles, int low, int high,
                   double* sum, std::index_sequence<kPole...> /*poles*/) {
  const std::array<double, sizeof...(kPole)> shares{weights[kPole]...};
  const std::array<const double*, sizeof...(kPole)> rows{poles[kPole]...};
  int k = low;
  for (; k + 1 < high; k += 2) {
    double first = 0, second = 0;
    ((first += shares[kPole] * rows[kPole][k], second += shares[kPole] * rows[kPole][k + 1]), ...);
    sum[k] = first, sum[k + 1] = second;
  }
  // An odd number of coordinates leaves one over for this single sum.
  if (k < high) {
    double last = 0;
    ((last += shares[kPole] * rows[kPole][k]), ...);
    sum[k] = last;
  }
}

}  // namespace

void SumWeightedPoles(std::span<const double> weights, std::span<const double* const> poles, int low, int high,
                      double* sum) {
  // Cubic and quintic splines are the usual ones.
  if (poles.size() == 4) return SumFixedCount(weights, poles, low, high, sum, std::make_index_sequence<4>());
  if (poles.size() == 6) return SumFixedCount(weights, poles, low, high, sum, std::make_index_sequence<6>());
  // Any other number of poles takes this path, which adds them in the same order. Entries outside
  // low to high - 1 are not touched.
  std::fill(sum + low, sum + high, 0.0);
  for (std::size_t i = 0; i < poles.size(); ++i) {
    for (int k = low; k < high; ++k) sum[k] += weights[i] * poles[i][k];
  }
}

// Only the first degree + 1 entries of the row are set; those after them hold nothing meaningful.
BasisRow EvalBasis(std::span<const double> knots, int degree, double t, int order, bool from_left) {
  const int span = FindSpan(knots, degree, t, from_left);
  BasisRow row;
  row.first = span - degree;
  std::fill_n(row.values.begin(), degree + 1, 0.0);
  if (order > degree) return row;

  // The last `order` steps differentiate.
  row.values[0] = 1;
  // For degree 3 and order 1, steps 1 and 2 raise the degree and step 3 differentiates.
  for (int step = 1; step <= degree; ++step) RecurBasis(knots, span, t, step, step > degree - order, row.values.data());
  return row;
}

void EvalBasisRows(std::span<const double> knots, int degree, double t, std::span<BasisRow> rows, bool from_left) {
  const int span = FindSpan(knots, degree, t, from_left);
  for (BasisRow& row : rows) {
    row.first = span - degree;
    std::fill_n(row.values.begin(), degree + 1, 0.0);
  }
  if (rows.empty()) return;
  // The row of an order takes the first degree - order steps from the row of order 0, and differentiates after them.
  const int top = static_cast<int>(rows.size()) - 1;
  double* plain = rows[0].values.data();
  plain[0] = 1;
  for (int step = 1; step <= degree; ++step) {
    // At this point `plain` holds the functions of degree step - 1, which is what the row of this
    // order starts from, so the copy must come before `plain` is raised below. With degree 3,
    // order 2 branches off at step 2 and order 1 at step 3.
    if (const int order = degree + 1 - step; order <= top) {
      double* values = rows[order].values.data();
      std::copy_n(plain, step, values);
      for (int next = step; next <= degree; ++next) RecurBasis(knots, span, t, next, true, values);
    }
    RecurBasis(knots, span, t, step, false, plain);
  }
}

std::vector<double> KnotAverages(std::span<const double> knots, int degree) {
  std::vector<double> averages(knots.size() - degree - 1);
  for (size_t i = 0; i < averages.size(); ++i) {
    const auto spanned = knots.subspan(i + 1, degree);
    const double mean = std::accumulate(spanned.begin(), spanned.end(), 0.0) / degree;
    // Rounding can push the mean off equal knots: three times 0.1 averages to slightly more than
    // 0.1. Clamping keeps the end sites exactly on the end knots.
    averages[i] = std::clamp(mean, spanned.front(), spanned.back());
  }
  return averages;
}

// Nodes 0, 1, 2 with degree 3 give 0,0,0,0,1,2,2,2,2. The nodes must not be empty.
std::vector<double> ClampedKnots(std::span<const double> nodes, int degree) {
  std::vector<double> knots(degree, nodes.front());
  knots.insert(knots.end(), nodes.begin(), nodes.end());
  knots.insert(knots.end(), degree, nodes.back());
  return knots;
}

std::vector<double> Subdivision(double low, double high, std::span<const double> candidates) {
  // Two parts: one relative to the length, one to the size of the numbers, so that a short
  // interval far from zero still gets a margin above rounding. Between 0 and 1 a candidate at
  // 1e-10 is dropped.
  const double margin = 1e-9 * (high - low) + 1e-13 * std::max(std::abs(low), std::abs(high));
  std::vector<double> inside;
  std::ranges::copy_if(candidates, std::back_inserter(inside), [&](double t) { return t < high - margin; });
  std::ranges::sort(inside);
  std::vector<double> nodes{low};
  for (double t : inside) {
    // Compared with the last node kept, so of a cluster of close candidates the first survives.
    if (t > nodes.back() + margin) nodes.push_back(t);
  }
  nodes.push_back(high);
  return nodes;
}

// The entries start at zero. A row stores 2 * half_width + 1 of them with the diagonal in the
// middle, so At must not be asked for a column farther from the row than half_width.
BandedSystem::BandedSystem(int size, int half_width)
    : size_(size), half_width_(half_width), entries_(size_t(size) * (2 * half_width + 1)) {}

// Writes the entries inside the band and clears nothing, so it expects a row still at zero. With a
// half width equal to the degree, the whole basis fits when `row` is one of its poles.
void BandedSystem::SetRow(int row, const BasisRow& basis, int degree) {
  for (int i = 0; i <= degree; ++i) {
    if (std::abs(basis.first + i - row) <= half_width_) At(row, basis.first + i) = basis.values[i];
  }
}

// Gaussian elimination without row exchanges, which keeps the band from widening, then back
// substitution from the last row up.
void BandedSystem::Solve(std::span<double> values, int dimension) {
  const auto subtract = [&](int row, double factor, int other) {
    for (int k = 0; k < dimension; ++k)
      values[size_t(row) * dimension + k] -= factor * values[size_t(other) * dimension + k];
  };
  for (int pivot = 0; pivot < size_; ++pivot) {
    // Stops on a pivot that is zero, subnormal, infinite or not a number, before anything is
    // divided by it.
    if (!std::isnormal(At(pivot, pivot))) ThrowInvalidInput("The conditions do not determine a spline.");
    const int last = std::min(size_ - 1, pivot + half_width_);
    for (int row = pivot + 1; row <= last; ++row) {
      const double factor = At(row, pivot) / At(pivot, pivot);
      if (factor == 0) continue;
      // The entries below the pivot are not cleared, since nothing reads them again.
      for (int column = pivot + 1; column <= last; ++column) At(row, column) -= factor * At(pivot, column);
      subtract(row, factor, pivot);
    }
  }
  for (int row = size_ - 1; row >= 0; --row) {
    const int last = std::min(size_ - 1, row + half_width_);
    for (int column = row + 1; column <= last; ++column) subtract(row, At(row, column), column);
    for (int k = 0; k < dimension; ++k) values[size_t(row) * dimension + k] /= At(row, row);
  }
}

void SolveAtKnotAverages(std::span<const double> knots, int degree, std::span<double> values, int dimension) {
  const std::vector<double> sites = KnotAverages(knots, degree);
  const int count = static_cast<int>(sites.size());
  BandedSystem system(count, degree);
  // Site i is the average of the knots within the reach of function i, which puts the weight of
  // that function on the diagonal.
  for (int i = 0; i < count; ++i) system.SetRow(i, EvalBasis(knots, degree, sites[i]), degree);
  system.Solve(values, dimension);
}

double Distance(std::span<const double> a, std::span<const double> b) {
  double square = 0;
  for (size_t k = 0; k < a.size(); ++k) square += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(square);
}

std::vector<double> Refined(std::span<const double> nodes, std::vector<bool> marked, size_t max_spans) {
  const auto width = [&](size_t span) { return nodes[span + 1] - nodes[span]; };
  // Widths are those before halving. Marks are set in place, so each sweep carries them along: for
  // widths 8, 3, 1 with the last one marked, the backward sweep marks 3 and then 8. One sweep in
  // each direction covers both neighbours.
  const auto grade = [&](size_t span, size_t neighbour) {
    if (marked[neighbour] && width(span) > 2.5 * width(neighbour)) marked[span] = true;
  };
  for (size_t span = 1; span < marked.size(); ++span) grade(span, span - 1);
  for (size_t span = marked.size() - 1; span > 0; --span) grade(span - 1, span);

  // Near a jump the error does not shrink however often the span is halved. This bound ends that
  // before the middle can coincide with an end.
  const double shortest =
      1e-12 * std::max({nodes.back() - nodes.front(), std::abs(nodes.front()), std::abs(nodes.back())});
  std::vector<double> refined{nodes.front()};
  for (size_t span = 0; span < marked.size(); ++span) {
    if (marked[span]) {
      if (width(span) < shortest) ThrowNotComputed("A function that jumps cannot be approximated.");
      refined.push_back(std::midpoint(nodes[span], nodes[span + 1]));
    }
    refined.push_back(nodes[span + 1]);
  }
  if (refined.size() > max_spans) ThrowNotComputed("The function cannot be approximated within the tolerance.");
  return refined;
}

// The point at (i, j) moves from place i * columns + j to j * rows + i: in a table of 2 x 3, point
// (1, 0) goes from place 3 to place 1.
std::vector<double> Transposed(std::span<const double> table, int rows, int columns, int dimension) {
  std::vector<double> result(table.size());
  for (size_t i = 0; i < size_t(rows); ++i) {
    for (size_t j = 0; j < size_t(columns); ++j) {
      std::copy_n(&table[(i * columns + j) * dimension], dimension, &result[(j * rows + i) * dimension]);
    }
  }
  return result;
}

}  // namespace vek::geometry
