#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>
#include <string>

#include "kit/fixtures.h"
#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/canonical_evaluators.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/functions/scalar_adapters.h"

namespace {

using namespace korvex::sweptvolume;

const VekTolerance kTolerance(1);

/// P(x) = (x^3, sin x, e^x), counting its evaluations and remembering the lowest and highest abscissa asked.
class Cubic final : public VekVswpPointFunctionX {
 public:
  explicit Cubic(bool cache = true, const VekSoftwareConfiguration* configuration = nullptr)
      : VekVswpPointFunctionX(kTolerance, configuration, cache) {}
  const char* IsA() const override { return "Cubic"; }
  VekMathPoint Eval(double x) const override {
    ++calls;
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    return {x * x * x, std::sin(x), std::exp(x)};
  }
  static VekMathVector First(double x) { return {3 * x * x, std::cos(x), std::exp(x)}; }
  static VekMathVector Second(double x) { return {6 * x, -std::sin(x), std::exp(x)}; }
  static VekMathVector Third(double x) { return {6, -std::cos(x), std::exp(x)}; }

  mutable int calls = 0;
  mutable double lowest = 1e300;
  mutable double highest = -1e300;
};

/// P(x, y) = (x^2 y, x + y^3, sin(x y)), with its derivatives in closed form.
class Patch final : public VekVswpPointFunctionXY {
 public:
  explicit Patch(const VekSoftwareConfiguration* configuration = nullptr)
      : VekVswpPointFunctionXY(kTolerance, configuration, true) {}
  const char* IsA() const override { return "Patch"; }
  VekMathPoint Eval(double x, double y) const override {
    ++calls;
    lowest_x = std::min(lowest_x, x);
    return {x * x * y, x + y * y * y, std::sin(x * y)};
  }
  mutable int calls = 0;
  mutable double lowest_x = 1e300;
};

std::string Capture(const std::function<void()>& action) {
  std::string text;
  auto previous = VekNoxOutput::SetTraceSink([&](std::string_view piece) { text += piece; });
  const VekRef<VekError> error = VekCatch(action);
  VekNoxOutput::SetTraceSink(previous);
  return (error ? error->GetKey() + ": " : std::string("no error: ")) + text;
}

VekRef<VekSoftwareConfiguration> AtLevel(short level) {
  VekRef<VekSoftwareConfiguration> configuration = VekCreateSoftwareConfiguration();
  configuration->SetLevel(level);
  return configuration;
}

TEST(EnvelopeFunctionsPointFunction, DerivativesStayInsideTheDomain) {
  for (double p : {-0.3, 0.0, 0.7, 1.0}) {
    SCOPED_TRACE(p);
    Cubic free;
    EXPECT_LT((free.EvalFirstDeriv(p) - Cubic::First(p)).Norm(), 1e-8);
    EXPECT_LT((free.EvalSecondDeriv(p) - Cubic::Second(p)).Norm(), 1e-6);
    EXPECT_LT((free.EvalThirdDeriv(p) - Cubic::Third(p)).Norm(), 1e-3);
    // With the domain [0, 1] nothing is evaluated outside it, at the ends too. One-sided stencils are of first order;
    // the third derivative there differences one-sided second ones, off by about h2 / h3 = 2 % of the value.
    Cubic bounded;
    bounded.SetDomain({0, 1});
    if (p < 0 || p > 1) continue;
    EXPECT_LT((bounded.EvalFirstDeriv(p) - Cubic::First(p)).Norm(), 1e-4);
    EXPECT_LT((bounded.EvalSecondDeriv(p) - Cubic::Second(p)).Norm(), 2e-3);
    EXPECT_LT((bounded.EvalThirdDeriv(p) - Cubic::Third(p)).Norm(), 0.03 * Cubic::Third(p).Norm());
    EXPECT_GE(bounded.lowest, 0);
    EXPECT_LE(bounded.highest, 1);
  }
  // A domain narrower than the stencil: the message, and an error rather than a zero derivative.
  Cubic narrow;
  narrow.SetDomain({0.5, 0.5 + 1e-6});
  EXPECT_THAT(Capture([&] { narrow.EvalFirstDeriv(0.5); }),
              testing::StartsWith("VswpDomainError: VekVswpPointFunctionX: Domain Error\n"));
}

TEST(EnvelopeFunctionsPointFunction, CacheAnswersRepeatedQueries) {
  Cubic cached(true), uncached(false);
  for (Cubic* f : {&cached, &uncached}) {
    f->GetPoint(0.25);
    f->GetPoint(0.25);
  }
  EXPECT_EQ(cached.calls, 1);
  EXPECT_EQ(uncached.calls, 2);
  cached.GetPoint(0.26);
  EXPECT_EQ(cached.calls, 2);
  // Older levels answered the first derivative for the second.
  Cubic old(true, AtLevel(VekNoxVersionLevel_Vswp_MovingBifurcation - 10).Get());
  EXPECT_EQ(old.GetSecondDeriv(0.4), old.EvalFirstDeriv(0.4));
  Cubic current(true);
  EXPECT_LT((current.GetSecondDeriv(0.4) - Cubic::Second(0.4)).Norm(), 1e-6);
}

TEST(EnvelopeFunctionsPointFunction, ReversalAppliesTheChainRule) {
  Patch patch;
  patch.SetDomainX({1, 3});
  const double x = 1.4, y = 0.6, mirror = 1 + 3 - x;
  EXPECT_EQ(patch.GetPoint(x, y, true), patch.Eval(mirror, y));
  EXPECT_EQ(patch.GetFirstDerivX(x, y, true), -patch.EvalFirstDerivX(mirror, y));
  EXPECT_EQ(patch.GetFirstDerivY(x, y, true), patch.EvalFirstDerivY(mirror, y));
  EXPECT_EQ(patch.GetSecondDerivXY(x, y, true), -patch.EvalSecondDerivXY(mirror, y));
  EXPECT_EQ(patch.GetSecondDerivX2(x, y, true), patch.EvalSecondDerivX2(mirror, y));
  // Not a cache hit for the unreversed query at the same parameters.
  const int before = patch.calls;
  patch.GetFirstDerivX(x, y, false);
  EXPECT_GT(patch.calls, before);
  // Below the chain-rule fix the even x derivatives came out negated.
  Patch old(AtLevel(VekNoxVersionLevel_Vswp_FixChainRule - 10).Get());
  old.SetDomainX({1, 3});
  EXPECT_EQ(old.GetSecondDerivX2(x, y, true), -old.EvalSecondDerivX2(mirror, y));
  // A reversed query without an x domain cannot be answered.
  Patch free;
  EXPECT_EQ(Capture([&] { free.GetPoint(x, y, true); }).substr(0, 12), "VswpNoDomain");
  // The normal is the unit cross product of the two tangents.
  const VekMathVector n = patch.GetNormal(x, y);
  EXPECT_NEAR(n.Norm(), 1, 1e-12);
  EXPECT_NEAR(n.Dot(patch.EvalFirstDerivX(x, y)), 0, 1e-9);
  // The mixed second derivative: a^2 P / dx dy = (2x, 0, cos(xy) - xy sin(xy)).
  EXPECT_LT((patch.EvalSecondDerivXY(x, y) - VekMathVector(2 * x, 0, std::cos(x * y) - x * y * std::sin(x * y))).Norm(),
            1e-6);
}

TEST(EnvelopeFunctionsBasisFunction, OneSidedNearTheEnds) {
  struct Square final : VekVswpBasisFunctionX {
    using VekVswpBasisFunctionX::VekVswpBasisFunctionX;
    double Eval(double x) const override {
      if (x < GetDomain().low || x > GetDomain().high) ++outside;
      return x * x * x;
    }
    std::unique_ptr<VekMathBasisFunctionX> Duplicate() const override {
      return std::make_unique<Square>(GetTolerance(), GetDomain().low, GetDomain().high, GetSoftwareConfiguration());
    }
    mutable int outside = 0;
  };
  const auto configuration = VekCreateSoftwareConfiguration();
  // A domain narrower than two steps: every derivative is one-sided and inside.
  const Square narrow(kTolerance, 2, 2 + 1e-5, configuration.Get());
  for (double x : {2.0, 2 + 5e-6, 2 + 1e-5}) {
    EXPECT_NEAR(narrow.EvalFirstDeriv(x), 12, 1e-3);
    EXPECT_NEAR(narrow.EvalSecondDeriv(x), 12, 1e-2);
  }
  EXPECT_EQ(narrow.outside, 0);
  const Square wide(kTolerance, 0, 1, configuration.Get());
  EXPECT_NEAR(wide.EvalFirstDeriv(0), 0, 1e-4);
  EXPECT_NEAR(wide.EvalSecondDeriv(1), 6, 1e-2);
  EXPECT_NEAR(wide.EvalThirdDeriv(1), 6, 0.03 * 6);
  EXPECT_EQ(wide.outside, 0);
}

TEST(EnvelopeFunctionsInterpolant, QuinticHermiteMatchesItsSamples) {
  // A quintic is reproduced exactly; sin is followed closely between its samples.
  auto quintic = [](double x) { return 1 - 2 * x + 0.5 * std::pow(x, 3) - 0.1 * std::pow(x, 5); };
  auto d1 = [](double x) { return -2 + 1.5 * x * x - 0.5 * std::pow(x, 4); };
  auto d2 = [](double x) { return 3 * x - 2 * std::pow(x, 3); };
  VekVswpCurveSamples samples;
  samples.knots = {0, 0.5, 1.2, 2};
  for (double k : samples.knots) {
    samples.points.push_back({quintic(k), std::sin(k)});
    samples.first.push_back({d1(k), std::cos(k)});
    samples.second.push_back({d2(k), -std::sin(k)});
  }
  auto knots = std::make_shared<const std::vector<double>>(samples.knots);
  const VekVswpApproxParamFunction exact(knots, samples, 0, kTolerance);
  const VekVswpApproxParamFunction sine(knots, samples, 1, kTolerance);
  EXPECT_EQ(exact.GetSegmentCount(), 3);
  for (double x : {0.0, 0.3, 0.5, 0.9, 1.7, 2.0}) {
    EXPECT_NEAR(exact.Eval(x), quintic(x), 1e-12);
    EXPECT_NEAR(exact.EvalFirstDeriv(x), d1(x), 1e-11);
    EXPECT_NEAR(exact.EvalSecondDeriv(x), d2(x), 1e-10);
    EXPECT_NEAR(exact.EvalThirdDeriv(x), 3 - 6 * x * x, 1e-9);
    EXPECT_NEAR(sine.Eval(x), std::sin(x), 1e-5);
  }
  EXPECT_THAT(Capture([&] { exact.Eval(2.01); }), testing::StartsWith("VswpOutOfRange: Vswp Error: Out Of range\n"));
  // A copy starts without the offset.
  VekVswpApproxParamFunction shifted(knots, samples, 0, kTolerance);
  shifted.SetOffset(10);
  EXPECT_NEAR(shifted.Eval(0.5), quintic(0.5) + 10, 1e-12);
  EXPECT_NEAR(shifted.Duplicate()->Eval(0.5), quintic(0.5), 1e-12);
  // One knot makes no segment, and nothing can be evaluated on it.
  VekVswpCurveSamples single{{1}, {{0, 0}}, {{0, 0}}, {{0, 0}}};
  const VekVswpApproxParamFunction lone(std::make_shared<const std::vector<double>>(single.knots), single, 0,
                                        kTolerance);
  EXPECT_EQ(lone.GetSegmentCount(), 0);
  EXPECT_EQ(Capture([&] { lone.Eval(1); }).substr(0, 14), "VswpOutOfRange");
}

class EnvelopeFunctionsTest : public KernelTest {
 protected:
  static VekMathAxis FrameAt(double x) {
    return {{x, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1), VekMathDirection(1, 0, 0)};
  }

