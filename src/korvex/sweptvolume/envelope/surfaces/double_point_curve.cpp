/*
 * Finds points in space that a toroidal tool grazes at two different times, follows the curve they
 * form and turns it into a wire. ComputeDoublePointCurve drives the work: an optimiser gives a
 * rough point, Newton makes it exact with the first time held, a tracer marches from it, and
 * BuildCurves interpolates the trace and fits the edge curve. The Newton and tracing systems share
 * Jet and FillValues, so their five equations come in the same order and their Jacobians must keep
 * to it. The function, factory and topology data are borrowed by pointer and must outlive the
 * object or be dropped with Reset.
 */
#include "sweptvolume/envelope/surfaces/double_point_curve.h"

#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/surfaces/opt_functions.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/box.h>
#include <vek/math/constants.h>
#include <vek/math/optimizer.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex::sweptvolume {

namespace {

/// S, its partials by theta, v and t, and g with the same partials, at one point of the envelope.
struct PointJet {
  // The third partial of S, by t, enters the Jacobians only where that time is an unknown.
  VekMathVector s;
  std::array<VekMathVector, 3> ds;
  double g = 0;
  std::array<double, 3> dg{};
};

// With `derivatives` false, ds and dg keep their initial values, which spares value-only calls
// four evaluations. Callers that read ds or dg must pass true.
PointJet Jet(const VekVswpEnvelopeFunction& function, double theta, double v, double t, bool derivatives) {
  PointJet jet;
  jet.s = function.EvalSurfacePoint(theta, v, t, 0, 0);
  jet.g = function.EvalEnvelopeCondition(theta, v, t);
  if (!derivatives) return jet;
  // The fourth argument picks the partial: 1 for theta, 2 for v, 3 for t; 0 is the point itself.
  for (int i = 0; i < 3; ++i) jet.ds[i] = function.EvalSurfacePoint(theta, v, t, i + 1, 0);
  const auto d = function.GetPQRAndDerivatives(v, t);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  // These are the partials of g = P cos theta + Q sin theta + R. R does not depend on theta, so it
  // is absent from the first entry, where the cosine turns into -sin and the sine into cos.
  jet.dg = {d.q.value * c - d.p.value * s, d.p.v * c + d.q.v * s + d.r.v, d.p.t * c + d.q.t * s + d.r.t};
  return jet;
}

// The gap is second minus first, which is why the first point's partials enter both Jacobians with
// a minus sign. Rows 0 to 2 are the gap, row 3 is grazing at the first point and row 4 grazing at
// the second; a change of order here must be made in both EvalJacobian methods too.
void FillValues(const PointJet& first, const PointJet& second, std::span<double> values) {
  const VekMathVector gap = second.s - first.s;
  values[0] = gap.x;
  values[1] = gap.y;
  values[2] = gap.z;
  values[3] = first.g;
  values[4] = second.g;
}

}  // namespace

// Holding t1 leaves five unknowns for five equations, the square system Newton needs. With t1
// free, the solutions would form a curve instead of separate points.
VekVswpDoublePointSystem::VekVswpDoublePointSystem(const VekVswpEnvelopeFunction& function, double t1)
    : VekMathSystem(5), function_(function), t1_(t1) {}

void VekVswpDoublePointSystem::Eval(std::span<const double> y, std::span<double> values) const {
  FillValues(Jet(function_, y[0], y[1], t1_, false), Jet(function_, y[2], y[3], y[4], false), values);
}

