/*
 * Walks downhill on a surface from a seed to a local minimum of the distance to a point. Each
 * round takes a Newton step from the derivatives at the current parameters, shortens it to the
 * bounds and to the bending of the surface, and halves it until the distance no longer grows.
 * Because the gradient is blind to other meridians at a pole, a descent that ends there looks
 * round once and, if it finds a way down, settles again.
 */
#include "geometry/operators/distance/surface_descent.h"

#include <vek/geometry/surfaces/surface.h>

#include "geometry/operators/sampling.h"

#include <optional>

namespace vek::geometry {
namespace {

using enum VekSurDirection;

/// A damped Newton method on half the square distance, with the parameters that press on a bound held there.
class Descent {
 public:
  Descent(const VekSurface& surface, const VekMathPoint& point, const VekSurLimits& bounds, const VekSurLimits& turn)
      : surface_(surface),
        point_(point),
        bounds_(bounds),
        turn_(turn),
        epsilon_(ToleranceOf(surface).LengthEpsilon()),
        noise_(1e-14 * point.AsVector().Norm() + 1e-5 * epsilon_) {}

  VekSurParam Run(const VekSurParam& seed) {
    MoveTo(bounds_.Clamp(seed));
    Settle();
    if (LeavePole(kU) || LeavePole(kV)) Settle();
    return param_;
  }

 private:
  // Parameters, jet and distance change together here, so the steps can rely on their agreement.
  // At a high bound the derivatives are those from inside.
  void MoveTo(const VekSurParam& param) {
    const auto side = [&](VekSurDirection d) {
      return param[d] < bounds_[d].high ? VekKnotSide::kAfter : VekKnotSide::kBefore;
    };
    param_ = param;
    jet_ = surface_.Eval(param, 2, side(kU), side(kV));
    distance_ = jet_.point.DistanceTo(point_);
  }

  const VekMathVector& Along(VekSurDirection d) const { return d == kU ? jet_.du : jet_.dv; }
  // Speed times span estimates the length of a whole turn. For a circle run by its angle, that
  // makes a pole of a radius up to about 1.6 epsilon.
  bool IsPole(VekSurDirection running) const { return Along(running).Norm() * turn_[running].Span() <= 10 * epsilon_; }

  /// Whether a parameter may change by a step of that sign.
  bool IsFree(VekSurDirection d, double step) const {
    return !IsPole(d) && !(param_[d] <= bounds_[d].low && step < 0) && !(param_[d] >= bounds_[d].high && step > 0);
  }

  VekSurParam NewtonStep() const {
    const VekMathVector away = jet_.point - point_;
    const VekSurParam downhill{-away.Dot(jet_.du), -away.Dot(jet_.dv)};
    const double e = jet_.du.SquareNorm(), f = jet_.du.Dot(jet_.dv), g = jet_.dv.SquareNorm();
    const double uu = away.Dot(jet_.duu), uv = away.Dot(jet_.duv), vv = away.Dot(jet_.dvv);
    const bool u_is_free = IsFree(kU, downhill.u), v_is_free = IsFree(kV, downhill.v);
    if (u_is_free && v_is_free) {
      // Where the distance is not convex, the curvature terms are phased out.
      for (double weight : {1.0, 0.5, 0.1, 0.0}) {
        const double a = e + weight * uu, b = f + weight * uv, c = g + weight * vv, determinant = a * c - b * b;
        // With `e` = 1, `uu` = -3, `c` = 1 and no mixed terms, `a` is -2, then -0.5, then 0.7 at a
        // weight of 0.1, the first to be accepted.
        if (a <= 0 || determinant <= 1e-12 * e * g) continue;
        const VekSurParam step =
            VekSurParam{c * downhill.u - b * downhill.v, a * downhill.v - b * downhill.u} / determinant;
        // A joint step that presses on a bound is given up for the separate steps below.
        if (IsFree(kU, step.u) && IsFree(kV, step.v)) return step;
        break;
      }
    }
    return {u_is_free ? downhill.u / std::max(e + uu, 1e-3 * e) : 0,
            v_is_free ? downhill.v / std::max(g + vv, 1e-3 * g) : 0};
  }