  static VekVswpEnvelopeFace Face(const VekSurface& surface, const VekMathPoint& side0, const VekMathPoint& side1) {
    VekVswpEnvelopeFace face;
    face.surface = &surface;
    face.axis_direction = VekMathDirection(1, 0, 0);
    face.boundary_points = {side0, side1};
    face.neighbours = {VekVswpNeighbourKind::kCurved, VekVswpNeighbourKind::kCurved};
    face.solver_tolerance = 0.01;
    face.confusion_tolerance = 1e-6;
    return face;
  }

  VekBodyMotion Translation(const VekMathVector& displacement) {
    auto impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddTranslation(displacement);
    return VekBodyMotion(impl);
  }

  VekBodyMotion Curve(std::vector<VekMathPoint> points) {
    const int degree = static_cast<int>(points.size()) - 1;
    VekCurve& path = *factory.CreateNurbsCurve({VekKnotVector::Bezier(degree), std::move(points)});
    auto impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddCurveTranslation(path, path.GetLimits());
    return VekBodyMotion(impl);
  }

  VekBodyMotion Rotation() {
    auto impl = VekMakeRef<VekBodyMotionImpl>();
    impl->AddRotation(VekMathLine({2, 3, -1}, VekMathDirection(0.3, 0.4, 0.86), 1), 1.2);
    return VekBodyMotion(impl);
  }

