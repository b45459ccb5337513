#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>
#include <vek/math/hermite_quintic.h>
#include <vek/math/implicit_system.h>
#include <vek/math/point_set.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(HermiteQuinticTest, MatchesValuesAndDerivativesAtBothEnds) {
  // A quintic is its own Hermite interpolant.
  const std::array<double, 6> quintic = {0.3, -1.2, 0.7, 2.1, -0.4, 0.25};
  const double h = 1.7;
  auto eval = [&](double d, int order) { return VekMathEvalQuintic(quintic, d, order); };
  const auto fitted = VekMathHermiteQuintic(eval(0, 0), eval(0, 1), eval(0, 2), eval(h, 0), eval(h, 1), eval(h, 2), h);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(fitted[i], quintic[i], 1e-12) << i;
  // Order 3 of c0 + ... + c5 d^5 at 0 is 6 c3; order 5 is 120 c5.
  EXPECT_DOUBLE_EQ(VekMathEvalQuintic(quintic, 0, 3), 6 * quintic[3]);
  EXPECT_DOUBLE_EQ(VekMathEvalQuintic(quintic, 0.9, 5), 120 * quintic[5]);
  EXPECT_THROW(VekMathHermiteQuintic(0, 0, 0, 1, 0, 0, 0), VekException);
}

TEST(PointSetTest, SortsAndMergesMultiplePoints) {
  VekMathSetOfPointsNDWithVectors set(2);
  const double points[][2] = {{3, 1}, {1, 5}, {1, 2}, {1 + 1e-9, 2.5}, {7, 0}};
  for (const auto& p : points) set.AddPoint(p, std::array<double, 2>{p[0], -p[1]});
  set.Sort();
  EXPECT_THAT(std::vector<double>(set.GetPoint(0).begin(), set.GetPoint(0).end()), testing::ElementsAre(1, 2));
  EXPECT_THAT(std::vector<double>(set.GetVector(0).begin(), set.GetVector(0).end()), testing::ElementsAre(1, -2));
  EXPECT_EQ(set.GetValue(3), 3);
  // Sorting on the second coordinate first.
  set.Sort(1);
  EXPECT_EQ(set.GetValue(0), 7);

  VekMathSetOfPointsND values(1);
  for (double v : {0.0, 1e-7, 0.5, 0.5 + 5e-7, 0.5 + 9e-7, 1.0}) values.AddValue(v);
  values.RemoveMultiplePoints(1e-6);
  ASSERT_EQ(values.GetCount(), 3);
  EXPECT_EQ(values.GetValue(1), 0.5);
  EXPECT_THROW(values.AddPoint(std::array<double, 2>{1, 2}), VekException);
}

/// The circle where the sphere of radius 2 about the origin meets the plane z = 1: radius sqrt 3.
class SpherePlane final : public VekMathImplicitSystem {
 public:
  SpherePlane() : VekMathImplicitSystem(3, VekGetDefaultTolerance()) {}
  void Eval(std::span<const double> x, std::span<double> f) const override {
    f[0] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] - 4;
    f[1] = x[2] - 1;
  }
};

/// The unit circle of the plane, with its analytic Jacobian.
class UnitCircle final : public VekMathImplicitSystem {
 public:
  UnitCircle() : VekMathImplicitSystem(2, VekGetDefaultTolerance()) {}
  void Eval(std::span<const double> x, std::span<double> f) const override { f[0] = x[0] * x[0] + x[1] * x[1] - 1; }
  void EvalJacobian(std::span<const double> x, std::span<double> j) const override {
    j[0] = 2 * x[0];
    j[1] = 2 * x[1];
  }
};

double CircleGap(std::span<const double> p) { return std::abs(std::hypot(p[0], p[1]) - std::sqrt(3.0)); }

