/*
 * Fills in a leaf R between two known leaves of a characteristic solution by Hermite
 * interpolation, in s along a front or in time. The end states are turned into Bezier control
 * points, De Casteljau evaluates them, and the derivatives come from differences of the same
 * points. The plain interpolations write the curve's values straight into R, while the
 * initialising one uses them only as the start of a relaxation. The segments live on the stack and
 * keep no state between calls.
 */
#include "sweptvolume/charcurve/base/bezier_segment.h"

#include <vek/base/error.h>
#include <vek/math/point.h>

#include <cassert>
#include <cmath>

#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"

namespace korvex::sweptvolume {

template <int Degree>
NoxVswpBezierSegment<Degree>::NoxVswpBezierSegment(double a, double b, const ControlPoints& points, double tolerance)
    : a_(a), b_(b), points_(points) {
  // Evaluation divides by b - a, so a shorter interval would blow up. Only the length counts, not
  // the direction.
  assert(std::abs(b - a) > tolerance);
  (void)tolerance;
}

template <int Degree>
NoxVswpBezierSegment<Degree> NoxVswpBezierSegment<Degree>::Hermite(double a, double b, const NoxVswpStateVectors& start,
                                                                   const NoxVswpStateVectors& end, double tolerance) {
  // Signed: when b lies below a, the odd powers of h change sign and the derivatives at both ends
  // still come out right.
  const double h = b - a;
  ControlPoints p;
  if constexpr (Degree == 5) {
    // At the start the first derivative is 5 (p1 - p0) / h and the second 20 (p2 - 2 p1 + p0) /
    // h^2, solved here for p1 and p2. With h = 2, value 0, rate 5 and second rate 10, p1 = 2 and
    // p2 = 4 - 0 + 0.2 * 10 = 6.
    p[0] = start.value;
    p[1] = start.value + (h / 5) * start.rate;
    p[2] = 2.0 * p[1] - start.value + (h * h / 20) * start.second_rate;
    // The end mirrors the start with the sign of the rate reversed. p[4] has to be set before
    // p[3], which is built from it.
    p[5] = end.value;
    p[4] = end.value - (h / 5) * end.rate;
    p[3] = 2.0 * p[4] - end.value + (h * h / 20) * end.second_rate;
  } else {
    // The cubic has no freedom left for second rates, so those of the ends are ignored.
    p[0] = start.value;
    p[1] = start.value + (h / 3) * start.rate;
    p[2] = end.value - (h / 3) * end.rate;
    p[3] = end.value;
  }
  return NoxVswpBezierSegment(a, b, p, tolerance);
}

template <int Degree>
VekMathVector NoxVswpBezierSegment<Degree>::EvalPoint(double a, double b, std::span<const VekMathVector> points,
                                                      double t) {
  // Fewer points than the degree needs are allowed, because derivative curves pass through here
  // too.
  assert(points.size() <= Degree + 1);
  if (points.empty()) {
    VekNoxnull();
    return {};
  }
  if (points.size() < 2) return points[0];
  const double u = (t - a) / (b - a);
  std::array<VekMathVector, Degree + 1> q{};
  for (std::size_t i = 0; i < points.size(); ++i) q[i] = points[i];
  // Each level replaces neighbours by their blend and drops one point. Points 0, 2, 6 at u = 0.5
  // become 1, 4 and then 2.5.
  for (std::size_t level = points.size() - 1; level > 0; --level) {
    for (std::size_t i = 0; i < level; ++i) q[i] = (1 - u) * q[i] + u * q[i + 1];
  }
  return q[0];
}

template <int Degree>
NoxVswpBezierValue NoxVswpBezierSegment<Degree>::Eval(double t, int derivatives) const {
  NoxVswpBezierValue result;
  result.value = EvalPoint(a_, b_, points_, t);
  const double h = b_ - a_;
  // Successive hodographs: n (P_i+1 - P_i) / h, then (n - 1)(D_i+1 - D_i) / h, ...
  std::array<VekMathVector, Degree + 1> hodograph = points_;
  VekMathVector* outputs[3] = {&result.first, &result.second, &result.third};
  // Orders beyond the third are not computed, and those not asked for keep their initial value.
  for (int order = 1; order <= derivatives && order <= 3; ++order) {
    const int count = Degree + 1 - order;
    const double factor = (Degree - order + 1) / h;
    // Overwriting in place works because i ascends: hodograph[i + 1] still belongs to the previous
    // order when it is read. For a cubic with h = 2, points 0, 2, 6, 12 give 3, 6, 9 (factor 3/2),
    // then 3, 3 (factor 1), then 0.
    for (int i = 0; i < count; ++i) hodograph[i] = factor * (hodograph[i + 1] - hodograph[i]);
    *outputs[order - 1] = EvalPoint(a_, b_, std::span<const VekMathVector>(hodograph.data(), count), t);
  }
  return result;
}

template class NoxVswpBezierSegment<3>;
template class NoxVswpBezierSegment<5>;

namespace {

// The curve in s between two leaves of a front, evaluated at R's s with `derivatives` derivatives.
NoxVswpBezierValue AlongFront(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a,
                              const NoxVswpSolutionPtData& b, double s, int derivatives) {
  const double epsilon = stepper.GetTolerance().RelativeEpsilon();
  const NoxVswpStateVectors start = {a.X(), a.X_s(), a.X_ss()};
  const NoxVswpStateVectors end = {b.X(), b.X_s(), b.X_ss()};
  // X_ss of the two leaves counts only here; the cubic below passes through X and X_s alone.
  if (stepper.GetSecondVariationSystem()) {
    return NoxVswpBezierSegment<5>::Hermite(a.s, b.s, start, end, epsilon).Eval(s, derivatives);
  }
  return NoxVswpBezierSegment<3>::Hermite(a.s, b.s, start, end, epsilon).Eval(s, derivatives);
}

bool SameTime(const NoxVswpSolutionPtData& a, const NoxVswpSolutionPtData& b, double epsilon) {
  return std::abs(a.time - b.time) <= epsilon;
}

}  // namespace

bool InterpolateAlongFront(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a,
                           const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r) {
  const double epsilon = stepper.GetTolerance().RelativeEpsilon();
  assert(SameTime(a, r, epsilon) && SameTime(b, r, epsilon));
  // s must ascend from A to B, with R strictly inside by more than epsilon, which also keeps the
  // segment long enough for its own contract.
  assert(a.s + epsilon < r.s && r.s < b.s - epsilon && !a.isolated && r.has_surface_params);
  (void)epsilon;
  const NoxVswpBezierValue curve = AlongFront(stepper, a, b, r.s, 2);
  // Derivatives in s are the values of the variations, so one curve serves three orders. The time
  // rates in R are not touched.
  r.Order(NoxVswpOrder::kBase).value = curve.value;
  r.Order(NoxVswpOrder::kFirstVariation).value = curve.first;
  r.Order(NoxVswpOrder::kSecondVariation).value = curve.second;
  return true;
}

bool InterpolateInTime(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a, const NoxVswpSolutionPtData& b,
                       NoxVswpSolutionPtData& r) {
  const double epsilon = stepper.GetTolerance().RelativeEpsilon();
  // Time may run either way from A to B, unlike s along a front.
  assert(std::min(a.time, b.time) + epsilon < r.time && r.time < std::max(a.time, b.time) - epsilon);
  assert(r.isolated || (std::abs(r.s - a.s) <= epsilon && std::abs(r.s - b.s) <= epsilon));
  assert(r.has_surface_params);
  // Quintic whatever the stepper integrates, since the base state carries both time rates. The
  // variations of R are left as they were.
  const NoxVswpBezierValue curve = NoxVswpBezierSegment<5>::Hermite(a.time, b.time, a.Order(NoxVswpOrder::kBase),
                                                                    b.Order(NoxVswpOrder::kBase), epsilon)
                                       .Eval(r.time, 2);
  r.Order(NoxVswpOrder::kBase) = {curve.value, curve.first, curve.second};
  return true;
}

bool InterpolateAlongFrontAndInit(const NoxVswpRkStepper& stepper, const NoxVswpSolutionPtData& a,
                                  const NoxVswpSolutionPtData& b, NoxVswpSolutionPtData& r) {
  const double epsilon = stepper.GetTolerance().RelativeEpsilon();
  assert(SameTime(a, r, epsilon) && SameTime(b, r, epsilon));
  assert(a.s + epsilon < r.s && r.s < b.s - epsilon && !a.isolated);
  (void)epsilon;
  // The third derivative is needed as well, because the relaxations take it as input.
  const NoxVswpBezierValue curve = AlongFront(stepper, a, b, r.s, 3);
  NoxVswpOdeSystem* base = stepper.GetBaseSystem();
  NoxVswpOdeSystem* first = stepper.GetFirstVariationSystem();
  // Checked before anything is written, so R is unchanged on this way out.
  if (!base || !first) {
    VekNoxnull();
    return false;
  }
  // Both systems start from the same interpolated point and derivatives, and the second runs only
  // when the first has succeeded.
  const VekMathPoint point(curve.value);
  // Both relaxations fill R; a failed one leaves R unusable, so it is passed on.
  return base->RelaxToTrueCharCurve(r.s, point, curve.first, curve.second, curve.third, r, true) &&
         first->RelaxToTrueCharCurve(r.s, point, curve.first, curve.second, curve.third, r, true);
}

}  // namespace korvex::sweptvolume