void VekVswpDoublePointSystem::EvalJacobian(std::span<const double> y, std::span<double> jacobian) const {
  const auto a = Jet(function_, y[0], y[1], t1_, true);
  const auto b = Jet(function_, y[2], y[3], y[4], true);
  // The writes below skip the entries that are zero: the grazing condition of one point does not
  // depend on the unknowns of the other.
  std::fill(jacobian.begin(), jacobian.end(), 0.0);
  for (int row = 0; row < 3; ++row) {
    // The first point fills two columns and the second three, since t1 is a constant here and
    // a.ds[2] has no column.
    jacobian[row * 5 + 0] = -a.ds[0][row];
    jacobian[row * 5 + 1] = -a.ds[1][row];
    jacobian[row * 5 + 2] = b.ds[0][row];
    jacobian[row * 5 + 3] = b.ds[1][row];
    jacobian[row * 5 + 4] = b.ds[2][row];
  }
  // The matrix is stored row by row, five to a row: 15 is row 3, column 0, and 22 is row 4, column
  // 2, where the unknowns of the second point begin.
  jacobian[15] = a.dg[0];
  jacobian[16] = a.dg[1];
  jacobian[22] = b.dg[0];
  jacobian[23] = b.dg[1];
  jacobian[24] = b.dg[2];
}

// Six unknowns against five equations leave one degree of freedom, the direction along the curve.
VekVswpDoublePointCurveSystem::VekVswpDoublePointCurveSystem(const VekVswpEnvelopeFunction& first,
                                                             const VekVswpEnvelopeFunction& second,
                                                             const VekTolerance& tolerance)
    : VekMathImplicitSystem(6, tolerance), first_(first), second_(second) {}

void VekVswpDoublePointCurveSystem::Eval(std::span<const double> z, std::span<double> values) const {
  FillValues(Jet(first_, z[0], z[1], z[2], false), Jet(second_, z[3], z[4], z[5], false), values);
}

void VekVswpDoublePointCurveSystem::EvalJacobian(std::span<const double> z, std::span<double> jacobian) const {
  const auto a = Jet(first_, z[0], z[1], z[2], true);
  const auto b = Jet(second_, z[3], z[4], z[5], true);
  std::fill(jacobian.begin(), jacobian.end(), 0.0);
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) {
      // Columns 0 to 2 belong to the first point and 3 to 5 to the second, both in the order
      // theta, v, t.
      jacobian[row * 6 + i] = -a.ds[i][row];
      jacobian[row * 6 + 3 + i] = b.ds[i][row];
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Row 3 starts at 3 * 6 = 18. Row 4 starts at 24, and the extra 3 skips the columns of the
    // first point.
    jacobian[18 + i] = a.dg[i];
    jacobian[24 + 3 + i] = b.dg[i];
  }
}

// The system is kept by reference for the distance and angle measures, so it must outlive this
// object.
VekVswpDoublePointInterpol::VekVswpDoublePointInterpol(const VekVswpDoublePointCurveSystem& system,
                                                       const VekTolerance& tolerance)
    : VekMathCleverInterpol(6, system, tolerance), system_(system) {}

// Reads the first three coordinates alone: on the curve both halves of z give the same point in
// space, so the second half would add nothing.
double VekVswpDoublePointInterpol::Compute3DSquareDistance(std::span<const double> a, std::span<const double> b) const {
  const auto& first = system_.GetEnvelope(0);
  return (first.EvalSurfacePoint(a[0], a[1], a[2], 0, 0) - first.EvalSurfacePoint(b[0], b[1], b[2], 0, 0)).SquareNorm();
}

// Measures the turn between two tangents in space rather than in the six parameters. Each half of
// a tangent is carried into space through the partials of S, and of the two cosines the one larger
// in absolute value is returned: 0.2 and -0.9 give -0.9.
double VekVswpDoublePointInterpol::Compute3DCosAngle(std::span<const double> a, std::span<const double> tangent_a,
                                                     std::span<const double> b,
                                                     std::span<const double> tangent_b) const {
  const double small = GetTolerance().SmallLength();
  double best = 0;
  for (int envelope = 0; envelope < 2; ++envelope) {
    const auto& function = system_.GetEnvelope(envelope);
    const int at = 3 * envelope;
    auto direction = [&](std::span<const double> p, std::span<const double> t) {
      VekMathVector d;
      for (int i = 0; i < 3; ++i) d = d + t[at + i] * function.EvalSurfacePoint(p[at], p[at + 1], p[at + 2], i + 1, 0);
      return d;
    };
    const VekMathVector da = direction(a, tangent_a);
    const VekMathVector db = direction(b, tangent_b);
    const double na = da.Norm();
    const double nb = db.Norm();
    // A tangent that hardly moves the point in space has no usable direction. Such a pair counts
    // as no turn, cosine 1, which also avoids dividing by a length near zero.
    const double cosine = na > small && nb > small ? da.Dot(db) / (na * nb) : 1;
    if (envelope == 0 || std::abs(cosine) > std::abs(best)) best = cosine;
  }
  return best;
}

