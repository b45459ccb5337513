/*
 * Handles knot vectors stored as distinct knots, each with a multiplicity, and converts them to
 * and from the flat sequence that repeats each knot. A clamped vector has end knots of
 * multiplicity degree + 1, while in a periodic one the last knot is the first a period later. The
 * builders do not validate the result as a whole; that is left to Check.
 */
#include <vek/geometry/nurbs_data.h>

#include <algorithm>
#include <numeric>

#include "geometry/checks.h"
#include "geometry/knots.h"

using namespace vek::geometry;

VekKnotVector VekKnotVector::Bezier(int degree, const VekCrvLimits& limits) {
  return Clamped(degree, {limits.low, limits.high});
}

VekKnotVector VekKnotVector::Clamped(int degree, std::vector<double> knots, int inner_multiplicity) {
  if (knots.size() < 2) ThrowInvalid("A knot vector", "needs two knots");
  std::vector<int> multiplicities(knots.size(), inner_multiplicity);
  // With degree 3, knots 0, 1, 2 and inner multiplicity 1 this gives 4, 1, 4, which makes 9 - 4 =
  // 5 control points.
  multiplicities.front() = multiplicities.back() = degree + 1;
  return {degree, std::move(knots), std::move(multiplicities)};
}

VekKnotVector VekKnotVector::FromSequence(int degree, std::span<const double> sequence) {
  VekKnotVector result{degree, {}, {}};
  result.knots.reserve(sequence.size());
  result.multiplicities.reserve(sequence.size());
  for (const double knot : sequence) {
    // Only exactly equal neighbours are merged: 0, 0, 1 becomes knots 0, 1 with multiplicities 2,
    // 1.
    if (result.knots.empty() || knot != result.knots.back()) {
      result.knots.push_back(knot);
      result.multiplicities.push_back(0);
    }
    ++result.multiplicities.back();
  }
  return result;
}

std::vector<double> VekKnotVector::GetSequence() const {
  std::vector<double> sequence;
  sequence.reserve(std::accumulate(multiplicities.begin(), multiplicities.end(), std::size_t(0)));
  for (std::size_t i = 0; i < knots.size(); ++i) sequence.insert(sequence.end(), multiplicities[i], knots[i]);
  return sequence;
}

int VekKnotVector::GetControlPointCount() const {
  // The closing knot of a periodic vector repeats the first, so its multiplicity is left out.
  return std::accumulate(multiplicities.begin(), multiplicities.end(), 0) -
         (periodic ? multiplicities.back() : degree + 1);
}

std::vector<VekKnot> VekKnotVector::GetInnerKnots(const VekCrvLimits& limits) const {
  constexpr double kMaxPeriods = 1e4;
  const double period = GetLimits().Span();
  const double first_turn = periodic ? std::floor((limits.low - knots.front()) / period) : 0;
  // One turn more than the span fills, as the range may begin in mid-period. With knots 0 to 4 and
  // the range [3, 9], three turns are visited and give 4, 5, 6, 7, 8.
  const double turns = periodic ? std::ceil(limits.Span() / period) + 1 : 1;
  // The negated comparison also rejects NaN.
  if (!(turns < kMaxPeriods)) ThrowInvalid("A parameter range", "spans too many periods");

  const double tolerance =
      KnotTolerance({0, std::min(limits.Span(), period)}) + VekMathEpsilon * std::abs(knots.front());
  std::vector<VekKnot> inner;
  for (int turn = 0; turn < turns; ++turn) {
    const double shift = (first_turn + turn) * period;
    // The last knot is skipped in each turn, since the next turn begins with it. A clamped vector
    // skips its first knot as well, but a periodic seam can lie inside the range.
    const auto first =
        std::upper_bound(knots.begin() + (periodic ? 0 : 1), knots.end() - 1, limits.low + tolerance - shift);
    for (auto knot = first; knot != knots.end() - 1 && *knot + shift < limits.high - tolerance; ++knot) {
      // The second number is the order of continuity: a double knot in a cubic gives 1.
      inner.push_back({*knot + shift, degree - multiplicities[knot - knots.begin()]});
    }
  }
  return inner;
}

VekKnotVector VekKnotVector::Rescaled(const VekCrvLimits& limits) const {
  VekKnotVector result = *this;
  // Fractions are taken against this vector's limits, not those of the copy being overwritten.
  for (double& knot : result.knots) knot = limits.At(GetLimits().FractionOf(knot));
  return result;
}

void VekKnotVector::Check() const {
  const auto require = [](bool condition, std::string_view fault) {
    if (!condition) ThrowInvalid("A knot vector", fault);
  };
  require(degree >= 1 && degree <= kMaxDegree, "has a degree out of range");
  require(knots.size() >= 2 && knots.size() == multiplicities.size(), "needs two knots, and a multiplicity for each");
  for (std::size_t i = 0; i < knots.size(); ++i) {
    RequireFinite(knots[i], "A knot");
    // Knots must be more than one representable step apart.
    require(i == 0 || knots[i] > std::nextafter(knots[i - 1], knots[i]), "has knots that do not increase");
    const bool clamps = !periodic && (i == 0 || i + 1 == knots.size());
    require(clamps ? multiplicities[i] == degree + 1 : multiplicities[i] >= 1 && multiplicities[i] <= degree,
            "has a multiplicity that does not suit its degree");
  }
  RequirePositive(GetLimits().Span(), "The span of a knot vector");
  if (!periodic) return;
  require(multiplicities.front() == multiplicities.back(), "is periodic, but its end multiplicities differ");
  // A cubic with end multiplicity 1 needs three control points.
  require(GetControlPointCount() >= std::max(2, degree + 1 - multiplicities.front()),
          "has too few knots for its degree");
}
