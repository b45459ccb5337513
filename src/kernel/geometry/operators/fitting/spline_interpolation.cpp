/*
 * Builds splines that pass exactly through given points: open, closed, on a periodic basis,
 * Hermite, and as surfaces over a grid. The open case turns the points and end derivatives into an
 * ordered list of conditions, one for each pole, and solves a banded system. Closed curves and
 * surfaces are reduced to that case, the first by matching derivatives at the seam, the second by
 * interpolating in one direction after the other. The periodic basis wraps around and needs a
 * sparse solver instead, while Hermite poles follow directly from the jets.
 */
#include <vek/geometry/operators/spline_fitting.h>

#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"

#include <Eigen/Sparse>
#include <algorithm>
#include <array>
#include <cmath>

using namespace vek::geometry;

namespace {

/// A derivative of some order that the spline must have at a parameter.
struct Condition {
  double t;
  int order;
  // A view, not a copy: the points or derivatives it refers to must live until the system is
  // built.
  std::span<const double> value;
};

void RequireParameters(std::span<const double> parameters, size_t count) {
  // Comes first because a value that is not a number compares false with everything and would pass
  // the test of the order below.
  RequireFinite(parameters, "A parameter to interpolate at");
  if (count < 2) ThrowInvalidInput("Interpolation needs two points at least.");
  if (parameters.size() != count) ThrowInvalidInput("Interpolation needs one parameter for each point.");
  // Finds the first pair that does not strictly increase. With chord lengths, two equal points in
  // a row show up here as a repeated parameter.
  if (std::ranges::adjacent_find(parameters, std::greater_equal()) != parameters.end()) {
    ThrowInvalidInput("The points to interpolate must be distinct and their parameters increase.");
  }
}

// Running distances from 0. A closed curve gets one more entry for the way back to the first
// point, which `i % count` reaches: a unit square gives 0, 1, 2, 3 open and 0, 1, 2, 3, 4 closed.
std::vector<double> ChordLengths(std::span<const double> values, size_t dimension, bool closed) {
  const size_t count = values.size() / dimension;
  std::vector<double> lengths{0};
  for (size_t i = 1; i < count + closed; ++i) {
    lengths.push_back(lengths.back() + Distance(values.subspan((i - 1) * dimension, dimension),
                                                values.subspan(i % count * dimension, dimension)));
  }
  return lengths;
}

/// The knots are the sites of the conditions less the few nearest each end, which leaves a free end without a knot.
VekSpline Solve(std::span<const Condition> conditions, int dimension, int wanted_degree) {
  const int count = static_cast<int>(conditions.size());
  // With few conditions the degree drops, so that degree + 1 never exceeds their number. For a
  // cubic through points at 0 to 5, two sites are skipped at each end: the inner knots are 2 and
  // 3, and 10 knots make 6 poles. An end derivative repeats the end site in the list, takes one of
  // the skipped places, and so brings back a knot at a point.
  const int degree = std::min(wanted_degree, count - 1), skipped = (degree + 1) / 2;
  std::vector<double> knots(degree + 1, conditions.front().t);
  for (int i = 0; i < count - degree - 1; ++i) knots.push_back(conditions[skipped + i].t);
  knots.insert(knots.end(), degree + 1, conditions.back().t);

  // Row i belongs to condition i, so the conditions must come in the order of the poles they
  // determine; elimination does not exchange rows.
  BandedSystem system(count, degree);
  std::vector<double> poles;
  for (int i = 0; i < count; ++i) {
    system.SetRow(i, EvalBasis(knots, degree, conditions[i].t, conditions[i].order), degree);
    poles.insert(poles.end(), conditions[i].value.begin(), conditions[i].value.end());
  }
  system.Solve(poles, dimension);
  return {degree, dimension, std::move(knots), std::move(poles)};
}

// `start` and `end` hold derivatives of orders 1, 2 and so on, without the value. Their numbers
// may differ.
VekSpline InterpolateOpen(std::span<const double> values, int dimension, std::span<const double> parameters,
                          std::span<const double> start, std::span<const double> end, int degree) {
  const auto entry = [&](std::span<const double> table, size_t i) { return table.subspan(i * dimension, dimension); };
  const int start_order = static_cast<int>(start.size()) / dimension,
            end_order = static_cast<int>(end.size()) / dimension;
  const size_t last = parameters.size() - 1;

  std::vector<Condition> conditions{{parameters[0], 0, entry(values, 0)}};
  // Orders rise at the start and fall towards the end, because a derivative of order r at an end
  // involves the r + 1 poles nearest to it. This order keeps the diagonal of the system from being
  // zero there.
  for (int order = 1; order <= start_order; ++order)
    conditions.push_back({parameters[0], order, entry(start, order - 1)});
  for (size_t i = 1; i < last; ++i) conditions.push_back({parameters[i], 0, entry(values, i)});
  for (int order = end_order; order > 0; --order)
    conditions.push_back({parameters[last], order, entry(end, order - 1)});
  conditions.push_back({parameters[last], 0, entry(values, last)});
  // Derivatives raise the degree where needed: up to order 2 at an end asks for degree 5 at least.
  return Solve(conditions, dimension, std::max(degree, 2 * std::max(start_order, end_order) + 1));
}

/// The derivatives of the periodic spline at its start. The pull of a point dies away geometrically with its rank, so
/// an open spline through enough turns of the points has them to rounding.
std::vector<double> DerivativesAtClosure(std::span<const double> values, int dimension,
                                         std::span<const double> parameters, int degree) {
  // `parameters` has one entry more than there are points, the closing one. Degree 3 takes 48
  // points on each side of the start, going round as often as it must.
  const int count = static_cast<int>(parameters.size()) - 1, reach = 16 * degree;
  const double period = parameters.back() - parameters.front();
  std::vector<double> unrolled_values, unrolled_parameters;
  for (int i = -reach; i <= reach; ++i) {
    // The remainder made nonnegative. With 4 points, i = -1 is point 3 one turn earlier, so its
    // parameter is parameters[3] less the period. The division below is exact, since i - index is
    // a multiple of count.
    const int index = (i % count + count) % count;
    unrolled_parameters.push_back(parameters[index] + (i - index) / count * period);
    std::ranges::copy(values.subspan(size_t(index) * dimension, dimension), std::back_inserter(unrolled_values));
  }
  const std::vector<double> jet =
      InterpolateOpen(unrolled_values, dimension, unrolled_parameters, {}, {}, degree).Eval(parameters[0], degree / 2);
  // Drops the value at the front, since InterpolateOpen takes it from the points.
  return {jet.begin() + dimension, jet.end()};
}

void RequireOddDegree(int degree) {
  if (degree < 1 || degree > VekSpline::kMaxDegree || degree % 2 == 0) {
    ThrowInvalidInput("The degree of an interpolation must be odd.");
  }
}

}  // namespace

