/*
 * Implements clamped polynomial splines of any dimension, with poles stored one after another in a
 * flat row, and tensor-product surfaces on the same layout. The constructor checks knots and
 * poles, so the operations that return a new spline pass through it. Cutting, adding knots and
 * raising the degree share one method: they choose a knot vector whose splines include the present
 * one, and InSpace recovers the poles by sampling and solving. Reparametrising and reversing only
 * remap knots and reorder poles, while Append edits the spline in place.
 */
#include <vek/geometry/operators/spline.h>

#include "geometry/operators/fitting/spline_basis.h"
#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <cmath>

using namespace vek::geometry;

namespace {

void RequireClampedKnots(std::span<const double> knots, int degree) {
  if (degree < 1 || degree > VekSpline::kMaxDegree) ThrowInvalidInput("The degree of a spline is out of range.");
  RequireFinite(knots, "A knot of a spline");
  const size_t order = degree + 1, count = knots.size();
  // The size test comes first because the comparisons after it index the knots from both ends.
  bool valid = count >= 2 * order && std::ranges::is_sorted(knots) && knots[0] == knots[degree] &&
               knots[count - order] == knots.back();
  // No run of degree + 1 equal knots may occur inside, as the spline could break apart there. For
  // degree 2, 0 0 0 1 1 2 2 2 passes, while 0 0 0 1 1 1 2 2 2 fails at i = 3.
  for (size_t i = 1; valid && i + order < count; ++i) valid = knots[i] < knots[i + degree];
  valid = valid && knots[degree] < knots[order] && knots[count - order - 1] < knots.back();
  if (!valid) ThrowInvalidInput("The knots of a spline must increase, and repeat degree + 1 times only at its ends.");
}

}  // namespace

VekSpline::VekSpline(int degree, int dimension, std::vector<double> knots, std::vector<double> coefficients)
    : degree_(degree), dimension_(dimension), knots_(std::move(knots)), coefficients_(std::move(coefficients)) {
  // The checks read the members, since the arguments have been moved from. The knots go first
  // because the pole count follows from them.
  RequireClampedKnots(knots_, degree_);
  if (dimension_ < 1 || coefficients_.size() != size_t(GetPoleCount()) * dimension_) {
    ThrowInvalidInput("The poles of a spline do not match its knots.");
  }
  RequireFinite(coefficients_, "A pole of a spline");
}

// Interpolates the function at the averages of `degree` consecutive knots, one site per pole.
// Degree 2 on 0 0 0 1 2 2 2 gives the sites 0, 0.5, 1.5 and 2. A function that is itself a spline
// on these knots is reproduced up to rounding.
VekSpline VekSpline::OnKnots(const VekVectorFunction& function, int dimension, int degree, std::vector<double> knots) {
  RequireClampedKnots(knots, degree);
  const std::vector<double> sites = KnotAverages(knots, degree);
  std::vector<double> values(sites.size() * dimension);
  for (size_t i = 0; i < sites.size(); ++i) function(sites[i], std::span(values).subspan(i * dimension, dimension));
  // Solves in place: `values` holds the samples before the call and the poles after it.
  SolveAtKnotAverages(knots, degree, values, dimension);
  return {degree, dimension, std::move(knots), std::move(values)};
}

std::span<const double> VekSpline::GetPole(int index) const {
  return std::span(coefficients_).subspan(size_t(index) * dimension_, dimension_);
}

std::span<double> VekSpline::GetPole(int index) {
  return std::span(coefficients_).subspan(size_t(index) * dimension_, dimension_);
}

std::vector<double> VekSpline::GetDistinctKnots() const {
  std::vector<double> distinct;
  std::ranges::unique_copy(knots_, std::back_inserter(distinct));
  return distinct;
}

std::vector<int> VekSpline::GetMultiplicities() const {
  std::vector<int> counts;
  for (size_t i = 0; i < knots_.size(); ++i) {
    if (i == 0 || knots_[i] != knots_[i - 1]) counts.push_back(0);
    ++counts.back();
  }
  return counts;
}