  /// The back hemisphere of a ball nose of radius 5 centred at (5, 0, 0), joined to a shank at its equator.
  VekSphere& Ball() {
    VekSphere& sphere = *factory.CreateSphere(FrameAt(5), 5);
    VekSurLimits limits = sphere.GetLimits();
    limits.v = {-0.5 * VekPI * 5, 0};
    sphere.SetLimits(limits);
    return sphere;
  }
};

TEST_F(EnvelopeFunctionsTest, ApproximationCurveDifferentiatesByTheChainRule) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekVswpEnvelopeFunction function(Face(cylinder, {10, 5, 0}, {0, 5, 0}), Rotation(), {0, 1}, nullptr);
  // The two free parameters follow a(x) = 0.3 + 0.4 x^2 and b(x) = 0.2 + 0.5 x, sampled with exact derivatives.
  VekVswpCurveSamples samples;
  samples.knots = {0, 0.4, 1};
  for (double k : samples.knots) {
    samples.points.push_back({0.3 + 0.4 * k * k, 0.2 + 0.5 * k});
    samples.first.push_back({0.8 * k, 0.5});
    samples.second.push_back({0.8, 0});
  }
  const double h = 1e-5;
  for (int fixed : {0, 1, 2}) {
    SCOPED_TRACE(fixed);
    const VekVswpApproxCurve curve(function, kTolerance, samples, 0.6, fixed);
    for (double x : {0.2, 0.7}) {
      const auto parameters = curve.GetParameters(x);
      EXPECT_EQ(parameters[fixed], 0.6);
      EXPECT_EQ(curve.Eval(x).AsVector(), function.EvalSurfacePoint(parameters[0], parameters[1], parameters[2], 0, 0));
      const VekMathVector first = (curve.Eval(x + h) - curve.Eval(x - h)) / (2 * h);
      const VekMathVector second = (curve.EvalFirstDeriv(x + h) - curve.EvalFirstDeriv(x - h)) / (2 * h);
      EXPECT_LT((curve.EvalFirstDeriv(x) - first).Norm(), 1e-5);
      EXPECT_LT((curve.EvalSecondDeriv(x) - second).Norm(), 1e-4);
    }
    EXPECT_EQ(curve.GetEndParameter(), 1);
    EXPECT_NEAR(curve.CopyInterpolant(1, 2)->Eval(0.4), 2 + 0.2 + 0.5 * 0.4, 1e-12);
  }
}