VekVswpDoublePointCurve::VekVswpDoublePointCurve(const VekVswpEnvelopeFunction& function,
                                                 const std::array<double, 3>& start, const VekMathInterval& tube_range,
                                                 const VekMathInterval& search_interval, VekGeoFactory& factory,
                                                 const VekTopData& top_data)
    : start_(start),
      function_(&function),
      factory_(&factory),
      top_data_(&top_data),
      tube_range_(tube_range),
      search_interval_(search_interval) {}

// Drops the pointers and frees the six functions; the wire and the curve are forgotten here, not
// deleted. Afterwards ComputeDoublePointCurve and FindFirstDoublePoint fail at their null checks.
void VekVswpDoublePointCurve::Reset() {
  for (auto& f : functions_) f.reset();
  parameters_.reset();
  function_ = nullptr;
  factory_ = nullptr;
  top_data_ = nullptr;
  wire_ = nullptr;
  curve_ = nullptr;
}

// Null until BuildCurves has stored its functions. Any index other than 0 means the second point,
// here and in the two getters below.
const VekMathFunctionX* VekVswpDoublePointCurve::GetAngleFunction(int i) const {
  return functions_[i == 0 ? 0 : 1].get();
}

const VekMathFunctionX* VekVswpDoublePointCurve::GetTimeFunction(int i) const {
  return functions_[i == 0 ? 4 : 5].get();
}

const VekMathFunctionX* VekVswpDoublePointCurve::GetTubeFunction(int i) const {
  return functions_[i == 0 ? 2 : 3].get();
}

// Undoes the tool's motion at each of the two times and reads the angles of the same space point
// off the torus. The point need not lie exactly on the torus, since both angles come from atan2;
// Newton later removes the remaining error.
VekStatus VekVswpDoublePointCurve::DoublePointFromOptimum(std::span<const double> optimum,
                                                          VekVswpDoublePoint& z) const {
  if (function_->GetSurfaceKind() != VekVswpSurfaceKind::kTorus) {
    VekNoxnull();
    return kVekFail;
  }
  const double major = function_->GetMajorRadius();
  const double minor = function_->GetMinorRadius();
  const VekMathAxis& frame = function_->GetToolFrame();
  const VekMathPoint point(optimum[2], optimum[3], optimum[4]);
  for (int j = 0; j < 2; ++j) {
    const double t = optimum[j];
    const auto& state = function_->EvalMotion(t);
    // The transposed rotation is its inverse, so this takes the point from space back to the
    // tool's coordinates at time t.
    const VekMathVector q = state.orientation.Transposed() * (point - state.position);
    const VekMathVector local = q - frame.GetOrigin().AsVector();
    const double a = local.Dot(frame.GetFirstDirection());
    const double b = local.Dot(frame.GetSecondDirection());
    const double height = local.Dot(frame.GetThirdDirection());
    const double theta = std::atan2(b, a);
    // The distance from the axis; a / cos(theta) would fail at theta = +-pi/2.
    const double rho = std::hypot(a, b);
    z[3 * j] = theta;
    // The angle around the centre of the tube's cross-section. With major radius 10 and minor
    // radius 2, a point at rho 12 and height 0 gives 0, and one at rho 10 and height 2 gives pi/2.
    z[3 * j + 1] = std::atan2(height / minor, (rho - major) / minor);
    z[3 * j + 2] = t;
  }
  return kVekOk;
}