VekSpline VekInterpolateSpline(std::span<const double> values, int dimension, const VekSplineInterpolation& options) {
  RequireOddDegree(options.degree);
  RequireFinite(values, "A point to interpolate");
  const auto is_whole = [&](size_t size) { return size % dimension == 0; };
  // The dimension is tested first, so that the remainders are not taken by zero.
  if (dimension < 1 || values.empty() || !is_whole(values.size()) || !is_whole(options.start_derivatives.size()) ||
      !is_whole(options.end_derivatives.size())) {
    ThrowInvalidInput("The points and derivatives to interpolate must be whole.");
  }
  const std::vector<double> parameters =
      options.parameters.empty() ? ChordLengths(values, dimension, options.periodic) : options.parameters;
  // A periodic curve needs one more parameter than points, for the return to the first one.
  RequireParameters(parameters, values.size() / dimension + options.periodic);
  if (!options.periodic) {
    return InterpolateOpen(values, dimension, parameters, options.start_derivatives, options.end_derivatives,
                           options.degree);
  }

  std::vector<double> closed(values.begin(), values.end());
  // The first point is repeated as the last, so the curve closes in value; the shared derivatives
  // below make it close smoothly.
  closed.insert(closed.end(), values.begin(), values.begin() + dimension);
  // Derivatives given at either end serve for both, and those of the start win when both are
  // given.
  std::vector<double> closure = options.start_derivatives.empty() ? options.end_derivatives : options.start_derivatives;
  if (closure.empty()) closure = DerivativesAtClosure(values, dimension, parameters, options.degree);
  return InterpolateOpen(closed, dimension, parameters, closure, closure, options.degree);
}