TEST_F(EnvelopeFunctionsTest, DeltaFunctionAndItsDoubleZeros) {
  // A ball nose whose centre moves out along the axis and back: at t = 1/2 its pole's parallel has no sideways
  // grazing (Delta = -a^2 (U.Z)^2 = 0 with dDelta/dv = 0), the instant a pair of contact angles is born.
  VekSphere& ball = *factory.CreateSphere(FrameAt(0), 5);
  const VekBodyMotion out_and_back = Curve({{0, 0, 0}, {10, 10, 0}, {0, 20, 0}});
  const VekVswpEnvelopeFunction function(Face(ball, {5, 0, 0}, {-5, 0, 0}), out_and_back, {0, 1}, nullptr);
  const VekVswpDeltaFunctionXY delta(function, kTolerance, {0, 1}, {0.5, 2.0}, true);
  const VekVswpDeltaFunctionXY sum(function, kTolerance, {0, 1}, {0.5, 2.0}, false);
  const double h = 1e-5;
  for (const auto& [t, v] : {std::pair{0.3, 0.8}, std::pair{0.55, 1.4}}) {
    const VekVswpPQR pqr = function.GetPQR(v, t);
    EXPECT_NEAR(delta.Eval(t, v), pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r, 1e-9);
    EXPECT_NEAR(sum.Eval(t, v), pqr.p * pqr.p + pqr.q * pqr.q + pqr.r * pqr.r, 1e-9);
    const double scale = 1e-6 * std::max(1.0, std::abs(delta.Eval(t, v)));
    EXPECT_NEAR(delta.EvalFirstDerivX(t, v), (delta.Eval(t + h, v) - delta.Eval(t - h, v)) / (2 * h), 100 * scale);
    EXPECT_NEAR(delta.EvalFirstDerivY(t, v), (delta.Eval(t, v + h) - delta.Eval(t, v - h)) / (2 * h), 100 * scale);
    EXPECT_NEAR(delta.EvalSecondDerivXY(t, v),
                (delta.EvalFirstDerivY(t + h, v) - delta.EvalFirstDerivY(t - h, v)) / (2 * h), 1000 * scale);
    EXPECT_NEAR(delta.EvalSecondDerivX2(t, v),
                (delta.EvalFirstDerivX(t + h, v) - delta.EvalFirstDerivX(t - h, v)) / (2 * h), 1000 * scale);
    EXPECT_NEAR(delta.EvalSecondDerivY2(t, v),
                (delta.EvalFirstDerivY(t, v + h) - delta.EvalFirstDerivY(t, v - h)) / (2 * h), 1000 * scale);
  }
  // Third partials are differences of the analytic second ones, within the ranges: on a range narrower than the
  // step, with a step of 0.3 of its width.
  const VekVswpDeltaFunctionXY narrow(function, kTolerance, {0.3, 0.3 + 1e-3}, {0.5, 2.0}, true);
  const double w = 0.3 + 5e-4;
  const double third = (delta.EvalSecondDerivX2(w + h, 0.8) - delta.EvalSecondDerivX2(w - h, 0.8)) / (2 * h);
  EXPECT_NEAR(narrow.EvalThirdDerivX3(w, 0.8), third, 1e-4 * std::max(1.0, std::abs(third)));
  EXPECT_NEAR(narrow.EvalThirdDerivY3(w, 0.8),
              (delta.EvalSecondDerivY2(w, 0.8 + 1e-2) - delta.EvalSecondDerivY2(w, 0.8 - 1e-2)) / 2e-2, 1e-9);
  const VekVswpPQRSolver solver(delta);
  const std::vector<VekMathPoint2D> zeros = solver.Solve(VekMathBox2D(0.5, 2.0, 0.2, 0.8));
  ASSERT_FALSE(zeros.empty());
  for (const VekMathPoint2D& zero : zeros) {
    EXPECT_NEAR(zero.x, VekPI / 2, 1e-6);  // (v, t)
    EXPECT_NEAR(zero.y, 0.5, 1e-4);
  }
  // Along the parallel at t = 0.5, Delta has its minimum 0 at the pole.
  const VekMathExtrema minima = solver.MinimizeOnIsoparX({0.5, 2.0}, 0.5);
  EXPECT_NEAR(minima.extrema.front().x, VekPI / 2, 1e-4);
  EXPECT_NEAR(minima.extrema.front().value, 0, 1e-6);
  // The same as a one-variable restriction, and the degeneracy sum, which is never negative.
  EXPECT_NEAR(VekVswpPQRFixedLambdaX(function, kTolerance, 0.3, 1).Eval(0.8), delta.Eval(0.3, 0.8), 1e-12);
  EXPECT_NEAR(VekVswpPQRFixedLambdaX(function, kTolerance, 0.3, 0).Eval(0.8), sum.Eval(0.3, 0.8), 1e-12);
}

