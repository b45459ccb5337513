/*
 * Measures arc length along a curve and finds the parameter at a given length. The constructor
 * tabulates parameters against lengths from the start, cutting finely enough for one Gauss rule to
 * measure each step. Queries look up their step and integrate only the part within it. Lines and
 * circles need no integration, since their length grows evenly with the parameter.
 */
#include <vek/geometry/operators/length.h>

#include <vek/geometry/curves/curve.h>
#include <vek/math/quadrature.h>

#include "geometry/operators/sampling.h"

#include <algorithm>

using namespace vek::geometry;

namespace {

constexpr int kGaussPoints = 6;
constexpr int kMaxDepth = 20;
constexpr double kAccuracy = 1e-10;

double GaussLength(const VekCurve& curve, double low, double high) {
  return VekIntegrateGauss([&](double t) { return curve.EvalFirstDeriv(t).Norm(); }, {low, high}, kGaussPoints);
}

/// Cuts a smooth stretch until one Gauss rule measures each step.
struct LengthTable {
  void Add(double low, double high, double whole, int depth) {
    const double middle = (low + high) / 2;
    const double first = GaussLength(curve, low, middle), second = GaussLength(curve, middle, high);
    // Compares the rule over the whole stretch with the sum over its halves. The noise term ends
    // the splitting where the relative test would ask for more than the curve's own precision.
    if (depth < kMaxDepth && std::abs(first + second - whole) > kAccuracy * whole + noise) {
      Add(low, middle, first, depth + 1);
      Add(middle, high, second, depth + 1);
      return;
    }
    // The halves are stored even when they agree with the whole. Both tables grow together from
    // left to right, which the searches depend on.
    params.insert(params.end(), {middle, high});
    lengths.push_back(lengths.back() + first);
    lengths.push_back(lengths.back() + second);
  }

  const VekCurve& curve;
  double noise;
  std::vector<double>& params;
  std::vector<double>& lengths;
};

size_t StepOf(const std::vector<double>& table, double value) {
  // Leaving out the last entry keeps the result a valid step: in the table 0, 2, 5 the value 2
  // gives step 1, and so does 5.
  return std::upper_bound(table.begin() + 1, table.end() - 1, value) - table.begin() - 1;
}

}  // namespace

VekArcLength::VekArcLength(const VekCurve& curve, const VekCrvLimits& limits) : params_{limits.low}, lengths_{0} {
  RequireLimits(limits);
  // The curve pointer stays unset here, which tells the queries to use plain proportion.
  if (limits.Span() == 0 || curve.AsLine() || curve.AsCircle()) {
    params_.push_back(limits.high);
    lengths_.push_back(limits.Span() * curve.EvalFirstDeriv(limits.low).Norm());
    return;
  }
  // Only the address is kept, so the curve must outlive this object.
  curve_ = &curve;
  LengthTable table{curve, ToleranceOf(curve).LengthEpsilon() * 1e-3, params_, lengths_};
  const std::vector<double> knots = curve.GetKnots(limits);
  // The speed may jump or kink at a knot, where a Gauss rule loses accuracy, so no step spans one.
  for (size_t i = 1; i < knots.size(); ++i)
    table.Add(knots[i - 1], knots[i], GaussLength(curve, knots[i - 1], knots[i]), 0);
}

double VekArcLength::LengthAt(VekCrvParam param) const {
  if (param <= params_.front()) return 0;
  if (param >= params_.back()) return GetLength();
  if (!curve_) return GetLength() * (param - params_.front()) / (params_.back() - params_.front());
  const size_t step = StepOf(params_, param);
  return lengths_[step] + GaussLength(*curve_, params_[step], param);
}

VekCrvParam VekArcLength::ParamAt(double length) const {
  if (length <= 0) return params_.front();
  if (length >= GetLength()) return params_.back();
  const size_t step = StepOf(lengths_, length);
  const double wanted = length - lengths_[step], step_length = lengths_[step + 1] - lengths_[step];
  VekCrvLimits bracket{params_[step], params_[step + 1]};
  double param = bracket.At(wanted / step_length);
  if (!curve_) return param;

  for (int iteration = 0; iteration < 60; ++iteration) {
    // Length never decreases with the parameter, so the sign of the excess tells which end of the
    // bracket to pull in.
    const double excess = GaussLength(*curve_, params_[step], param) - wanted;
    (excess > 0 ? bracket.high : bracket.low) = param;
    // The speed is the derivative of the length. A Newton step that leaves the bracket, as where
    // the curve nearly stops, gives way to the middle.
    const double next = param - excess / curve_->EvalFirstDeriv(param).Norm();
    // Newton's step squares the error, so one from this near needs no check.
    if (std::abs(excess) <= 1e-7 * step_length) return bracket.Contains(next) ? next : param;
    param = bracket.Contains(next) ? next : bracket.Middle();
  }
  return param;
}

// Builds the whole table for one number; for repeated queries on the same curve, keep a
// VekArcLength instead.
double VekCrvLength(const VekCurve& curve, const VekCrvLimits& limits) {
  return VekArcLength(curve, limits).GetLength();
}

double VekCrvLength(const VekCurve& curve) { return VekCrvLength(curve, curve.GetLimits()); }