PeriodicSpline vek::geometry::InterpolatePeriodicSpline(std::span<const double> values, int dimension,
                                                        const VekSplineInterpolation& options) {
  RequireOddDegree(options.degree);
  RequireFinite(values, "A point to interpolate");
  if (dimension < 1 || values.empty() || values.size() % dimension != 0 || !options.start_derivatives.empty() ||
      !options.end_derivatives.empty()) {
    ThrowInvalidInput("The points of a periodic interpolation must be whole, with no derivatives.");
  }
  const int count = static_cast<int>(values.size()) / dimension;
  const std::vector<double> parameters =
      options.parameters.empty() ? ChordLengths(values, dimension, true) : options.parameters;
  RequireParameters(parameters, count + 1);
  // As many poles as points: a basis function must not overlap itself across the period.
  const int degree = std::min(options.degree, count % 2 ? count - 2 : count - 1);
  if (degree < 1) ThrowInvalidInput("A periodic interpolation needs two points at least.");

  // The knots, counted on across periods from `degree` before the first.
  const double period = parameters.back() - parameters.front();
  std::vector<double> unrolled;
  for (int i = -degree; i <= count + degree; ++i) {
    // One turn either way is enough because the degree is less than the count. With 4 points at 0
    // to 3, a period of 4 and degree 3, the knots run from -3 to 7.
    const int turn = i < 0 ? -1 : i >= count ? 1 : 0;
    unrolled.push_back(parameters[i - turn * count] + turn * period);
  }
  std::vector<Eigen::Triplet<double>> entries;
  for (int i = 0; i < count; ++i) {
    const BasisRow row = EvalBasis(unrolled, degree, parameters[i]);
    // Poles past the last are the first ones again. These wrapped entries lie in the corners of
    // the matrix, outside a band, hence the sparse solver. No column repeats within a row, as
    // degree + 1 does not exceed the count.
    for (int k = 0; k <= degree; ++k) entries.emplace_back(i, (row.first + k) % count, row.values[k]);
  }
  Eigen::SparseMatrix<double> matrix(count, count);
  matrix.setFromTriplets(entries.begin(), entries.end());
  Eigen::SparseLU<Eigen::SparseMatrix<double>> solver(matrix);
  if (solver.info() != Eigen::Success) ThrowInvalidInput("The points of a periodic interpolation are degenerate.");
  Eigen::MatrixXd rhs(count, dimension);
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < dimension; ++c) rhs(i, c) = values[size_t(i) * dimension + c];
  }
  const Eigen::MatrixXd solution = solver.solve(rhs);
  if (solver.info() != Eigen::Success || !solution.allFinite()) {
    ThrowInvalidInput("The points of a periodic interpolation are degenerate.");
  }
  std::vector<double> poles;
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < dimension; ++c) poles.push_back(solution(i, c));
  }
  return {degree, parameters, std::move(poles)};
}