TEST_F(EnvelopeFunctionsTest, DiscDiscriminantChangesSignWhereTheRimStopsGrazing) {
  VekSurface& plane =
      *factory.CreatePlane(VekMathPlane({10, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)));
  const VekVswpEnvelopeFunction function(Face(plane, {10, 0, 0}, {10, 0, 0}), Rotation(), {0, 1}, nullptr);
  for (double rho : {0.5, 2.0, 8.0}) {
    const VekVswpPQRDiscX disc(function, kTolerance, {0, 1}, rho);
    const VekVswpDiscPQR d = function.GetDiscPQR(0.4);
    const bool grazes = std::abs(d.r) < rho * std::hypot(d.p, d.q);
    EXPECT_EQ(disc.Eval(0.4) > 0, grazes) << rho;
  }
  EXPECT_TRUE(FailsCleanly([&] { VekVswpPQRDiscX(function, kTolerance, {0, 1}, 0); }, "VswpBadRadius"));
  // The chord's evaluator and its derivative along the chord.
  const VekVswpDiscEnvelopeXY chord(function, 8, kTolerance);
  const double h = 1e-5;
  EXPECT_LT((chord.EvalFirstDerivY(0.4, 0.3) - (chord.Eval(0.4, 0.3 + h) - chord.Eval(0.4, 0.3 - h)) / (2 * h)).Norm(),
            1e-6);
}

