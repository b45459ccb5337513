/*
 * Integrates functions with Gauss-Legendre rules, either once over the range or adaptively. Rules
 * are built on demand by Newton's method and kept for the rest of the run. The adaptive integral
 * holds its panels in a queue with the largest error on top, and splits that one until the total
 * error is small enough or the panels run out.
 */
#include <vek/math/quadrature.h>

#include <vek/base/error.h>
#include <vek/math/constants.h>

#include <array>
#include <mutex>
#include <queue>
#include <vector>

#include "math/sampling.h"

namespace {

/// The value and the slope of a Legendre polynomial.
std::pair<double, double> Legendre(int degree, double x) {
  // After each pass `value` belongs to degree k and `previous` to k - 1, and the slope needs both.
  // For degree 2 at x = 0.5 they end as -0.125 and 0.5, giving a slope of 1.5. An x of 1 or -1
  // would divide by zero.
  double value = 1, previous = 0;
  for (int k = 1; k <= degree; ++k) previous = std::exchange(value, ((2 * k - 1) * x * value - (k - 1) * previous) / k);
  return {value, degree * (x * value - previous) / (x * x - 1)};
}

std::vector<VekMathGaussPoint> ComputeRule(int count) {
  constexpr int kNewtonSteps = 6;
  std::vector<VekMathGaussPoint> rule;
  for (int i = 0; i < count; ++i) {
    double x = -std::cos(VekPI * (i + 0.75) / (count + 0.5));
    for (int step = 0; step < kNewtonSteps; ++step) {
      const auto [value, slope] = Legendre(count, x);
      x -= value / slope;
    }
    const double slope = Legendre(count, x).second;
    // The roots lie in [-1, 1]; point and weight are scaled to [0, 1], where the weights sum to
    // one. A single point has x = 0 and slope 1, hence point 0.5 and weight 1.
    rule.push_back({(x + 1) / 2, 1 / ((1 - x * x) * slope * slope)});
  }
  return rule;
}

/// A part of the range, with the integrals over its halves and how far their sum is from the integral taken at once.
struct Panel {
  static constexpr int kPoints = 7;

  Panel(VekFunctionXRef function, const VekMathInterval& span, double whole)
      : range(span),
        left(VekIntegrateGauss(function, {span.low, span.Middle()}, kPoints)),
        right(VekIntegrateGauss(function, {span.Middle(), span.high}, kPoints)),
        error(std::abs(vek::math::RequireFinite(left + right - whole))) {}

  double Magnitude() const { return std::abs(left) + std::abs(right); }
  bool operator<(const Panel& other) const { return error < other.error; }

  // The order of these members matters: `error` is initialized from `left` and `right`, so it must
  // come after them.
  VekMathInterval range;
  double left;
  double right;
  double error;
};

}  // namespace

std::span<const VekMathGaussPoint> VekGaussLegendre(int count) {
  // Each rule is computed when it is first asked for: all of them cost more than most runs integrate.
  struct Rule {
    std::once_flag computed;
    std::vector<VekMathGaussPoint> points;
  };
  static std::array<Rule, kVekMaxGaussPoints> rules;
  if (count < 1 || count > kVekMaxGaussPoints) {
    VekThrow<VekInputError>("MathInBadGaussOrder", VekText("there is no quadrature rule of ", count, " points"));
  }
  Rule& rule = rules[count - 1];
  // Threads asking for the same rule wait for one computation. The points do not change
  // afterwards, so the returned span stays valid.
  std::call_once(rule.computed, [&rule, count] { rule.points = ComputeRule(count); });
  return rule.points;
}

double VekIntegrateGauss(VekFunctionXRef function, const VekMathInterval& range, int count) {
  double sum = 0;
  for (const VekMathGaussPoint& point : VekGaussLegendre(count)) sum += point.weight * function(range.At(point.x));
  return sum * range.Length();
}

double VekIntegrate(VekFunctionXRef function, const VekMathInterval& range, double tolerance) {
  // Rounding noise in the function can keep the error above any tolerance.
  constexpr std::size_t kMaxPanels = 1000;
  std::priority_queue<Panel> panels;
  double sum = 0, magnitude = 0, error = 0;
  const auto account = [&](const Panel& panel, double sign) {
    sum += sign * (panel.left + panel.right);
    magnitude += sign * panel.Magnitude();
    error += sign * panel.error;
  };
  const auto add = [&](const Panel& panel) {
    account(panel, 1);
    panels.push(panel);
  };
  add({function, range, VekIntegrateGauss(function, range, Panel::kPoints)});
  // The error is measured against the sum of absolute parts, because the integral itself may
  // cancel to zero, as for a sine over a full period.
  while (error > tolerance * magnitude && panels.size() < kMaxPanels) {
    const Panel worst = panels.top();
    panels.pop();
    account(worst, -1);
    // The half already integrated serves as the new panel's whole, so a split costs 28 calls of
    // the function: two panels of two halves with 7 points.
    add({function, {worst.range.low, worst.range.Middle()}, worst.left});
    add({function, {worst.range.Middle(), worst.range.high}, worst.right});
  }
  return sum;
}
