/*
 * Measures in three ways how well a front of curve points meets tolerance. The step errors compare
 * the two end values held in each stage record. The leaf and char errors are squared distances
 * from a point to an interpolated curve, both found by the Newton iteration of FindFoot, to which
 * the caller hands the curve as a lambda. The front functions walk the linked points, compute a
 * leaf or char error only where the stored one is negative, and keep it in the point. A failed
 * search stores nothing, so a later walk tries that point again.
 */
#include "sweptvolume/charcurve/sede/error_estimator.h"

#include "sweptvolume/charcurve/base/bezier_segment.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/sede/tolerance_roles.h"
#include "sweptvolume/charcurve/sede/traces.h"

#include <vek/base/error.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace korvex::sweptvolume {

namespace {

using Order = NoxVswpOrder;

/// A curve point with its first two derivatives at a parameter, or nothing when the curve cannot be evaluated there.
using CurveAt = std::function<bool(double, NoxVswpStateVectors&)>;

/// How the foot-point iteration ended.
enum class Foot { kConverged, kUndefinedJacobian, kStepTooSmall, kNotConverged, kNoCurve };

struct FootResult {
  Foot status = Foot::kNotConverged;
  bool incomplete = false;  ///< converged after 40 iterations within the resolution
  VekMathVector foot;
  double p = 0;
  // Absolute residuals: f_first at the start, f_last at the last accepted iterate (-1 until there
  // is one), f_max the largest among the start and the iterates that were pulled back, f at the
  // parameter p evaluated last. When the search falls back on the last accepted foot, p and f
  // still belong to the refused iterate.
  double f_first = 0, f_last = -1, f_max = 0, f = 0;
};

/// Newton on the curve parameter for the foot of `target` on the curve, within `window`; `ends` are where a step that
/// leaves the window is pulled towards. `unit_g` replaces a speed below the absolute epsilon by 1 in the tests.
FootResult FindFoot(const CurveAt& curve, const VekMathVector& target, double start, const VekMathInterval& window,
                    const VekMathInterval& ends, bool unit_g, const VekTolerance& tolerance) {
  const double eps = VswpAbsoluteEpsilon(tolerance);
  const double eps_rel = VswpRelativeEpsilon(tolerance);
  const double resolution = VswpResolution(tolerance);
  FootResult r;
  double p = start, p_last = start;
  VekMathVector h_last = target;
  for (int i = 0; i < 40; ++i) {
    NoxVswpStateVectors h;
    if (!curve(p, h)) {
      r.status = Foot::kNoCurve;
      return r;
    }
    const VekMathVector d = target - h.value;
    // f is minus half the derivative of |target - h|^2 along the curve, so it vanishes at the
    // foot. The jacobian below is its derivative, d . h'' - |h'|^2.
    const double f = d.Dot(h.rate);
    const double g = h.rate.SquareNorm();
    // The tests compare |f| with g_test * eps, which bounds the parameter error |f| / g rather
    // than f itself. Where the curve hardly moves, that bound shrinks towards 0; with unit_g it
    // becomes plain eps instead.
    const double g_test = unit_g && g < eps ? 1 : g;
    r.f = std::abs(f);
    r.p = p;
    if (i == 0) r.f_first = r.f_max = std::abs(f);
    auto converge = [&](const VekMathVector& foot) {
      r.status = Foot::kConverged;
      r.foot = foot;
      return r;
    };
    // The last round takes no further step. It accepts the current point by its distance to the
    // target, not by f, so a search that circles close to the target still succeeds, marked
    // incomplete.
    if (i == 39) {
      if (d.SquareNorm() > resolution * resolution) {
        r.status = Foot::kNotConverged;
        return r;
      }
      r.incomplete = true;
      return converge(h.value);
    }
    // The residual grew, so this iterate is refused. Either the last accepted one already met the
    // tolerance and is the answer, or the step is cut to a tenth: from p_last = 0.2 to p = 0.7 the
    // next trial is 0.25. f_last stays as it was, so repeated cuts are judged against the same
    // iterate, and each uses up one of the 40 rounds.
    if (r.f_last > -eps && std::abs(f) > r.f_last) {
      if (g_test * eps > r.f_last) return converge(h_last);
      r.f_max = std::max(std::abs(f), r.f_max);
      p = 0.9 * p_last + 0.1 * p;
      continue;
    }
    const double jacobian = d.Dot(h.second_rate) - g;
    // Dividing here would give a step longer than 1 / eps. That is harmless if f already meets the
    // tolerance and a failure otherwise.
    if (std::abs(f) * eps > std::abs(jacobian)) {
      if (std::abs(f) > g_test * eps) {
        r.status = Foot::kUndefinedJacobian;
        return r;
      }
      return converge(h.value);
    }
    const double dp = -f / jacobian;
    // A step this small cannot improve the parameter any more, so the residual decides between
    // success and a stall.
    if (std::abs(dp) < eps_rel) {
      if (std::abs(f) > g_test * eps) {
        r.status = Foot::kStepTooSmall;
        return r;
      }
      return converge(h.value);
    }
    double next = p + dp;
    if (next <= window.low || next >= window.high) {
      // Before any accepted iterate there is no last foot to fall back on: the step is damped instead.
      if (r.f_last >= 0 && g_test * eps > r.f_last) return converge(h_last);
      // A step out of the window is replaced by a move of one tenth of the way to the nearer end:
      // at p = 0.5 with ends 0 and 1, a step to 1.4 becomes 0.9 * 0.5 + 0.1 * 1 = 0.55.
      const double q = next < window.low + eps ? ends.low : ends.high;
      next = 0.9 * p + 0.1 * q;
    }
    // Only accepted iterates get here, and the three saved values must stay together: the fallback
    // above returns h_last on the strength of f_last and pulls back towards p_last.
    r.f_last = std::abs(f);
    h_last = h.value;
    p_last = p;
    p = next;
  }
  r.status = Foot::kNotConverged;
  return r;
}

void PrintFootErrors(const FootResult& r, double final_error) {
  std::printf("\t\tInitial error %lf, Final error %lf ", r.f_first, final_error);
  std::printf("Maximum error %lf\n", r.f_max);
}

}  // namespace