TEST_F(EnvelopeFunctionsTest, SphereGrazesAlongAGreatCircleAboutItsCentresVelocity) {
  VekSphere& ball = Ball();
  const VekVswpEnvelopeFace face = Face(ball, {5, 5, 0}, {0, 0, 0});
  const VekBodyMotion line = Translation({0, 40, 0});
  const VekVswpEnvelopeFunction function(face, line, {0, 1}, nullptr);
  const VekMathInterval v_range = function.GetProfileRange();
  const VekVswpSphereEnvelopeXY great(function, v_range, {0, 1}, kTolerance);
  const double h = 1e-5;
  for (double t : {0.0, 0.5, 1.0}) {
    const VekMathPoint centre(5, 40 * t, 0);
    for (double fraction : {0.0, 0.25, 0.6, 1.0}) {
      const double v = v_range.At(fraction);
      const VekMathPoint p = great.Eval(t, v);
      EXPECT_NEAR(p.DistanceTo(centre), 5, 1e-9);
      EXPECT_NEAR((p - centre).y, 0, 1e-9);  // perpendicular to the velocity (0, 40, 0)
      if (fraction > 0 && fraction < 1) {
        EXPECT_LT((great.EvalFirstDerivY(t, v) - (great.Eval(t, v + h) - great.Eval(t, v - h)) / (2 * h)).Norm(), 1e-6);
        EXPECT_LT((great.EvalSecondDerivY2(t, v) -
                   (great.EvalFirstDerivY(t, v + h) - great.EvalFirstDerivY(t, v - h)) / (2 * h))
                      .Norm(),
                  1e-5);
      }
    }
    // From one grazing point of the joined parallel to the other: a half turn here.
    EXPECT_NEAR(great.GetAngle(t), VekPI, 1e-9);
    EXPECT_LT(great.Eval(t, v_range.low)
                  .DistanceTo(VekMathPoint(
                      function.EvalCharacteristicPoint(great.GetCharacteristicParameter(), t, 0, 0, false))),
              1e-9);
  }
  // Along a line its envelope is a cylinder of the sphere's radius and the path's length.
  const VekVswpCheckCanonicCylinder check(function, {0, 1}, kTolerance);
  for (double t : {0.1, 0.5, 0.9}) EXPECT_NEAR(check.Eval(t), 0, 1e-12);
  const VekVswpCylinderParams cylinder = check.GetCylinderParams(v_range);
  EXPECT_NEAR(cylinder.radius, 5, 1e-9);
  EXPECT_NEAR(cylinder.height, 40, 1e-9);
  EXPECT_NEAR(VekMathVector(cylinder.axis.GetThirdDirection()).Dot({0, 1, 0}), 1, 1e-12);
  EXPECT_NEAR(cylinder.axis.GetOrigin().DistanceTo({5, 0, 0}), 0, 1e-12);
  EXPECT_NEAR(cylinder.angle_span, VekPI, 1e-9);
  // Along a bent path it is not.
  const VekVswpEnvelopeFunction bent(face, Curve({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}), {0, 1}, nullptr);
  const VekVswpCheckCanonicCylinder bent_check(bent, {0, 1}, kTolerance);
  EXPECT_GT(bent_check.Eval(0.3), 1e-3);
  EXPECT_GT(bent_check.Eval(0.7), 1e-3);
  EXPECT_NEAR(bent_check.Eval(0), 0, 1e-12);
}