TEST(ImplicitSystemTest, TracesAClosedSpherePlaneCircle) {
  const SpherePlane system;
  const std::vector<VekMathInterval> box(3, {-3, 3});
  const double start[] = {std::sqrt(3.0) + 0.01, 0, 1.02};  // slightly off the curve
  const auto tangent = system.GetTangent(std::array<double, 3>{std::sqrt(3.0), 0, 1});
  ASSERT_TRUE(tangent);
  EXPECT_NEAR(std::abs((*tangent)[1]), 1, 1e-9);
  const auto traced = system.CleverSolve(box, start, std::array<double, 3>{0, 1, 0});
  ASSERT_EQ(traced.diagnostic, VekMathTraceDiagnostic::kDone);
  ASSERT_EQ(traced.sets.size(), 1u);
  const auto& set = *traced.sets[0];
  EXPECT_TRUE(set.IsClosed());
  ASSERT_GT(set.GetCount(), 20);
  for (int i = 0; i < set.GetCount(); ++i) {
    const auto p = set.GetPoint(i);
    EXPECT_LT(CircleGap(p), 1e-9);
    EXPECT_NEAR(p[2], 1, 1e-9);
    // The tangent is perpendicular to the radius.
    EXPECT_NEAR(p[0] * set.GetVector(i)[0] + p[1] * set.GetVector(i)[1], 0, 1e-6);
  }
  // Counter-clockwise from the tangent given.
  EXPECT_GT(set.GetPoint(1)[1], 0);

  const VekMathCleverInterpol interpol(3, system, VekGetDefaultTolerance());
  const auto curve = interpol.Interpolate(set);
  ASSERT_EQ(curve.parameters.size(), static_cast<std::size_t>(set.GetCount() + 1));
  EXPECT_NEAR(curve.parameters.back(), Vek2PI * std::sqrt(3.0), 1e-4);
  // The quintic pieces stay on the circle between the points, and their speed is one.
  for (std::size_t k = 0; k + 1 < curve.parameters.size(); ++k) {
    const double h = curve.parameters[k + 1] - curve.parameters[k];
    std::array<double, 3> middle{};
    std::array<double, 3> speed{};
    for (int c = 0; c < 3; ++c) {
      const auto piece = VekMathHermiteQuintic(curve.points[k * 3 + c], curve.first[k * 3 + c], curve.second[k * 3 + c],
                                               curve.points[(k + 1) * 3 + c], curve.first[(k + 1) * 3 + c],
                                               curve.second[(k + 1) * 3 + c], h);
      middle[c] = VekMathEvalQuintic(piece, h / 2);
      speed[c] = VekMathEvalQuintic(piece, h / 2, 1);
    }
    EXPECT_LT(CircleGap(middle), 1e-5) << k;
    EXPECT_NEAR(std::hypot(speed[0], speed[1], speed[2]), 1, 1e-3) << k;
  }
}

TEST(ImplicitSystemTest, StopsOnTheBorderOfItsDomain) {
  const UnitCircle system;
  // The half-plane x >= 0.5 keeps an arc from angle -pi/3 to pi/3; the second variable's domain is unbounded.
  const std::vector<VekMathInterval> box = {{-2, 2}, {-2, 2}};
  VekMathTraceOptions options;
  options.domain = {{0.5, 2}, {-kInfinity, kInfinity}};
  const auto traced = system.CleverSolve(box, std::array<double, 2>{1, 0}, std::array<double, 2>{0, 1}, options);
  ASSERT_EQ(traced.diagnostic, VekMathTraceDiagnostic::kDone);
  const auto& set = *traced.sets[0];
  EXPECT_FALSE(set.IsClosed());
  const auto first = set.GetPoint(0);
  const auto last = set.GetPoint(set.GetCount() - 1);
  EXPECT_DOUBLE_EQ(first[0], 0.5);
  EXPECT_DOUBLE_EQ(last[0], 0.5);
  EXPECT_NEAR(first[1], -std::sqrt(0.75), 1e-9);
  EXPECT_NEAR(last[1], std::sqrt(0.75), 1e-9);

  const VekMathCleverInterpol interpol(2, system, VekGetDefaultTolerance());
  EXPECT_NEAR(interpol.Interpolate(set).parameters.back(), 2 * VekPI / 3, 1e-5);
}