NoxVswpErrorEstimator::NoxVswpErrorEstimator(const VekTolerance& tolerance, double absolute, double relative,
                                             double value_weight, double derivative_weight)
    : tolerance_(tolerance),
      absolute_(absolute),
      relative_(relative),
      value_weight_(value_weight),
      derivative_weight_(derivative_weight) {}

double NoxVswpErrorEstimator::GetVariationError(double h, const VekMathVector& y, const VekMathVector& y_rate,
                                                const VekMathVector& end, const VekMathVector& embedded_end) const {
  double error = 0;
  for (int i = 0; i < 3; ++i) {
    // With absolute 0.001, relative 0.01, both weights 1, y = 2, h = -0.5 and y' = 4, the weight
    // is 0.001 + 0.01 * (2 + 2) = 0.041, so a difference of 0.082 counts as 2. The absolute part
    // keeps the divisor above zero where y and y' vanish.
    const double weight = absolute_ + relative_ * (value_weight_ * std::abs(y[i]) +
                                                   derivative_weight_ * std::abs(h) * std::abs(y_rate[i]));
    const double ratio = std::abs(end[i] - embedded_end[i]) / weight;
    // A component that is not a number measures nothing: the step cannot be trusted, whatever the others say.
    if (std::isnan(ratio)) return std::numeric_limits<double>::infinity();
    // std::max keeps its first argument when the second is NaN, so without the test above such a
    // component would drop out unnoticed.
    error = std::max(error, ratio);
  }
  return error;
}

// A separate virtual function lets a subclass weigh order 0 differently; if it overrides only
// GetVariationError, order 0 follows along.
double NoxVswpErrorEstimator::GetOdeError(double h, const VekMathVector& y, const VekMathVector& y_rate,
                                          const VekMathVector& end, const VekMathVector& embedded_end) const {
  return GetVariationError(h, y, y_rate, end, embedded_end);
}

std::array<double, 3> NoxVswpErrorEstimator::GetStepErrors(const NoxVswpSolutionFront& front, double h) const {
  std::array<double, 3> errors = front.relative_errors;
  for (const NoxVswpSolutionPt* p = front.First(); p != nullptr; p = p->Next()) {
    if (p->data.inactive) continue;
    for (int order = 0; order < kVswpOrderCount; ++order) {
      // An isolated point contributes its order 0 only; its variations are not looked at.
      if (order > 0 && p->data.isolated) break;
      const NoxVswpStageRecord* record = p->Stage(static_cast<Order>(order));
      // A missing record is reported for order 0 but is acceptable for the variations, which are
      // then skipped.
      if (record == nullptr) {
        if (order == 0) VekNoxnull();
        continue;
      }
      // The weights need y' at the start of the step, which is stage_derivatives[0].
      if (record->stored_derivatives < 1) {
        VekNoxnull();
        continue;
      }
      const double error = order == 0 ? GetOdeError(h, record->stage_values[0], record->stage_derivatives[0],
                                                    record->end_value, record->embedded_end_value)
                                      : GetVariationError(h, record->stage_values[0], record->stage_derivatives[0],
                                                          record->end_value, record->embedded_end_value);
      errors[order] = std::max(errors[order], error);
    }
  }
  return errors;
}