TEST_F(EnvelopeFunctionsTest, ArcOfAParallelRunsBetweenItsGrazingPoints) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekVswpEnvelopeFunction function(Face(cylinder, {10, 5, 0}, {0, 5, 0}), Translation({0, 40, 10}), {0, 1},
                                         nullptr);
  for (int order : {0, 1}) {
    const VekVswpCircularArcEnvelopeXY arc(function, 10, kTolerance, order);
    const double t = 0.5;
    const VekMathPoint a(function.EvalCharacteristicPoint(10, t, 0, 0, false));
    const VekMathPoint b(function.EvalCharacteristicPoint(10, t, 1, 0, false));
    // Its ends are the two grazing points, in the order that the arc's order and their angles give.
    const VekMathPoint start = arc.Eval(t, 0), end = arc.Eval(t, 1);
    EXPECT_LT(std::min(start.DistanceTo(a) + end.DistanceTo(b), start.DistanceTo(b) + end.DistanceTo(a)), 1e-9);
    const VekMathPoint centre(10, 40 * t, 10 * t);
    for (double w : {0.25, 0.5}) {
      const VekMathPoint p = arc.Eval(t, w);
      EXPECT_NEAR(p.x, 10, 1e-9);
      EXPECT_NEAR(p.DistanceTo(centre), 5, 1e-9);
    }
  }
  // The two orders sweep the two halves of the parallel: their middles are opposite.
  const VekMathPoint m0 = VekVswpCircularArcEnvelopeXY(function, 10, kTolerance, 0).Eval(0.5, 0.5);
  const VekMathPoint m1 = VekVswpCircularArcEnvelopeXY(function, 10, kTolerance, 1).Eval(0.5, 0.5);
  EXPECT_NEAR(m0.DistanceTo(m1), 10, 1e-9);
}

TEST_F(EnvelopeFunctionsTest, TwistAndComponentAdapters) {
  struct Flat final : VekVswpPointFunctionXY {
    explicit Flat(bool parallel) : VekVswpPointFunctionXY(kTolerance, nullptr, true), parallel(parallel) {}
    const char* IsA() const override { return "Flat"; }
    VekMathPoint Eval(double x, double y) const override {
      return parallel ? VekMathPoint(x + y, x + y, 0) : VekMathPoint(3 * x, y * y, x * y);
    }
    bool parallel;
  };
  const Flat square(false), folded(true);
  const double k = 1e4 * 1e-6;
  // At (s, 0) the tangents (3, 0, 0) and (0, 0, s) are perpendicular; folded ones are parallel.
  EXPECT_NEAR(VekVswpTwistFunctionX(square, nullptr, false, 0, {0, 1}, kTolerance).Eval(0.5), 1 - k, 1e-9);
  EXPECT_NEAR(VekVswpTwistFunctionX(folded, nullptr, true, 0.2, {0, 1}, kTolerance).Eval(0.5), -k, 1e-9);

  VekVswpComponentFunctionXY z(square, 7, false);
  z.SetScales(2, 3);
  const double h = 1e-5;
  // z(x, y) = (2x)(3y): a derivative picks up the scale of each variable it is taken in.
  EXPECT_NEAR(z.Eval(0.5, 0.25), 6 * 0.5 * 0.25, 1e-12);
  EXPECT_NEAR(z.EvalFirstDerivX(0.5, 0.25), (z.Eval(0.5 + h, 0.25) - z.Eval(0.5 - h, 0.25)) / (2 * h), 1e-6);
  EXPECT_NEAR(z.EvalSecondDerivXY(0.5, 0.25), 6, 1e-4);
  VekVswpComponentFunctionXY y(square, 1, false);
  y.SetScales(2, 3);
  EXPECT_NEAR(y.EvalSecondDerivY2(0.5, 0.25), 18, 1e-4);
  EXPECT_TRUE(FailsCleanly([&] { VekVswpComponentFunctionXY(square, 0, true); }, "VswpNoDomain"));

  const Cubic cubic;
  const VekVswpComponentFunctionX second(cubic, 1);
  EXPECT_NEAR(second.Eval(0.3), std::sin(0.3), 1e-15);
  EXPECT_NEAR(second.EvalFirstDeriv(0.3), std::cos(0.3), 1e-8);
  EXPECT_STREQ(second.IsA(), "Cubic");
}

TEST_F(EnvelopeFunctionsTest, SphereDistanceIsNegativeInside) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const VekVswpEnvelopeFunction function(Face(cylinder, {10, 5, 0}, {0, 5, 0}), Translation({0, 40, 0}), {0, 1},
                                         nullptr);
  // The grazing line at v = 5 passes (5, 40 t, +-5): distance 5 from (5, 40 t, 0).
  const VekMathPoint grazing(function.EvalCharacteristicPoint(5, 0.5, 0, 0, false));
  const VekVswpSphereDistanceX inside(kTolerance, {0, 1}, function, grazing, 5, 1);
  EXPECT_NEAR(inside.Eval(0.5), -1, 1e-12);
  EXPECT_NEAR(inside.Eval(0.6), std::hypot(4.0, 0) - 1, 1e-9);
}

}  // namespace