// Tries up to nine starts in turn and stops at the first that gives two distinct times. A failed
// try leaves z as it was.
VekStatus VekVswpDoublePointCurve::FindFirstDoublePoint(const VekMathInterval& search_interval,
                                                        VekVswpDoublePoint& z) const {
  if (!factory_ || !top_data_ || !function_) {
    VekNoxnull();
    return kVekFail;
  }
  const auto& tolerance = factory_->GetTolerance();
  const double t0 = search_interval.low;
  const double t1 = search_interval.high;
  // The region of space the tool face sweeps near the bifurcation: the face's box, all eight corners placed at tb.
  const auto& placed = function_->EvalMotion(start_[2]);
  VekMathBox box;
  // Once the box is rotated, any corner can be the extreme one along an axis, so placing just its
  // low and high corners would not bound it.
  for (const VekMathPoint& corner : function_->GetSurface().GetBox().GetCorners()) {
    box.AddInside(VekMathPoint(placed.orientation * corner.AsVector() + placed.position.AsVector()));
  }
  // The five variables are t1, t2, X, Y, Z, the order that DoublePointFromOptimum reads.
  const auto optimizer =
      CreateMathOptimizer(tolerance, 5, static_cast<int>(VekMathOptimizerMethod::kAugmentedLagrangian));
  const std::array<double, 5> low = {t0, t0, box.GetLow().x, box.GetLow().y, box.GetLow().z};
  const std::array<double, 5> high = {t1, t1, box.GetHigh().x, box.GetHigh().y, box.GetHigh().z};
  optimizer->SetSearchBox(low, high);
  optimizer->AddBoundConstraint(0, t0, t1);
  optimizer->AddBoundConstraint(1, t0, t1);
  const VekVswpExpOptFunction objective;
  optimizer->SetObjective(objective);
  // Owning the constraints through pointers keeps their addresses fixed while the vector grows,
  // and the vector keeps them alive through all the runs below.
  std::vector<std::unique_ptr<VekVswpGOptFunction>> constraints;
  for (int k = 0; k < 4; ++k) {
    constraints.push_back(std::make_unique<VekVswpGOptFunction>(*function_, k));
    optimizer->AddEqualityConstraint(*constraints.back());
  }
  const VekMathVector s = function_->EvalSurfacePoint(start_[0], start_[1], start_[2], 0, 0);
  // The equal times are a stationary set of the objective on which every envelope point satisfies the constraints,
  // so a run may settle there. The first start is the search interval's low end and middle; then pairs of times
  // that straddle the bifurcation time, nearer and nearer to it, each way round.
  std::vector<std::array<double, 2>> starts = {{t0, (t0 + t1) / 2}};
  // Clamping keeps the pairs built below inside the search interval even when the bifurcation time
  // lies outside it.
  const double tb = std::clamp(start_[2], t0, t1);
  for (const double fraction : {0.5, 0.25, 0.75, 0.125}) {
    // For the interval [0, 1] and tb = 0.4, the fraction 0.5 gives 0.2 and 0.7, and 0.25 gives 0.3
    // and 0.55.
    const double before = tb - fraction * (tb - t0);
    const double after = tb + fraction * (t1 - tb);
    starts.push_back({before, after});
    starts.push_back({after, before});
  }
  const double resolution = factory_->GetResolution();
  for (const auto& times : starts) {
    if (std::abs(times[0] - times[1]) < resolution) continue;
    const std::array<double, 5> x0 = {times[0], times[1], s.x, s.y, s.z};
    if (TryDoublePoint(*optimizer, x0, search_interval, z) == kVekOk) return kVekOk;
  }
  return kVekFail;
}

