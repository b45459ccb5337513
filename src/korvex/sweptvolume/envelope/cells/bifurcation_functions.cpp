/*
 * Evaluates, at given times, the angles, points, sheet derivatives and distances that describe how
 * a toroidal envelope bifurcates. The geometry comes from the borrowed envelope function; the code
 * here picks the branch, the turn of the angle and the chain-rule terms around it. One class
 * composes an angle function with a two-variable evaluator, and another measures such an evaluator
 * against a fixed point. Functions, evaluators and angles are held by reference or pointer, so
 * they must outlive these objects and their duplicates.
 */
#include "sweptvolume/envelope/cells/bifurcation_functions.h"

#include <vek/base/error.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sweptvolume/envelope/functions/envelope_function.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;

/// The angle reduced into [-pi, pi].
double Reduced(double angle) { return std::remainder(angle, 2 * kPi); }

/// Distance from a value to an interval; zero inside.
double DistanceTo(const VekMathInterval& interval, double value) {
  if (value < interval.low) return interval.low - value;
  if (value > interval.high) return value - interval.high;
  return 0;
}

}  // namespace

// The threshold lies slightly below 1, the largest possible sine: a resolution of 1e-6 gives 1 - 5
// * 0.001 = 0.995. The function can therefore reach zero before the tangents are exactly
// perpendicular.
VekVswpBifurcationZone::VekVswpBifurcationZone(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                               const VekMathInterval& domain, unsigned mask, double bifurcation_time)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      mask_(mask),
      bifurcation_time_(bifurcation_time),
      threshold_(1 - 5 * std::sqrt(tolerance.Resolution())) {}

// The squared difference touches zero without changing sign, so its zeros are minima and a search
// for sign changes would miss them.
double VekVswpBifurcationZone::Eval(double t) const {
  std::optional<double> smallest;
  for (int branch = 0; branch < 2; ++branch) {
    // Mask 1 activates branch 0, mask 2 branch 1 and mask 3 both; mask 0 skips the whole search.
    const bool active = branch == 0 ? (mask_ & 1u) != 0 : mask_ > 1;
    if (!active) continue;
    // The angle is taken at the bifurcation time, not at t, so the same meridian is followed while
    // t varies.
    const double theta = function_.GetTorusAxisAngle(bifurcation_time_, branch);
    for (int solution = 0; solution < 2; ++solution) {
      const std::optional<VekMathVector> along_motion =
          function_.EvalTorusEnvelopePoint(theta, t, solution, false, 1, false);
      const std::optional<VekMathVector> along_theta =
          function_.EvalTorusEnvelopePoint(theta, t, solution, false, 1, true);
      if (!along_motion || !along_theta) continue;
      const double norms = along_motion->Norm() * along_theta->Norm();
      // |a x b| / (|a| |b|) is the unsigned sine. A zero tangent would divide by zero, so it
      // counts as sine 0 and yields the threshold squared.
      const double sine = norms > 0 ? along_motion->Cross(*along_theta).Norm() / norms : 0;
      const double value = (sine - threshold_) * (sine - threshold_);
      if (!smallest || value < *smallest) smallest = value;
    }
  }
  // Zero is also the result when no branch is active or no solution has both tangents, so a zero
  // alone does not prove that the sine met the threshold.
  return smallest.value_or(0);
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpBifurcationZone::Duplicate() const {
  return std::make_unique<VekVswpBifurcationZone>(*this);
}

VekVswpUBifurcationParamTorusX::VekVswpUBifurcationParamTorusX(const VekVswpEnvelopeFunction& function,
                                                               const VekMathInterval& domain,
                                                               const VekTolerance& tolerance, int branch,
                                                               const VekMathInterval& window)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, function.GetSoftwareConfiguration()),
      function_(function),
      branch_(branch),
      window_(window) {}