TEST(ImplicitSystemTest, StartsOnTheBorderOfItsDomain) {
  const UnitCircle system;
  const std::vector<VekMathInterval> box = {{-2, 2}, {-2, 2}};
  // A start on the border x = c: whichever way the march sets out, the arc runs from it across x > c to (c, -s). The
  // way out leaves the domain at once, at a step's end just as far from the start as the step is long.
  for (int k = 1; k < 40; ++k) {
    const double c = k / 40.0;
    const double s = std::sqrt(1 - c * c);
    VekMathTraceOptions options;
    options.domain = {{c, 2}, {-kInfinity, kInfinity}};
    for (const double way : {1.0, -1.0}) {
      SCOPED_TRACE(c);
      SCOPED_TRACE(way);
      const auto traced =
          system.CleverSolve(box, std::array<double, 2>{c, s}, std::array<double, 2>{way * s, -way * c}, options);
      ASSERT_EQ(traced.diagnostic, VekMathTraceDiagnostic::kDone);
      const auto& set = *traced.sets[0];
      const auto first = set.GetPoint(0);
      const auto last = set.GetPoint(set.GetCount() - 1);
      EXPECT_NEAR(std::min(first[1], last[1]), -s, 1e-9);
      EXPECT_NEAR(std::max(first[1], last[1]), s, 1e-9);
    }
  }
}

TEST(ImplicitSystemTest, StopsOnePeriodOn) {
  // y = sin(x) / 2, with x an angle: the march ends on the start's image one turn on, the set being open.
  class Wave final : public VekMathImplicitSystem {
   public:
    Wave() : VekMathImplicitSystem(2, VekGetDefaultTolerance()) {}
    void Eval(std::span<const double> x, std::span<double> f) const override { f[0] = x[1] - std::sin(x[0]) / 2; }
  };
  const Wave system;
  const std::vector<VekMathInterval> box = {{-VekPI, VekPI}, {-2, 2}};
  VekMathTraceOptions options;
  options.domain = {{-kInfinity, kInfinity}, {-2, 2}};
  options.periods = {Vek2PI, 0};
  const auto traced =
      system.CleverSolve(box, std::array<double, 2>{0.5, std::sin(0.5) / 2}, std::array<double, 2>{1, 0}, options);
  ASSERT_EQ(traced.diagnostic, VekMathTraceDiagnostic::kDone);
  const auto& set = *traced.sets[0];
  EXPECT_FALSE(set.IsClosed());
  EXPECT_DOUBLE_EQ(set.GetPoint(0)[0], 0.5);
  EXPECT_NEAR(set.GetPoint(set.GetCount() - 1)[0], 0.5 + Vek2PI, 1e-12);
  for (int i = 0; i < set.GetCount(); ++i) EXPECT_NEAR(set.GetPoint(i)[1], std::sin(set.GetPoint(i)[0]) / 2, 1e-9);
  // Without the period the march runs on until its points run out.
  options.periods = {};
  options.max_points = 300;
  EXPECT_EQ(system.CleverSolve(box, std::array<double, 2>{0.5, std::sin(0.5) / 2}, std::array<double, 2>{1, 0}, options)
                .diagnostic,
            VekMathTraceDiagnostic::kIncomplete);
}

TEST(ImplicitSystemTest, RefusesABadStart) {
  const UnitCircle system;
  const std::vector<VekMathInterval> box = {{-2, 2}, {-2, 2}};
  // The origin is where the Jacobian vanishes: no tangent, no march.
  EXPECT_FALSE(system.GetTangent(std::array<double, 2>{0, 0}));
  EXPECT_EQ(system.CleverSolve(box, std::array<double, 2>{0, 0}, std::array<double, 2>{1, 0}).diagnostic,
            VekMathTraceDiagnostic::kBadStart);
  EXPECT_THROW(system.CleverSolve(box, std::array<double, 2>{NAN, 0}, std::array<double, 2>{1, 0}), VekException);
}

}  // namespace