// Writes the value and then each derivative up to `order`, one after another, so `result` needs
// (order + 1) * dimension numbers. `from_left` selects the piece before t when t is a knot.
void VekSpline::Eval(double t, int order, std::span<double> result, bool from_left) const {
  // The derivatives above the degree are zero.
  std::array<BasisRow, kMaxDegree + 1> rows;
  const int nonzero = std::min(order, degree_);
  EvalBasisRows(knots_, degree_, t, std::span(rows).first(nonzero + 1), from_left);
  if (nonzero < 0) return;
  const int count = degree_ + 1;
  std::array<const double*, kMaxDegree + 1> poles;
  // The same degree + 1 poles serve the value and all derivatives, so their addresses are gathered
  // once.
  for (int i = 0; i < count; ++i) poles[i] = GetPole(rows[0].first + i).data();
  for (int derivative = 0; derivative <= nonzero; ++derivative) {
    SumWeightedPoles(std::span(rows[derivative].values).first(count), std::span(poles).first(count), 0, dimension_,
                     &result[size_t(derivative) * dimension_]);
  }
  std::ranges::fill(result.subspan(size_t(nonzero + 1) * dimension_, size_t(order - nonzero) * dimension_), 0.0);
}

std::vector<double> VekSpline::Eval(double t, int order, bool from_left) const {
  std::vector<double> result(size_t(order + 1) * dimension_);
  Eval(t, order, result, from_left);
  return result;
}

// Samples this spline on another knot vector or degree. The shape is kept only if the new space
// contains the old one, so callers must not drop a knot inside the range or lower its multiplicity
// without raising smoothness elsewhere.
VekSpline VekSpline::InSpace(int degree, std::vector<double> knots) const {
  return OnKnots([this](double t, std::span<double> value) { Eval(t, 0, value); }, dimension_, degree,
                 std::move(knots));
}

VekSpline VekSpline::Segment(double low, double high) const {
  // A knot that all but touches an end would only leave a sliver of a span.
  const double margin = 1e-10 * (high - low);
  // The bounds leave out the spline's own repeated end knots, because the new ends get their full
  // multiplicity below. Cutting 0 0 0 1 2 2 2 to the range 0.5 to 2 keeps just the 1 and gives 0.5
  // 0.5 0.5 1 2 2 2.
  const auto first = std::upper_bound(knots_.begin(), knots_.end(), std::max(low + margin, GetLow()));
  const auto last = std::lower_bound(first, knots_.end(), std::min(high - margin, GetHigh()));
  std::vector<double> knots(degree_ + 1, low);
  knots.insert(knots.end(), first, last);
  knots.insert(knots.end(), degree_ + 1, high);
  return InSpace(degree_, std::move(knots));
}

VekSpline VekSpline::WithKnots(std::span<const double> added) const {
  std::vector<double> inner(knots_.begin() + degree_ + 1, knots_.end() - degree_ - 1);
  std::ranges::copy_if(added, std::back_inserter(inner), [&](double t) { return t > GetLow() && t < GetHigh(); });
  std::ranges::sort(inner);
  std::vector<double> knots(degree_ + 1, GetLow());
  for (double t : inner) {
    // If the entry `degree` places from the end already equals t, the knot has its highest inner
    // multiplicity and a further copy is dropped. In degree 2, a third 1 after 0 0 0 1 1 is
    // skipped.
    if (t != knots[knots.size() - degree_]) knots.push_back(t);
  }
  knots.insert(knots.end(), degree_ + 1, GetHigh());
  return InSpace(degree_, std::move(knots));
}

VekSpline VekSpline::WithDegree(int degree) const {
  if (degree == degree_) return *this;
  if (degree < degree_ || degree > kMaxDegree) ThrowInvalidInput("The degree of a spline can only be raised.");
  std::vector<double> knots;
  for (size_t i = 0; i < knots_.size(); ++i) {
    const bool is_new = i == 0 || knots_[i] != knots_[i - 1];
    // Every distinct knot gains as many copies as the degree rises, which keeps the continuity
    // there unchanged. From degree 2 to 3, 0 0 0 1 2 2 2 becomes 0 0 0 0 1 1 2 2 2 2.
    knots.insert(knots.end(), is_new ? degree - degree_ + 1 : 1, knots_[i]);
  }
  return InSpace(degree, std::move(knots));
}