// The jets hold, for each parameter in turn, the value and then the derivatives up to `order`. The
// degree becomes 2 * order + 1, the lowest that leaves each span free to meet the jets at both its
// ends.
VekSpline VekHermiteSpline(std::span<const double> parameters, std::span<const double> jets, int dimension, int order) {
  if (dimension < 1 || order < 0 || 2 * order >= VekSpline::kMaxDegree ||
      jets.size() != parameters.size() * (order + 1) * dimension) {
    ThrowInvalidInput("A Hermite spline needs a value and its derivatives at each parameter.");
  }
  RequireParameters(parameters, parameters.size());
  const int degree = 2 * order + 1;
  std::vector<double> knots;
  knots.reserve((parameters.size() + 2) * (order + 1));
  // With the loop below, the end parameters appear degree + 1 times and inner ones order + 1
  // times. For parameters 0, 1, 2 and order 1 this gives 0,0,0,0,1,1,2,2,2,2, hence 6 poles of
  // degree 3.
  knots.insert(knots.end(), order + 1, parameters.front());
  for (double t : parameters) knots.insert(knots.end(), order + 1, t);
  knots.insert(knots.end(), order + 1, parameters.back());

  // Each parameter fixes order + 1 poles: the blossom of its Taylor polynomial at their knots.
  std::vector<double> poles(jets.size());
  for (size_t pole = 0; pole < parameters.size() * (order + 1); ++pole) {
    const size_t site = pole / (order + 1);
    // Only the functions up to the order are read.
    std::array<double, VekSpline::kMaxDegree + 1> symmetric;
    std::fill_n(symmetric.begin(), order + 1, 0.0);
    symmetric[0] = 1;
    for (int i = 1; i <= degree; ++i) {
      // Runs downwards so that symmetric[k - 1] does not yet include this knot, which would
      // otherwise count twice.
      for (int k = order; k > 0; --k) symmetric[k] += symmetric[k - 1] * (knots[pole + i] - parameters[site]);
    }
    double factor = 1;
    // The factor is 1, then 1 / degree, then 1 / (degree * (degree - 1)) and so on. For a cubic
    // with value 5 and slope 6 at 0 and the next parameter at 1, the second pole has the knots 0,
    // 0, 1 and becomes 5 + 6 / 3 = 7.
    for (int k = 0; k <= order; factor /= degree - k, ++k) {
      for (int c = 0; c < dimension; ++c) {
        poles[pole * dimension + c] += factor * symmetric[k] * jets[(site * (order + 1) + k) * dimension + c];
      }
    }
  }
  return {degree, dimension, std::move(knots), std::move(poles)};
}

VekSplineSurface VekInterpolateSplineSurface(std::span<const double> values, int dimension,
                                             std::span<const double> u_parameters, std::span<const double> v_parameters,
                                             int u_degree, int v_degree) {
  RequireOddDegree(u_degree);
  RequireOddDegree(v_degree);
  RequireParameters(u_parameters, u_parameters.size());
  RequireParameters(v_parameters, v_parameters.size());
  const int u_count = static_cast<int>(u_parameters.size()), v_count = static_cast<int>(v_parameters.size());
  if (dimension < 1 || values.size() != size_t(u_count) * v_count * dimension) {
    ThrowInvalidInput("The grid to interpolate does not match its parameters.");
  }
  // A whole row of v_count points is treated as one point of a higher dimension, so one system
  // serves the grid. The values must therefore be stored with v running fastest.
  const VekSpline along_u = InterpolateOpen(values, v_count * dimension, u_parameters, {}, {}, u_degree);
  // Without end derivatives there are as many poles as parameters, so the poles along u form a
  // grid of the same size. Transposing it puts all u poles of one v parameter together, as the
  // second pass needs.
  const std::vector<double> sections = Transposed(along_u.GetCoefficients(), u_count, v_count, dimension);
  // The degree and knots are taken from the result, since few parameters may have lowered the
  // degree asked for.
  return VekSplineSurface::FromSections(InterpolateOpen(sections, u_count * dimension, v_parameters, {}, {}, v_degree),
                                        along_u.GetDegree(), along_u.GetKnots());
}