// Writes z at the very end, so the caller can go on to another start after any failure.
VekStatus VekVswpDoublePointCurve::TryDoublePoint(VekMathOptimizer& optimizer, std::span<const double> x0,
                                                  const VekMathInterval& search_interval, VekVswpDoublePoint& z) const {
  VekMathOptimum optimum;
  if (VekCatch([&] { optimum = optimizer.Run(x0); })) return kVekFail;
  VekVswpDoublePoint found{};
  if (DoublePointFromOptimum(optimum.point, found) != kVekOk) return kVekFail;
  // Newton on the exact equations, with t1 held.
  const VekVswpDoublePointSystem system(*function_, found[2]);
  // The unknowns are the six coordinates without found[2], the first time, which the system holds.
  std::array<double, 5> y = {found[0], found[1], found[3], found[4], found[5]};
  const std::array<double, 5> y_low = {-VekPI, tube_range_.low, -VekPI, tube_range_.low, search_interval.low};
  const std::array<double, 5> y_high = {VekPI, tube_range_.high, VekPI, tube_range_.high, search_interval.high};
  VekMathNewtonStatus status = VekMathNewtonStatus::kNotConverged;
  if (VekCatch([&] { status = system.SolveSafeNewton(y, y_low, y_high); })) return kVekFail;
  if (status != VekMathNewtonStatus::kConverged) return kVekFail;
  // Equal times with equal angles solve the five equations trivially at any envelope point. The
  // test has to follow Newton, because the refinement moves the second time and can bring it onto
  // the first.
  if (std::abs(found[2] - y[4]) < factory_->GetResolution()) return kVekFail;
  // Puts the held time back in third place, giving theta, tube angle and time for each point.
  z = {y[0], y[1], found[2], y[2], y[3], y[4]};
  return kVekOk;
}

// The search interval given at construction limits where the first double point is sought;
// `marching_interval` limits the two times while the curve is traced.
VekStatus VekVswpDoublePointCurve::ComputeDoublePointCurve(const VekMathInterval& marching_interval) {
  if (!factory_ || !top_data_ || !function_) {
    VekNoxnull();
    return kVekFail;
  }
  VekVswpDoublePoint z{};
  if (const VekStatus status = FindFirstDoublePoint(search_interval_, z); status != kVekOk) return status;
  const auto& tolerance = factory_->GetTolerance();
  // The same function stands on both sides: the curve is where one envelope meets itself.
  const VekVswpDoublePointCurveSystem system(*function_, *function_, tolerance);
  const double infinity = std::numeric_limits<double>::infinity();
  const VekMathInterval angle{-VekPI, VekPI};
  const VekMathInterval any{-infinity, infinity};
  const std::vector<VekMathInterval> box = {angle, tube_range_, marching_interval,
                                            angle, tube_range_, marching_interval};
  VekMathTraceOptions options;
  options.accept_incomplete = true;
  // Theta has no bounds here and a period of a full turn, so the range from -pi to pi does not cut
  // a curve that goes round the tool. Tube angles and times stay within their ranges.
  options.domain = {any, tube_range_, marching_interval, any, tube_range_, marching_interval};
  options.periods = {Vek2PI, 0, 0, Vek2PI, 0, 0};
  VekVswpDoublePointInterpol interpol(system, tolerance);
  interpol.SetMinimumLength(tolerance.SmallLength());
  interpol.SetPointsRemoval(true);
  // Stays a failure unless BuildCurves is reached and succeeds: a missing tangent, an unfinished
  // trace or an exception leaves it as it is.
  VekStatus status = kVekFail;
  VekCatch([&] {
    const auto tangent = system.GetTangent(z);
    if (!tangent) return;
    auto traced = system.CleverSolve(box, z, *tangent, options);
    if (traced.diagnostic != VekMathTraceDiagnostic::kDone) return;
    status = BuildCurves(traced.sets, interpol);
  });
  return status;
}