// Only the copies one turn up, one turn down and unmoved compete. For theta = 0.2 and window [6,
// 7], the copy 6.483 lies inside and wins. The strict comparison keeps the earlier copy on a tie,
// so with window [0, 13] and theta = 1 the result is 7.283, not 1.
double VekVswpUBifurcationParamTorusX::Eval(double t) const {
  const double theta = function_.GetTorusAxisAngle(t, branch_);
  double best = theta + 2 * kPi;
  for (const double candidate : {theta - 2 * kPi, theta}) {
    if (DistanceTo(window_, candidate) < DistanceTo(window_, best)) best = candidate;
  }
  return best;
}

std::unique_ptr<VekMathBasisFunctionX> VekVswpUBifurcationParamTorusX::Duplicate() const {
  return std::make_unique<VekVswpUBifurcationParamTorusX>(*this);
}

VekVswpUBifurcationTorusX::VekVswpUBifurcationTorusX(const VekMathFunctionX& angle,
                                                     const VekVswpPointFunctionXY& evaluator,
                                                     const VekTolerance& tolerance,
                                                     const VekSoftwareConfiguration* configuration)
    : VekVswpPointFunctionX(tolerance, configuration, true), angle_(angle), evaluator_(evaluator) {}

VekVswpBifurcationTorusXY::VekVswpBifurcationTorusXY(const VekTolerance& tolerance, int branch,
                                                     const VekVswpEnvelopeFunction& function,
                                                     std::vector<double> references)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true),
      references_(std::move(references)),
      branch_(branch),
      function_(function) {}

// The result is the reduced form of the reference, not the stored number: a reference of 7 comes
// back as about 0.717.
double VekVswpBifurcationTorusXY::ClosestAngle(double x) const {
  if (references_.empty()) return 0;
  const double reduced = Reduced(x);
  double best = Reduced(references_.front());
  for (const double reference : references_) {
    const double candidate = Reduced(reference);
    if (std::fabs(candidate - reduced) < std::fabs(best - reduced)) best = candidate;
  }
  return best;
}

// The period is two turns, so x and x + 2 pi stay distinct. fmod keeps the sign of its dividend,
// hence the added 4 pi and the second fmod. With closest angle 0 and x = -pi, low is -pi/2, the
// remainder -pi/2 becomes 7 pi/2, and the result is 3 pi.
double VekVswpBifurcationTorusXY::ShiftedAngle(double x) const {
  const double low = ClosestAngle(x) - kPi / 2;
  return low + std::fmod(std::fmod(x - low, 4 * kPi) + 4 * kPi, 4 * kPi);
}

// With several references theta is passed on unshifted, and a missing envelope point throws
// instead of returning a substitute.
VekMathPoint VekVswpBifurcationTorusXY::Eval(double t, double theta) const {
  if (references_.size() >= 2) {
    const std::optional<VekMathVector> point = function_.EvalTorusEnvelopePoint(theta, t, branch_, true, 0, false);
    if (!point) VekThrow<VekInternalError>("VswpBifurcationTorus", "the face of a bifurcation is not a torus");
    return VekMathPoint(*point);
  }
  return function_.EvalTorusPoint(t, ShiftedAngle(theta), ClosestAngle(theta), branch_);
}

// The split on the number of references must stay the same as in Eval, so that angle and point
// come from the same construction.
double VekVswpBifurcationTorusXY::GetTubeAngle(double t, double theta) const {
  if (references_.size() >= 2) {
    const VekVswpGrazingPair pair = function_.GetTorusGrazingPair(theta, t);
    return function_.SolveHomogeneousAngle(pair.a, pair.b, branch_).Radians();
  }
  return function_.GetTorusTubeAngle(t, ShiftedAngle(theta), ClosestAngle(theta), branch_).Radians();
}

VekVswpDeltaZero::VekVswpDeltaZero(const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance,
                                   double fixed_value, bool angle_mode)
    : VekVswpPointFunctionXY(tolerance, function.GetSoftwareConfiguration(), true),
      function_(function),
      fixed_value_(fixed_value),
      angle_mode_(angle_mode) {}