  /// Shortens a step to where it meets a bound, or to where an iso-curve has turned by half a radian.
  VekSurParam Limited(const VekSurParam& step) const {
    double share = 1;
    for (VekSurDirection d : {kU, kV}) {
      const double turning = (d == kU ? jet_.duu : jet_.dvv).Norm() * std::abs(step[d]);
      if (turning > 0.5 * Along(d).Norm()) share = std::min(share, 0.5 * Along(d).Norm() / turning);
      if (step[d] == 0) continue;
      // The share of the step that fits: from 0.9 towards a bound at 1, a step of 0.4 has room for
      // 0.25 of itself. The slight excess lets the later clamp land exactly on the bound.
      const double room = ((step[d] > 0 ? bounds_[d].high : bounds_[d].low) - param_[d]) / step[d];
      share = std::min(share, std::max(room * (1 + 1e-9), 1e-6));
    }
    return step * share;
  }

  void Settle() {
    for (int iteration = 0; iteration < 200; ++iteration) {
      const VekSurParam start = param_;
      const double distance = distance_;
      VekSurParam step = NewtonStep();
      const double full_length = (jet_.du * step.u + jet_.dv * step.v).Norm();
      if (!(full_length > noise_)) return;
      step = Limited(step);
      for (int halvings = 0;; ++halvings, step = step / 2) {
        // After thirty failed tries nothing nearer is in reach, so the last good place is
        // restored, jet included.
        if (halvings == 30) return MoveTo(start);
        MoveTo(bounds_.Clamp(start + step));
        if (distance_ <= distance + noise_) break;
      }
      // Tests the length before shortening: a step cut short by a bound or a bend is no sign of
      // having arrived.
      if (full_length < epsilon_ || param_ == start) return;
    }
  }

  /// At a pole the gradient only sees one meridian: looks along the others for a way down.
  bool LeavePole(VekSurDirection running) {
    if (!IsPole(running) || distance_ <= epsilon_) return false;
    constexpr int kMeridians = 16;
    const VekSurDirection across = VekOtherDirection(running);
    std::optional<VekSurParam> best;
    double steepest = epsilon_;
    for (int i = 0; i <= kMeridians; ++i) {
      VekSurParam param = param_;
      param[running] = turn_[running].At(double(i) / kMeridians);
      const VekSurEvalResult jet = surface_.Eval(param);
      // The sign tells which way along the meridian is downhill. Both ways qualify, unless a bound
      // blocks that direction.
      const double fall = (point_ - jet.point).Dot((across == kU ? jet.du : jet.dv).Normalized());
      if (std::abs(fall) > steepest && IsFree(across, fall)) steepest = std::abs(fall), best = param;
    }
    // This only turns on the spot to the steepest meridian; the way down is left to the next
    // `Settle`. Where the bounds are wider than the turn, the parameter is taken in the period
    // nearest to the current one.
    if (best)
      MoveTo(bounds_.Clamp(surface_.NearestPeriodic(*best, bounds_[running] == turn_[running] ? *best : param_)));
    return best.has_value();
  }

  const VekSurface& surface_;
  VekMathPoint point_;
  VekSurLimits bounds_;
  VekSurLimits turn_;
  double epsilon_;
  double noise_;
  VekSurParam param_;
  VekSurEvalResult jet_;
  double distance_ = 0;
};

}  // namespace

VekSurParam DescendOnSurface(const VekSurface& surface, const VekMathPoint& point, const VekSurParam& seed,
                             const VekSurLimits& bounds, const VekSurLimits& turn) {
  return Descent(surface, point, bounds, turn).Run(seed);
}

}  // namespace vek::geometry