// Each set gives one span of the wire, while functions_, parameters_ and range_ describe the last
// set that was interpolated.
VekStatus VekVswpDoublePointCurve::BuildCurves(std::vector<std::unique_ptr<VekMathSetOfPointsNDWithVectors>>& sets,
                                               const VekVswpDoublePointInterpol& interpol) {
  if (!factory_ || !top_data_ || !function_) {
    VekNoxnull();
    return kVekFail;
  }
  const auto& tolerance = factory_->GetTolerance();
  VekStatus status = kVekOk;
  std::vector<VekCurveSpan> spans;
  for (auto& set : sets) {
    if (!set) continue;
    VekMathInterpolatedCurve curve;
    // A failed set does not stop the loop, but its status is kept and prevents the wire at the
    // end.
    if (VekCatch([&] { curve = interpol.Interpolate(*set); })) status = kVekFail;
    if (curve.parameters.size() < 2) continue;
    auto knots = std::make_shared<const std::vector<double>>(curve.parameters);
    VekVswpCurveSamples samples;
    samples.knots = curve.parameters;
    for (std::size_t k = 0; k < curve.parameters.size(); ++k) {
      // The interpolated arrays are flat, with six numbers to a knot: knot 2 takes entries 12 to
      // 17.
      samples.points.emplace_back(curve.points.begin() + 6 * k, curve.points.begin() + 6 * (k + 1));
      samples.first.emplace_back(curve.first.begin() + 6 * k, curve.first.begin() + 6 * (k + 1));
      samples.second.emplace_back(curve.second.begin() + 6 * k, curve.second.begin() + 6 * (k + 1));
    }
    // Members: theta1, theta2, phi1, phi2, t1, t2; coordinates of z: theta1, phi1, t1, theta2, phi2, t2.
    static constexpr int kCoordinates[6] = {0, 3, 1, 4, 2, 5};
    std::array<std::unique_ptr<VekVswpApproxParamFunction>, 6> functions;
    for (int i = 0; i < 6; ++i) {
      functions[i] = std::make_unique<VekVswpApproxParamFunction>(knots, samples, kCoordinates[i], tolerance);
    }
    const double length = curve.parameters.back();
    const auto& time1 = *functions[4];
    const auto& time2 = *functions[5];
    // The branch on which the first time stays on one side of the second.
    auto roots = SolveFunctionX([&](double s) { return time1.Eval(s) - time2.Eval(s); }, {0, length}).roots;
    VekMathInterval kept{0, length};
    if (roots.size() == 1) {
      // With one root the longer side is kept, and the first on a tie. For length 10, a root at 3
      // keeps [3, 10] and a root at 6 keeps [0, 6].
      kept = length - roots[0] <= roots[0] ? VekMathInterval{0, roots[0]} : VekMathInterval{roots[0], length};
    } else if (roots.size() >= 2) {
      // The stretch between the two lowest roots is kept: 8, 2, 5 become 2, 5, 8 and give [2, 5].
      // Without sorting, the interval could come out reversed.
      std::sort(roots.begin(), roots.end());
      kept = {roots[0], roots[1]};
    }
    // Takes theta, tube angle and time of the first point, which is enough to place the common
    // point in space.
    const VekVswpApproxCurveUVLambda lambda(*function_, {functions[0].get(), functions[2].get(), functions[4].get()},
                                            tolerance);
    // The faces on both sides of the curve take it as their common edge, and their own p-curves of the double points
    // must lie on it well within the resolution: it is fitted to a tenth of it.
    VekCurve* made = nullptr;
    if (VekCatch([&] {
          made = VekApproximateCurve(*factory_, [&](double s) { return lambda.GetPoint(s); }, {kept.low, kept.high},
                                     {.tolerance = 0.1 * factory_->GetResolution()})
                     .geometry;
        })) {
      status = kVekFail;
    }
    // Frees the functions held before, so pointers obtained earlier from the getters are invalid
    // from here on.
    functions_ = std::move(functions);
    parameters_ = knots;
    range_ = kept;
    if (made) {
      curve_ = made;
      spans.push_back(VekSpanOf(*made, made->GetLimits(), 1));
    }
  }
  if (status != kVekOk) return status;
  // Reached without an error when the sets were missing or had fewer than two parameters; there is
  // then nothing to join into a wire.
  if (spans.empty()) return kVekFail;
  if (VekCatch([&] { wire_ = VekCreateWire(*factory_, *top_data_, spans); })) return kVekFail;
  return kVekOk;
}

}  // namespace korvex::sweptvolume
