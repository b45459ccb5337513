#include "freeform/swept/engine/pole_gap.h"

#include <vek/geometry/operators/spline.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace vek::freeform {
namespace {

/// The stretch as a spline on [0, 1] in its sense of travel.
std::optional<VekSpline> ToUnitSpline(const SplineStretch& stretch) {
  const VekNurbsCurveData& data = stretch.data;
  if (data.knots.periodic || data.points.empty() || !(stretch.limits.Span() > 0)) return std::nullopt;
  if (!data.knots.GetLimits().Contains(stretch.limits)) return std::nullopt;
  // Equal weights cancel out: the curve is the polynomial spline of its poles.
  if (std::ranges::any_of(data.weights, [&](double weight) { return weight != data.weights.front(); }))
    return std::nullopt;
  std::vector<double> coefficients;
  coefficients.reserve(3 * data.points.size());
  for (const VekMathPoint& pole : data.points) coefficients.insert(coefficients.end(), {pole.x, pole.y, pole.z});
  VekSpline spline(data.knots.degree, 3, data.knots.GetSequence(), std::move(coefficients));
  if (stretch.limits.low != spline.GetLow() || stretch.limits.high != spline.GetHigh())
    spline = spline.Segment(stretch.limits.low, stretch.limits.high);
  if (stretch.orientation < 0) spline = spline.Reversed();
  return spline.Reparametrised(0, 1);
}

std::vector<double> InnerKnots(const VekSpline& spline) {
  const std::vector<double>& knots = spline.GetKnots();
  const int degree = spline.GetDegree();
  return {knots.begin() + degree + 1, knots.end() - degree - 1};
}

}  // namespace

std::optional<double> BoundGapByPoles(const SplineStretch& first, const SplineStretch& second) {
  std::optional<VekSpline> a = ToUnitSpline(first), b = ToUnitSpline(second);
  if (!a || !b) return std::nullopt;
  const int degree = std::max(a->GetDegree(), b->GetDegree());
  a = a->WithDegree(degree), b = b->WithDegree(degree);
  // Knots that stand for one place differ by the rounding of the changes of parameter: those of the second take the
  // values of the first.
  const std::vector<double> own = InnerKnots(*a);
  std::vector<double> theirs = InnerKnots(*b);
  constexpr double kRounding = 64 * std::numeric_limits<double>::epsilon();
  bool snapped = false;
  for (double& knot : theirs) {
    const auto nearest = std::ranges::min_element(own, {}, [&](double k) { return std::abs(k - knot); });
    if (nearest != own.end() && *nearest != knot && std::abs(*nearest - knot) <= kRounding)
      knot = *nearest, snapped = true;
  }
  if (snapped) {
    std::vector<double> knots(degree + 1, 0.0);
    knots.insert(knots.end(), theirs.begin(), theirs.end());
    knots.insert(knots.end(), degree + 1, 1.0);
    b = VekSpline(degree, 3, std::move(knots), b->GetCoefficients());
  }
  std::vector<double> merged = own, extra;
  std::ranges::set_difference(theirs, own, std::back_inserter(extra));
  merged.insert(merged.end(), extra.begin(), extra.end());
  std::ranges::sort(merged);
  // A span thinner than this is no place of either curve: writing a curve on it would not be sound.
  std::vector<double> places = {0};
  places.insert(places.end(), merged.begin(), merged.end());
  places.push_back(1);
  if (std::ranges::adjacent_find(places, [](double x, double y) { return x != y && y - x <= 1e-9; }) != places.end())
    return std::nullopt;
  for (std::optional<VekSpline>* spline : {&a, &b}) {
    std::vector<double> missing;
    std::ranges::set_difference(merged, InnerKnots(**spline), std::back_inserter(missing));
    if (!missing.empty()) *spline = (*spline)->WithKnots(missing);
    // A knot repeated beyond the degree cannot be written.
    if (InnerKnots(**spline) != merged) return std::nullopt;
  }
  double gap = 0;
  for (int pole = 0; pole < a->GetPoleCount(); ++pole) {
    const std::span<const double> p = a->GetPole(pole), q = b->GetPole(pole);
    gap = std::max(gap, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
  }
  return gap;
}

}  // namespace vek::freeform
