/*
 * Traces curves along which the envelope condition is zero while one of theta, v and t is held
 * fixed, and reads surface points and derivatives from them. GetCurve drives the work: it looks in
 * the cache, otherwise gets a start from FindStart, follows the implicit system from there, has
 * the interpolator turn the trace into samples and builds a curve on them. EvalPoint and FindParam
 * both go through GetCurve and so share its cache. The two-variable evaluator pairs two such
 * families, one of them fixing t, and finds a point by fixing x in the first and solving for y
 * along its curve.
 */
#include "sweptvolume/envelope/surfaces/marching_surface_evaluator.h"

#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>

#include <cmath>

namespace korvex::sweptvolume {

// Puts the fixed value back in its slot and keeps the free ones in the order theta, v, t. With
// index 1 and value 5, (0.3, 2) becomes theta = 0.3, v = 5, t = 2. An index other than 0 or 1 is
// handled as 2.
VekVswpThetaVT VekVswpToThetaVT(int fixed_index, double fixed_value, double x, double y) {
  switch (fixed_index) {
    case 0:
      return {fixed_value, x, y};
    case 1:
      return {x, fixed_value, y};
    default:
      return {x, y, fixed_value};
  }
}

// The function is held by reference and has to outlive the system.
VekVswpEnvelopeImplicitSystem::VekVswpEnvelopeImplicitSystem(const VekVswpEnvelopeFunction& function,
                                                             double fixed_value, int fixed_index,
                                                             const VekTolerance& tolerance)
    : VekMathImplicitSystem(2, tolerance), function_(function), fixed_value_(fixed_value), fixed_index_(fixed_index) {}

VekVswpThetaVT VekVswpEnvelopeImplicitSystem::ToThetaVT(double x, double y) const {
  return VekVswpToThetaVT(fixed_index_, fixed_value_, x, y);
}

void VekVswpEnvelopeImplicitSystem::Eval(std::span<const double> x, std::span<double> values) const {
  const auto p = ToThetaVT(x[0], x[1]);
  values[0] = function_.EvalEnvelopeCondition(p.theta, p.v, p.t);
}

void VekVswpEnvelopeImplicitSystem::EvalJacobian(std::span<const double> x, std::span<double> jacobian) const {
  const auto p = ToThetaVT(x[0], x[1]);
  const auto d = function_.GetPQRAndDerivatives(p.v, p.t);
  const double c = std::cos(p.theta);
  const double s = std::sin(p.theta);
  // These are the partial derivatives of p cos(theta) + q sin(theta) + r. The coefficients depend
  // on v and t alone, so r drops out of the derivative by theta.
  const double by_theta = d.q.value * c - d.p.value * s;
  const double by_v = d.p.v * c + d.q.v * s + d.r.v;
  const double by_t = d.p.t * c + d.q.t * s + d.r.t;
  // Entry 0 is the derivative along x and entry 1 along y, so each pair must match the mapping in
  // VekVswpToThetaVT. With v fixed, x is theta and y is t.
  switch (fixed_index_) {
    case 0:
      jacobian[0] = by_v;
      jacobian[1] = by_t;
      break;
    case 1:
      jacobian[0] = by_theta;
      jacobian[1] = by_t;
      break;
    default:
      jacobian[0] = by_theta;
      jacobian[1] = by_v;
  }
}

VekVswpAbsEnvelopeConditionXY::VekVswpAbsEnvelopeConditionXY(int fixed_index, const VekVswpEnvelopeFunction& function,
                                                             double fixed_value, const VekTolerance& tolerance)
    : VekMathBasisFunctionXY(tolerance), fixed_index_(fixed_index), function_(function), fixed_value_(fixed_value) {}

// The absolute value turns a zero of the condition into a minimum of value 0, which lets a
// minimiser look for a start over a whole rectangle.
double VekVswpAbsEnvelopeConditionXY::Eval(double x, double y) const {
  const auto p = VekVswpToThetaVT(fixed_index_, fixed_value_, x, y);
  return std::abs(function_.EvalEnvelopeCondition(p.theta, p.v, p.t));
}

// The copy refers to the same function object, which must outlive both.
std::unique_ptr<VekMathBasisFunctionXY> VekVswpAbsEnvelopeConditionXY::Duplicate() const {
  return std::make_unique<VekVswpAbsEnvelopeConditionXY>(fixed_index_, function_, fixed_value_, GetTolerance());
}

VekVswpMarchingInterpol::VekVswpMarchingInterpol(const VekVswpEnvelopeImplicitSystem& system,
                                                 const VekVswpEnvelopeFunction& function, const VekTolerance& tolerance)
    : VekMathCleverInterpol(2, system, tolerance), system_(system), function_(function) {}

// Both parameter pairs are mapped to surface points first, so spacing is judged in space and not
// in (x, y), where an angle and a length would be mixed.
double VekVswpMarchingInterpol::Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const {
  const auto pa = system_.ToThetaVT(a[0], a[1]);
  const auto pb = system_.ToThetaVT(b[0], b[1]);
  return (function_.EvalSurfacePoint(pa.theta, pa.v, pa.t, 0, 0) -
          function_.EvalSurfacePoint(pb.theta, pb.v, pb.t, 0, 0))
      .SquareNorm();
}

VekMathVector VekVswpMarchingInterpol::Direction(std::span<const double> a, std::span<const double> tangent) const {
  const auto p = system_.ToThetaVT(a[0], a[1]);
  // The indices of S's partial derivatives (1 theta, 2 v, 3 t) along x and y, by fixed index.
  static constexpr int kIndices[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  // The index goes straight into the table here, so it must be 0, 1 or 2; there is no default case
  // as in the switches.
  const int fixed = system_.GetFixedIndex();
  // Chain rule: the tangent in (x, y) weights the surface's partial derivatives along x and y,
  // which gives the direction of travel in space.
  return tangent[0] * function_.EvalSurfacePoint(p.theta, p.v, p.t, kIndices[fixed][0], 0) +
         tangent[1] * function_.EvalSurfacePoint(p.theta, p.v, p.t, kIndices[fixed][1], 0);
}

double VekVswpMarchingInterpol::Compute3DCosAngle(std::span<const double> a, std::span<const double> tangent_a,
                                                  std::span<const double> b, std::span<const double> tangent_b) const {
  const VekMathVector da = Direction(a, tangent_a);
  const VekMathVector db = Direction(b, tangent_b);
  const double na = da.Norm();
  const double nb = db.Norm();
  const double small = GetTolerance().SmallLength();
  // A direction of almost no length has no usable angle. Returning 1, the cosine of 0, reports no
  // turn there and avoids dividing by a tiny norm.
  return na > small && nb > small ? da.Dot(db) / (na * nb) : 1;
}

// Function and factory are kept as pointers and are not owned. The marching domains start out
// equal to the full domains and can later differ from them through SetDomain.
VekVswpMarchingSurfaceEvaluator::VekVswpMarchingSurfaceEvaluator(
    const VekSoftwareConfiguration* /*configuration*/, const VekVswpEnvelopeFunction& function, VekGeoFactory& factory,
    int fixed_index, const VekMathInterval& domain0, const VekMathInterval& domain1, int branch, bool start_flag)
    : function_(&function),
      factory_(&factory),
      domain0_(domain0),
      domain1_(domain1),
      marching_domain0_(domain0),
      marching_domain1_(domain1),
      fixed_index_(fixed_index),
      branch_(branch),
      start_flag_(start_flag) {}

VekVswpMarchingSurfaceEvaluator::~VekVswpMarchingSurfaceEvaluator() { Clear(); }

// Changes only the region passed to the tracer as options.domain. The start search, the box and
// GetDomain keep the constructor's intervals, and curves already cached are not traced again, so
// set this before asking for a value.
void VekVswpMarchingSurfaceEvaluator::SetDomain(int i, const VekMathInterval& interval) {
  (i == 0 ? marching_domain0_ : marching_domain1_) = interval;
}

void VekVswpMarchingSurfaceEvaluator::Clear() {
  // This points into the cache and has to go before the curves do. With the two pointers below
  // also null, a later GetCurve returns null, and EvalPoint and FindParam throw.
  last_ = nullptr;
  cache_.clear();
  function_ = nullptr;
  factory_ = nullptr;
}

// Picks a point to start the trace from: first a root of the condition on one line across the
// domain, then, if that fails, the place where its absolute value is smallest. It uses the factory
// and function unchecked, so GetCurve tests both beforehand.
std::optional<VekMathPoint2D> VekVswpMarchingSurfaceEvaluator::FindStart(double value) const {
  const auto& tolerance = factory_->GetTolerance();
  const VekMathInterval& d0 = domain0_;
  const VekMathInterval& d1 = domain1_;
  double root = 0;
  auto minimum = [&] {
    const VekVswpAbsEnvelopeConditionXY condition(fixed_index_, *function_, value, tolerance);
    const auto found = VekMinimize(condition, VekMathBox2D(d0.low, d0.high, d1.low, d1.high));
    return std::optional<VekMathPoint2D>(found.point);
  };
  std::optional<VekMathPoint2D> start;
  switch (fixed_index_) {
    case 2:
      // Here x is theta and y is v. With the start flag set, theta is put at mid-range and v is
      // solved for; without it, or when that finds no root, v is put at mid-range and theta is
      // solved for.
      if (start_flag_ &&
          VekVswpImplicitFunction(*function_, tolerance, value, d0.Middle(), 1).ComputeRoot(d1, branch_, root) ==
              kVekOk) {
        start = VekMathPoint2D(d0.Middle(), root);
      } else if (VekVswpImplicitFunction(*function_, tolerance, value, d1.Middle(), 0).ComputeRoot(d0, branch_, root) ==
                 kVekOk) {
        start = VekMathPoint2D(root, d1.Middle());
      } else {
        start = minimum();
      }
      break;
    case 1:
      // With v fixed, theta is solved for at the lowest t of the domain.
      if (VekVswpImplicitFunction(*function_, tolerance, d1.low, value, 0).ComputeRoot(d0, branch_, root) == kVekOk) {
        start = VekMathPoint2D(root, d1.low);
      } else {
        start = minimum();
      }
      break;
    default:
      // With theta fixed, v is solved for at the highest t of the domain.
      if (VekVswpImplicitFunction(*function_, tolerance, d1.high, value, 1).ComputeRoot(d0, branch_, root) == kVekOk) {
        start = VekMathPoint2D(root, d1.high);
      } else {
        start = minimum();
      }
  }
  if (start && fixed_index_ != 0) {
    // The angle into [D0.low, D0.low + 2 pi).
    double turns = std::floor((start->x - d0.low) / Vek2PI);
    // For D0.low = 0 and x = -1, turns is -1 and x becomes about 5.28. With theta fixed, x is v,
    // which has no period, so that case is left out.
    start->x -= turns * Vek2PI;
  }
  return start;
}

VekVswpApproxCurve* VekVswpMarchingSurfaceEvaluator::GetCurve(double value,
                                                              const std::optional<VekMathPoint2D>& start) {
  if (!function_ || !factory_) {
    VekNoxnull();
    return nullptr;
  }
  // A start point bypasses the cache, because the key holds only the value and could not tell
  // apart curves traced from different starts. Keys are compared exactly, so values that differ in
  // the last bit are separate entries.
  if (!start) {
    if (last_ && cache_.contains(value) && cache_.at(value).get() == last_) return last_;
    if (const auto found = cache_.find(value); found != cache_.end()) return last_ = found->second.get();
  }
  // Counts attempts, not successes. A failed trace is not remembered, so asking again for that
  // value runs it again.
  ++computed_count_;
  const auto& tolerance = factory_->GetTolerance();
  const VekVswpEnvelopeImplicitSystem system(*function_, value, fixed_index_, tolerance);
  const auto origin = start ? start : FindStart(value);
  if (!origin) return nullptr;
  const std::array<double, 2> x0 = {origin->x, origin->y};
  const auto tangent = system.GetTangent(x0);
  if (!tangent) return nullptr;
  const std::vector<VekMathInterval> box = {domain0_, domain1_};
  VekMathTraceOptions options;
  options.domain = {marching_domain0_, marching_domain1_};
  // The angle about the axis, when it is free, is periodic.
  if (fixed_index_ != 0) options.periods = {Vek2PI, 0};
  VekMathTraceResult traced;
  // An exception from the tracer ends as null, like the other failures to get a curve.
  if (VekCatch([&] { traced = system.CleverSolve(box, x0, *tangent, options); })) return nullptr;
  if (traced.diagnostic != VekMathTraceDiagnostic::kDone || traced.sets.empty()) return nullptr;
  VekVswpMarchingInterpol interpol(system, *function_, tolerance);
  interpol.SetMinimumLength(tolerance.SmallLength());
  interpol.SetPointsRemoval(true);
  // Only the first traced set is used, even if the tracer returns several.
  const auto curve = interpol.Interpolate(*traced.sets.front());
  if (curve.parameters.size() < 2) return nullptr;
  VekVswpCurveSamples samples;
  samples.knots = curve.parameters;
  for (std::size_t k = 0; k < curve.parameters.size(); ++k) {
    // Coordinates are stored in pairs, x before y: sample 3 is at entries 6 and 7.
    samples.points.push_back({curve.points[2 * k], curve.points[2 * k + 1]});
    samples.first.push_back({curve.first[2 * k], curve.first[2 * k + 1]});
    samples.second.push_back({curve.second[2 * k], curve.second[2 * k + 1]});
  }
  auto made = std::make_unique<VekVswpApproxCurve>(*function_, tolerance, samples, value, fixed_index_);
  // Ownership passes to the caller here, and neither the cache nor last_ changes.
  if (start) return made.release();
  last_ = made.get();
  cache_[value] = std::move(made);
  return last_;
}

VekMathVector VekVswpMarchingSurfaceEvaluator::EvalPoint(double value, double s, int order) {
  const VekVswpApproxCurve* curve = GetCurve(value);
  if (!curve) VekThrow<VekInternalError>("VswpNoMarchingCurve", "no envelope curve could be traced at that value");
  // Orders 0, 1 and 2 are matched exactly; whatever else is passed gives the third derivative.
  switch (order) {
    case 0:
      return curve->GetPoint(s).AsVector();
    case 1:
      return curve->GetFirstDeriv(s);
    case 2:
      return curve->GetSecondDeriv(s);
    default:
      return curve->GetThirdDeriv(s);
  }
}

double VekVswpMarchingSurfaceEvaluator::FindParam(double value, double y, int component) {
  const VekVswpApproxCurve* curve = GetCurve(value);
  if (!curve) VekThrow<VekInternalError>("VswpNoMarchingCurve", "no envelope curve could be traced at that value");
  for (double wanted = y;; wanted += Vek2PI) {
    const auto& interpolant = curve->GetInterpolant(component == 0 ? 0 : 1);
    // The search runs over the full curve, from parameter 0 to its end, on the interpolant of the
    // chosen coordinate alone.
    const auto solved =
        SolveFunctionX([&](double s) { return interpolant.Eval(s) - wanted; }, {0, curve->GetEndParameter()});
    if (!solved.roots.empty()) return solved.roots.front();
    if (wanted + Vek2PI > 0) break;
  }
  VekThrow<VekInternalError>("VswpNoCurveParameter", "the envelope curve does not reach that value");
}

VekVswpMarchingSurfaceEvaluator2D::VekVswpMarchingSurfaceEvaluator2D(VekVswpMarchingSurfaceEvaluator& a,
                                                                     VekVswpMarchingSurfaceEvaluator& b,
                                                                     const VekTolerance& tolerance, bool cache)
    : VekVswpPointFunctionXY(tolerance, nullptr, cache), a_(a), b_(b) {
  const int fa = a.GetFixedIndex();
  const int fb = b.GetFixedIndex();
  // One family must fix t and the other theta or v; otherwise the fixed value of one would not be
  // a free coordinate of the other.
  if (fa == fb || (fa != 2 && fb != 2)) {
    VekThrow<VekInputError>("VswpBadMarchingPair", "exactly one of two marching evaluators must fix the time");
  }
  // If A fixes t, y is B's fixed value: v is component 1 of A's curves and theta is component 0.
  // B's free pair ends in t, so x is its component 1. The other branch mirrors this.
  if (fa == 2) {
    component_a_ = fb == 1 ? 1 : 0;
    component_b_ = 1;
  } else {
    component_a_ = 1;
    component_b_ = fa == 1 ? 1 : 0;
  }
}

VekMathPoint VekVswpMarchingSurfaceEvaluator2D::Eval(double x, double y) const {
  ++counters_[0];
  // Traces or fetches A's curve at x and finds where it reaches y; the EvalPoint call after it
  // then finds that curve in the cache.
  const double s = a_.FindParam(x, y, component_a_);
  return VekMathPoint(a_.EvalPoint(x, s, 0));
}

namespace {

// The derivative along `moving` of the point of `family` found at (fixed, moving): the family's own derivative
// scaled by how fast its parameter moves, taken by a one-sided difference that stays inside the family's domain.
VekMathVector DerivativeAcross(VekVswpMarchingSurfaceEvaluator& family, double fixed, double moving, int component,
                               double h) {
  const double s0 = family.FindParam(fixed, moving, component);
  // With a high end of 10, h = 0.1 and moving = 9.95, the step forward would reach 10.05, so the
  // difference is taken backward.
  const double ds = family.GetDomain(component).high > moving + h
                        ? (family.FindParam(fixed, moving + h, component) - s0) / h
                        : (s0 - family.FindParam(fixed, moving - h, component)) / h;
  return ds * family.EvalPoint(fixed, s0, 1);
}

}  // namespace

// Moving along x keeps y constant, and y is the fixed value of B's curves, so B supplies this
// derivative and A the one along y. Both families must therefore describe the same piece of
// envelope.
VekMathVector VekVswpMarchingSurfaceEvaluator2D::EvalFirstDerivX(double x, double y) const {
  ++counters_[1];
  return DerivativeAcross(b_, y, x, component_b_, GetStep(1));
}

VekMathVector VekVswpMarchingSurfaceEvaluator2D::EvalFirstDerivY(double x, double y) const {
  ++counters_[2];
  return DerivativeAcross(a_, x, y, component_a_, GetStep(1));
}

VekMathVector VekVswpMarchingSurfaceEvaluator2D::EvalSecondDerivXY(double x, double y) const {
  ++counters_[3];
  const double h = GetStep(1);
  // x is a coordinate of B's curves, so B's interval for that component limits the steps taken in
  // x.
  const VekMathInterval domain = b_.GetDomain(component_b_);
  const bool before = domain.Contains(x - h);
  const bool after = domain.Contains(x + h);
  VekMathVector result;
  // A central difference is used when both neighbours fit, and a one-sided one at an end of the
  // domain.
  if (before && after) {
    result = (EvalFirstDerivY(x + h, y) - EvalFirstDerivY(x - h, y)) / (2 * h);
  } else if (before) {
    result = (EvalFirstDerivY(x, y) - EvalFirstDerivY(x - h, y)) / h;
  } else if (after) {
    result = (EvalFirstDerivY(x + h, y) - EvalFirstDerivY(x, y)) / h;
  } else {
    VekThrow<VekInternalError>("VswpDomainError", "the mixed derivative's stencil does not fit in the domain");
  }
  // Each branch above called EvalFirstDerivY twice. Taking those off leaves the counter with only
  // the y-derivatives asked for from outside.
  counters_[2] -= 2;
  return result;
}

}  // namespace korvex::sweptvolume
