/*
 * Tabulates the share of an arc's length against its parameter at evenly spaced parameters, and
 * converts between the two. The constructor fills three parallel arrays with parameters,
 * normalised cumulative lengths and their slopes. Both conversions then read one cubic Hermite
 * through Eval: ToShare evaluates it directly and ToParam inverts it by iteration, so neither
 * evaluates the arc again.
 */
#include "freeform/swept/length_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vek::freeform {

LengthTable::LengthTable(const VekFrFArc& arc) {
  static constexpr std::array<double, 4> kNodes = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                                   0.8611363115940526};
  static constexpr std::array<double, 4> kWeights = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                                     0.3478548451374538};
  params_.resize(kSteps + 1);
  shares_.resize(kSteps + 1);
  slopes_.resize(kSteps + 1);
  const auto speed = [&](VekCrvParam param) { return arc.Eval(param, 1).d1.Norm(); };
  for (int step = 0; step <= kSteps; ++step) {
    params_[step] = std::lerp(arc.GetStart(), arc.GetEnd(), double(step) / kSteps);
    slopes_[step] = speed(params_[step]);
    if (step == 0) continue;
    const double low = params_[step - 1], high = params_[step];
    double length = 0;
    // Gauss quadrature of the speed; the absolute width keeps the length positive where parameters
    // run downwards.
    for (std::size_t q = 0; q < kNodes.size(); ++q)
      length += kWeights[q] * speed((low + high) / 2 + kNodes[q] * (high - low) / 2) * std::abs(high - low) / 2;
    shares_[step] = shares_[step - 1] + length;
  }
  length_ = shares_.back();
  const double span = params_.back() - params_.front();
  // An arc run from 2 to 0 at speed 2 has length 4 and span -2, so its slope becomes 2 / -4 =
  // -0.5, and the share still rises from 0 to 1.
  if (length_ > 0 && span != 0) {
    for (double& share : shares_) share /= length_;
    // Of the share in the parameter, which may run down the arc.
    for (double& slope : slopes_) slope /= span > 0 ? length_ : -length_;
  } else {
    // Without length to divide by, the share goes evenly with the step.
    for (int step = 0; step <= kSteps; ++step) shares_[step] = double(step) / kSteps;
    std::ranges::fill(slopes_, span != 0 ? 1 / span : 0.0);
  }
}

VekCrvParam LengthTable::ToParam(double share) const {
  if (share <= shares_.front()) return params_.front();
  if (share >= shares_.back()) return params_.back();
  // The step ends at the first entry not below the share: a share equal to shares_[3] gives i = 2
  // and u = 1.
  const std::size_t i = std::max<std::size_t>(std::ranges::lower_bound(shares_, share) - shares_.begin(), 1) - 1;
  const double h = params_[i + 1] - params_[i];
  // Newton's steps on the fraction of the step, kept within it by bisection.
  double low = 0, high = 1;
  double u = (share - shares_[i]) / std::max(shares_[i + 1] - shares_[i], 1e-300);
  for (int iteration = 0; iteration < 30; ++iteration) {
    const auto [value, slope] = Eval(i, params_[i] + u * h);
    const double error = value - share;
    if (std::abs(error) <= 1e-15) break;
    (error > 0 ? high : low) = u;
    // Where parameters run down, slope and h are both negative, so the rate stays positive.
    const double rate = slope * h;
    const double next = rate > 0 ? u - error / rate : (low + high) / 2;
    u = next > low && next < high ? next : (low + high) / 2;
  }
  return params_[i] + u * h;
}

double LengthTable::ToShare(VekCrvParam param) const {
  const double along = (param - params_.front()) / (params_.back() - params_.front());
  const double position = std::clamp(along, 0.0, 1.0) * kSteps;
  // The arc's end gives position 64, so it is taken as the end of step 63.
  const int i = std::min(int(position), kSteps - 1);
  return Eval(i, std::clamp(param, std::min(params_[i], params_[i + 1]), std::max(params_[i], params_[i + 1]))).first;
}

std::pair<double, double> LengthTable::Eval(std::size_t i, VekCrvParam param) const {
  const double h = params_[i + 1] - params_[i];
  const double t = (param - params_[i]) / h;
  const double t2 = t * t, t3 = t2 * t;
  // Slopes are per unit of parameter but t runs from 0 to 1, hence the factor h.
  const double s0 = shares_[i], s1 = shares_[i + 1], d0 = slopes_[i] * h, d1 = slopes_[i + 1] * h;
  const double value = (2 * t3 - 3 * t2 + 1) * s0 + (t3 - 2 * t2 + t) * d0 + (-2 * t3 + 3 * t2) * s1 + (t3 - t2) * d1;
  const double slope =
      ((6 * t2 - 6 * t) * s0 + (3 * t2 - 4 * t + 1) * d0 + (-6 * t2 + 6 * t) * s1 + (3 * t2 - 2 * t) * d1) / h;
  return {value, slope};
}

}  // namespace vek::freeform