// x is the time in each case. For a parallel, y is theta and the fixed value is v; for a meridian,
// y is v. Once an angle function is set, it replaces the fixed angle and must supply two
// derivatives; outside angle mode it is ignored.
VekVswpDeltaZero::Place VekVswpDeltaZero::PlaceAt(double x, double y) const {
  if (!angle_mode_) return {y, fixed_value_, 0, 0};
  if (!angle_) return {fixed_value_, y, 0, 0};
  return {angle_->Eval(x), y, angle_->EvalFirstDeriv(x), angle_->EvalSecondDeriv(x)};
}

VekMathVector VekVswpDeltaZero::S(const Place& place, double t, int i, int j) const {
  return function_.EvalSurfacePoint(place.theta, place.v, t, i, j);
}

// Indices of the surface point's partials: 1 theta, 2 v, 3 t.
VekMathPoint VekVswpDeltaZero::Eval(double x, double y) const { return VekMathPoint(S(PlaceAt(x, y), x, 0, 0)); }

// In angle mode x acts both directly as time and through theta = g(t), giving S_t + g' S_theta.
// For a fixed angle g' is zero and the second term vanishes.
VekMathVector VekVswpDeltaZero::EvalFirstDerivX(double x, double y) const {
  const Place p = PlaceAt(x, y);
  if (!angle_mode_) return S(p, x, 3, 0);
  return S(p, x, 3, 0) + p.g1 * S(p, x, 1, 0);
}

// The angle never depends on y, so no chain term appears here.
VekMathVector VekVswpDeltaZero::EvalFirstDerivY(double x, double y) const {
  const Place p = PlaceAt(x, y);
  return angle_mode_ ? S(p, x, 2, 0) : S(p, x, 1, 0);
}

// Differentiating S_t + g' S_theta once more gives the four terms. For g(t) = t^2 at t = 1, g' =
// g'' = 2, hence S_tt + 4 S_theta,t + 2 S_theta + 4 S_theta,theta.
VekMathVector VekVswpDeltaZero::EvalSecondDerivX2(double x, double y) const {
  const Place p = PlaceAt(x, y);
  if (!angle_mode_) return S(p, x, 3, 3);
  return S(p, x, 3, 3) + 2 * p.g1 * S(p, x, 1, 3) + p.g2 * S(p, x, 1, 0) + p.g1 * p.g1 * S(p, x, 1, 1);
}

VekMathVector VekVswpDeltaZero::EvalSecondDerivY2(double x, double y) const {
  const Place p = PlaceAt(x, y);
  return angle_mode_ ? S(p, x, 2, 2) : S(p, x, 1, 1);
}

// The y derivative of the first x derivative: y is v in angle mode, giving S_vt + g' S_theta,v,
// and theta otherwise.
VekMathVector VekVswpDeltaZero::EvalSecondDerivXY(double x, double y) const {
  const Place p = PlaceAt(x, y);
  if (!angle_mode_) return S(p, x, 1, 3);
  return S(p, x, 2, 3) + p.g1 * S(p, x, 1, 2);
}

VswpDistanceToPoint::VswpDistanceToPoint(const VekTolerance& tolerance, const VekMathInterval& domain,
                                         const VekSoftwareConfiguration* configuration, const VekMathPoint& target,
                                         const VekVswpPointFunctionXY& evaluator, double fixed_value,
                                         bool variable_first)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, configuration),
      target_(target),
      evaluator_(evaluator),
      fixed_value_(fixed_value),
      variable_first_(variable_first) {}

// The distance is not squared, so it is never negative and generally has a kink where the point
// meets the target.
double VswpDistanceToPoint::Eval(double s) const {
  const VekMathPoint point =
      variable_first_ ? evaluator_.GetPoint(s, fixed_value_) : evaluator_.GetPoint(fixed_value_, s);
  return point.DistanceTo(target_);
}

std::unique_ptr<VekMathBasisFunctionX> VswpDistanceToPoint::Duplicate() const {
  return std::make_unique<VswpDistanceToPoint>(*this);
}

}  // namespace korvex::sweptvolume