double NoxVswpErrorEstimator::GetAbsoluteStepError(const NoxVswpSolutionFront& front) const {
  double error = 0;
  for (const NoxVswpSolutionPt* p = front.First(); p != nullptr; p = p->Next()) {
    if (p->data.inactive) continue;
    for (int order = 0; order < kVswpOrderCount; ++order) {
      if (order > 0 && p->data.isolated) break;
      const NoxVswpStageRecord* record = p->Stage(static_cast<Order>(order));
      // Unlike GetStepErrors this is a plain Euclidean distance without weights, and a missing
      // record is passed over without a report.
      if (record != nullptr) error = std::max(error, (record->end_value - record->embedded_end_value).Norm());
    }
  }
  return error;
}

bool NoxVswpErrorEstimator::ComputeCharError(NoxVswpSolutionPt& leaf, const NoxVswpRkStepper& stepper) const {
  NoxVswpSolutionPt* mid = leaf.Next();
  NoxVswpSolutionPt* right = mid != nullptr ? mid->Next() : nullptr;
  if (mid == nullptr || right == nullptr) {
    VekNoxnull();
    return false;
  }
  const double eps = VswpAbsoluteEpsilon(tolerance_);
  const NoxVswpSolutionPtData& l = leaf.data;
  const NoxVswpSolutionPtData& r = right->data;
  const NoxVswpSolutionPtData& m = mid->data;
  // The trial point takes the time and uv of the midpoint and varies in s alone; the interpolation
  // between the two neighbours fills in the position and its s-derivatives.
  const CurveAt curve = [&](double s, NoxVswpStateVectors& h) {
    NoxVswpSolutionPtData at(s, m.time, m.end_time);
    at.has_surface_params = true;
    at.uv = m.uv;
    if (!InterpolateAlongFront(stepper, l, r, at)) return false;
    h = {at.X(), at.X_s(), at.X_ss()};
    return true;
  };
  // The search starts at the midpoint's own s. The window stops eps short of both neighbours,
  // while steps that leave it are pulled towards the neighbours themselves.
  const FootResult foot = FindFoot(curve, m.X(), m.s, {l.s + eps, r.s - eps}, {l.s, r.s}, true, tolerance_);
  if (foot.status == Foot::kConverged) {
    if (foot.incomplete && VswpTraceAt(2)) {
      std::printf("\t\tFailed to converge completely to ");
      std::printf("Char near point.\n");
      std::printf("\t\tU range [%lf %lf] par %lf\n", l.s, r.s, foot.p);
      PrintFootErrors(foot, foot.f);
      VswpFlushTrace();
    }
    // The error is stored in the left leaf, not in the midpoint it was measured at, because
    // GetFrontCharError looks for it there.
    leaf.data.char_error = (foot.foot - m.X()).SquareNorm();
    return true;
  }
  if (VswpTraceAt(2)) {
    if (foot.status == Foot::kUndefinedJacobian) {
      std::printf("\t\tUndefined jacobian for relax ");
      std::printf("to characteristic curve point.\n");
    } else if (foot.status == Foot::kNotConverged) {
      std::printf("\t\tFailed to relax to Char near point.\n");
      std::printf("\t\tU range [%lf %lf] par %lf\n", l.s, r.s, foot.p);
      PrintFootErrors(foot, foot.f);
    }
    std::printf("\t\tWParam interval [ %lf, %lf ] ", l.s, r.s);
    PrintFootErrors(foot, foot.f_last);
    VswpFlushTrace();
  }
  return false;
}

bool NoxVswpErrorEstimator::GetFrontCharError(NoxVswpSolutionFront& front, const NoxVswpRkStepper& stepper,
                                              double& largest) const {
  largest = -1;
  for (NoxVswpSolutionPt* p = front.First(); p != nullptr; p = p->Next()) {
    // The last point has no interval after it, and a midpoint is covered by the leaf before it. In
    // a front a, m, b with midpoint m, only a is measured.
    if (p->Next() == nullptr || p->midpoint) continue;
    if (p->data.char_error < 0 && !ComputeCharError(*p, stepper)) {
      if (VswpTraceAt(1)) {
        std::printf("\t\tFailed to find char error ");
        std::printf("Time %lf WParam %lf\n", p->data.time, (p->data.s + p->Next()->data.s) / 2);
        VswpFlushTrace();
      }
      return false;
    }
    largest = std::max(largest, p->data.char_error);
  }
  return true;
}