VekSpline VekSpline::Reparametrised(double low, double high) const {
  std::vector<double> knots = knots_;
  // std::lerp is exact at 0 and 1, so the repeated end knots land precisely on low and high and
  // remain equal. The poles stay as they are under a linear change of parameter.
  for (double& t : knots) t = std::lerp(low, high, (t - GetLow()) / (GetHigh() - GetLow()));
  return {degree_, dimension_, std::move(knots), coefficients_};
}

VekSpline VekSpline::Reversed() const {
  std::vector<double> knots(knots_.rbegin(), knots_.rend());
  // Mirrors the knots within the same range, so the order increases again: 0 0 1 3 3 becomes 0 0 2
  // 3 3.
  for (double& t : knots) t = std::lerp(GetHigh(), GetLow(), (t - GetLow()) / (GetHigh() - GetLow()));
  std::vector<double> coefficients;
  for (int i = GetPoleCount() - 1; i >= 0; --i) std::ranges::copy(GetPole(i), std::back_inserter(coefficients));
  return {degree_, dimension_, std::move(knots), std::move(coefficients)};
}

void VekSpline::Append(const VekSpline& next) {
  // Only the parameters are compared, and exactly. That the two ends meet in space is up to the
  // caller.
  if (next.dimension_ != dimension_ || next.GetLow() != GetHigh()) {
    ThrowInvalidInput("A spline can only be continued by one that starts where it ends.");
  }
  // Both splines need one degree before their knots and poles can be strung together, so the lower
  // one is raised.
  if (next.degree_ < degree_) return Append(next.WithDegree(degree_));
  if (next.degree_ > degree_) *this = WithDegree(next.degree_);
  // The join keeps `degree` copies of its knot, and the first pole of `next` is dropped in favour
  // of the last one here. In degree 1, 0 0 1 1 followed by 1 1 2 2 gives 0 0 1 2 2 with three
  // poles.
  knots_.pop_back();
  knots_.insert(knots_.end(), next.knots_.begin() + degree_ + 1, next.knots_.end());
  coefficients_.insert(coefficients_.end(), next.coefficients_.begin() + dimension_, next.coefficients_.end());
}

// Each pole of `sections`, a spline in v, holds a complete row of u poles. With 4 poles in u and
// sections of dimension 12, the surface has dimension 3. Transposing makes v the fastest index, as
// Eval expects.
VekSplineSurface VekSplineSurface::FromSections(const VekSpline& sections, int u_degree, std::vector<double> u_knots) {
  RequireClampedKnots(u_knots, u_degree);
  const int u_count = static_cast<int>(u_knots.size()) - u_degree - 1;
  if (sections.GetDimension() % u_count != 0) ThrowInvalidInput("The sections of a surface do not match its knots.");
  const int dimension = sections.GetDimension() / u_count;
  return {.u_degree = u_degree,
          .v_degree = sections.GetDegree(),
          .dimension = dimension,
          .u_knots = std::move(u_knots),
          .v_knots = sections.GetKnots(),
          .coefficients = Transposed(sections.GetCoefficients(), sections.GetPoleCount(), u_count, dimension)};
}

void VekSplineSurface::Eval(double u, double v, std::span<double> value) const {
  const BasisRow u_basis = EvalBasis(u_knots, u_degree, u), v_basis = EvalBasis(v_knots, v_degree, v);
  std::ranges::fill(value, 0.0);
  for (int i = 0; i <= u_degree; ++i) {
    // Points at the first relevant pole of row i. The inner loop then walks along v, whose poles
    // lie next to each other.
    const double* pole = &coefficients[(size_t(u_basis.first + i) * GetVPoleCount() + v_basis.first) * dimension];
    for (int j = 0; j <= v_degree; ++j, pole += dimension) {
      const double weight = u_basis.values[i] * v_basis.values[j];
      for (int k = 0; k < dimension; ++k) value[k] += weight * pole[k];
    }
  }
}