// Point and its next_copy are the two samples of the trajectory that the interpolant joins; the
// stages of the step between them are read from the partner.
bool NoxVswpErrorEstimator::ComputeLeafError(NoxVswpSolutionPt& point, NoxVswpSolutionPt& partner,
                                             const NoxVswpRkStepper& stepper) const {
  const NoxVswpSolutionPt* next = point.next_copy;
  const NoxVswpStageRecord* record = partner.Stage(Order::kBase);
  if (next == nullptr || record == nullptr) {
    VekNoxnull();
    return false;
  }
  const double eps = VswpAbsoluteEpsilon(tolerance_);
  const double eps_rel = VswpRelativeEpsilon(tolerance_);
  const NoxVswpSolutionPtData& a = point.data;
  const NoxVswpSolutionPtData& b = next->data;
  const double middle = (a.time + b.time) / 2;

  // The target: the dense output of the step that leaves the partner, at the middle time.
  const double step_start = record->forward ? record->step.low : record->step.high;
  // h carries the direction of the step: a backward step over [1, 2] starts at 2 with h = -1, so
  // the middle time 1.25 gives the fraction (1.25 - 2) / -1 = 0.75.
  const double h = record->forward ? record->step.high - record->step.low : record->step.low - record->step.high;
  if (h == 0) {
    VekNoxnull();
    return false;
  }
  NoxVswpDenseWeights weights;
  stepper.ComputeDenseWeights((middle - step_start) / h, h, false, weights);
  const NoxVswpValueCursor cursor(&partner, NoxVswpSlotKind::kStage, 0, false);
  const VekMathVector target = stepper.InterpolateBase(weights, cursor, record->stage_values[0]).value;

  const double upper = record->step.high;
  const CurveAt curve = [&](double t, NoxVswpStateVectors& hv) {
    // The end flag is set only for times within eps of the upper end of the step. The s, uv and
    // isolated state come from the point, since only time varies along this curve.
    NoxVswpSolutionPtData at(a.s, t, std::abs(t - upper) < eps);
    at.isolated = a.isolated;
    at.has_surface_params = true;
    at.uv = a.uv;
    if (!InterpolateInTime(stepper, a, b, at)) return false;
    hv = {at.X(), at.X_t(), at.X_tt()};
    return true;
  };
  // The samples may lie in either time order, so the window and its ends are sorted here; FindFoot
  // expects low before high.
  const bool forward = b.time > a.time - eps_rel;
  const VekMathInterval window =
      forward ? VekMathInterval{a.time + eps_rel, b.time - eps_rel} : VekMathInterval{b.time + eps, a.time - eps};
  const VekMathInterval ends{std::min(a.time, b.time), std::max(a.time, b.time)};
  const FootResult foot = FindFoot(curve, target, middle, window, ends, false, tolerance_);
  if (foot.status == Foot::kConverged) {
    if (foot.incomplete && VswpTraceAt(2)) {
      std::printf("\t\tFailed to converge completely to ");
      std::printf("lower degree interpolant.\n");
      VswpFlushTrace();
    }
    point.data.leaf_error = (foot.foot - target).SquareNorm();
    return true;
  }
  if (VswpTraceAt(2)) {
    if (foot.status == Foot::kUndefinedJacobian) {
      std::printf("\t\tUndefined jacobian for relax ");
      std::printf("to leaf lower degree interpolant.\n");
    } else if (foot.status == Foot::kStepTooSmall) {
      std::printf("\t\tFailed to take next time step for relax ");
      std::printf("to leaf lower degree interpolant.\n");
    } else if (foot.status == Foot::kNotConverged) {
      std::printf("\t\tFailed to converge to ");
      std::printf("lower degree interpolant.\n");
    }
    std::printf("\t\tTime interval [ %lf, %lf ] ", a.time, b.time);
    std::printf("Final Time %lf.\n", foot.p);
    PrintFootErrors(foot, foot.f_last);
    VswpFlushTrace();
  }
  return false;
}

bool NoxVswpErrorEstimator::GetFrontLeafError(NoxVswpSolutionFront& front, NoxVswpSolutionFront& start,
                                              const NoxVswpRkStepper& stepper, double& largest) const {
  largest = -1;
  NoxVswpSolutionPt* q = start.First();
  // Both fronts are walked in step, so they must hold corresponding points in the same order. The
  // start front also advances past inactive points, which keeps the pairs aligned.
  for (NoxVswpSolutionPt* p = front.First(); p != nullptr && q != nullptr; p = p->Next(), q = q->Next()) {
    if (p->data.inactive) continue;
    if (p->data.leaf_error < 0 && !ComputeLeafError(*p, *q, stepper)) {
      if (VswpTraceAt(1)) {
        // ComputeLeafError also fails when there is no next_copy, so the middle time cannot be
        // taken for granted here.
        const double time = p->next_copy != nullptr ? (p->data.time + p->next_copy->data.time) / 2 : p->data.time;
        std::printf("\t\tFailed to find leaf error ");
        std::printf("Time %lf WParam %lf\n", time, p->data.s);
        VswpFlushTrace();
      }
      return false;
    }
    largest = std::max(largest, p->data.leaf_error);
  }
  return true;
}

}  // namespace korvex::sweptvolume
