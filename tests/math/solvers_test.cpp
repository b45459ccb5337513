/*
 * Checks the one-dimensional root finders and minimisers, the derivative differences, the
 * quadrature rules, the small linear solver, damped Newton, narrowing to a maximum and Lagrange
 * weights. The problems have answers known in closed form, and several are degenerate on purpose:
 * double roots, near misses, singular matrices, missing values. Some tests count the calls of the
 * function, so a change that keeps the results but costs more evaluations can fail too. Failure is
 * reported in different ways: by exception, by diagnostic or status, or by an empty optional.
 */
#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/math/matrix.h>
#include <vek/math/quadrature.h>
#include <vek/math/solvers.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace {

using testing::DoubleNear;
using testing::Pointwise;

TEST(SolveFunctionXTest, FindsEveryKindOfRoot) {
  const struct {
    const char* name;
    std::function<double(double)> function;
    std::vector<double> roots;
  } cases[] = {
      {"at the ends", [](double x) { return std::sin(VekPI * x); }, {0, 1, 2, 3}},
      {"touching", [](double x) { return (x - 1.234) * (x - 1.234); }, {1.234}},
      {"touching within the tolerance", [](double x) { return -1e-10 - (x - 0.7) * (x - 0.7); }, {0.7}},
      {"a near miss", [](double x) { return 1e-6 + (x - 0.7) * (x - 0.7); }, {}},
      {"a close pair", [](double x) { return (x - 2.01) * (x - 2.011); }, {2.01, 2.011}},
      {"a close pair from a sample", [](double x) { return (x - 1.5) * (x - 1.501); }, {1.5, 1.501}},
      {"a kink", [](double x) { return std::abs(x - 0.4); }, {0.4}},
      {"flat", [](double x) { return std::pow(x - 1.1, 3); }, {1.1}},
  };
  for (const auto& c : cases) {
    // Pointwise compares sizes and positions, so roots must come back in ascending order and
    // without duplicates. A peak that stays 1e-10 below zero still counts as a root, while a gap
    // of 1e-6 does not.
    EXPECT_THAT(SolveFunctionX(c.function, {0, 3}).roots, Pointwise(DoubleNear(1e-6), c.roots)) << c.name;
  }
  // The zeros are (k + 1/2) * pi / 50 for k = 0 to 49, which makes 50.
  EXPECT_EQ(SolveFunctionX([](double x) { return std::cos(50 * x); }, {0, VekPI}).roots.size(), 50u);
}

// Places roots and turns close to an end of the interval, where a turn may hide between the end
// and its neighbouring sample. For instance, the double root at 5e-4 never changes the sign of the
// function.
TEST(SolveFunctionXTest, SearchesTheEndsOnlyWhereTheFunctionTurnsThere) {
  const struct {
    const char* name;
    std::function<double(double)> function;
    std::vector<double> roots;
  } cases[] = {
      {"touching inside, near the start", [](double x) { return (x - 0.01) * (x - 0.01); }, {0.01}},
      {"touching inside, very near the start", [](double x) { return (x - 5e-4) * (x - 5e-4); }, {5e-4}},
      {"touching inside, very near the end", [](double x) { return -(x - 2.9996) * (x - 2.9996); }, {2.9996}},
      {"a close pair next to the end", [](double x) { return (x - 2e-4) * (x - 3e-4); }, {2e-4, 3e-4}},
      {"touching at the start", [](double x) { return x * x; }, {0}},
      {"crossing at the end", [](double x) { return 3 - x; }, {3}},
      {"rising from both ends", [](double x) { return 1e-3 + (x - 1.5) * (x - 1.5); }, {}},
      {"a near miss at the start", [](double x) { return 1e-8 + x * x; }, {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SolveFunctionX(c.function, {0, 3}).roots, Pointwise(DoubleNear(1e-6), c.roots)) << c.name;
  }
  // A monotone function is sampled, and probed once at each end, with no search for a turn there.
  for (const double sign : {1.0, -1.0}) {
    int calls = 0;
    const auto rising = [&](double x) {
      ++calls;
      return sign * (0.5 + x);
    };
    const VekMathSearch search{.steps = 16};
    EXPECT_THAT(SolveFunctionX(rising, {0, 3}, search).roots, testing::IsEmpty());
    // With 16 steps the limit is 2 * 16 + 1 + 2 = 35 calls, the last two being the probes at the
    // ends.
    EXPECT_LE(calls, 2 * search.steps + 1 + 2) << sign;
  }
}

TEST(SolveFunctionXTest, ReportsDegenerateFunctions) {
  // The function is not zero, but 1e-12 lies within the tolerance over the whole interval, so
  // there are no separate roots to list.
  EXPECT_EQ(SolveFunctionX([](double) { return 1e-12; }, {0, 1}).diagnostic, VekMathDiagnostic::kIdenticallyZero);
  EXPECT_EQ(VekMinimize([](double) { return 4.0; }, {0, 1}).diagnostic, VekMathDiagnostic::kConstant);
  // The square root of a negative number is NaN, which must raise an error instead of passing as a
  // sample without a root.
  EXPECT_THROW(SolveFunctionX([](double x) { return std::sqrt(x); }, {-1, 1}), VekException);
  // The function is positive at both ends, so the interval does not bracket a root.
  EXPECT_THROW(VekFindRoot([](double x) { return x; }, {1, 2}), VekException);
}

TEST(FindRootTest, ConvergesFastToRounding) {
  int calls = 0;
  const auto function = [&](double x) {
    ++calls;
    return x * x - 2;
  };
  EXPECT_NEAR(VekFindRoot(function, {0, 5}), std::sqrt(2), 4e-15);
  // Guards the speed of convergence: plain bisection from a width of 5 would need about 50
  // halvings for this accuracy.
  EXPECT_LT(calls, 16);
}

TEST(MinimizeTest, GivesTheGlobalMinimumFirstAndCountsTheEnds) {
  // The slope cos(x) - 1/2 vanishes at pi/3, 5pi/3, 7pi/3 and 11pi/3, and the second and fourth
  // are minima. The values are about -6.63 at 11pi/3, -3.48 at 5pi/3 and 0 at the start, hence the
  // order. The function still rises at 13, so that end is no minimum.
  const auto minima = VekMinimize([](double x) { return std::sin(x) - x / 2; }, {0, 13}).extrema;
  ASSERT_EQ(minima.size(), 3u);
  EXPECT_NEAR(minima[0].x, 11 * VekPI / 3, 1e-6);
  EXPECT_NEAR(minima[1].x, 5 * VekPI / 3, 1e-6);
  EXPECT_EQ(minima[2].x, 0);
}

TEST(MinimizeTest, FollowsACurvedValleyInTwoVariables) {
  const VekMathLambdaXY banana([](double x, double y) { return std::pow(1 - x, 2) + 100 * std::pow(y - x * x, 2); });
  const VekMathBox2D box(-2, 2.3, -1, 3.1);
  EXPECT_NEAR(VekMinimize(banana, box).point.DistanceTo({1, 1}), 0, 1e-5);
  // The largest value sits in a corner: 1.69 + 100 * 6.29^2 = 3958.1, against 2509 at (-2, -1).
  EXPECT_DOUBLE_EQ(VekComputeImage(banana, box).high, banana(2.3, -1));
  // The mixed derivative of 100 (y - x^2)^2 is -400x.
  EXPECT_NEAR(banana.EvalSecondDerivXY(1, 1), -400, 1e-3);
}

TEST(FunctionTest, DifferencesStandInForDerivatives) {
  const VekMathLambdaX sine([](double x) { return std::sin(x); });
  EXPECT_NEAR(sine.EvalFirstDeriv(1), std::cos(1), 1e-9);
  EXPECT_NEAR(sine.EvalSecondDeriv(1), -std::sin(1), 1e-6);
  // The allowed error grows with the order, because each further difference divides rounding
  // errors by another small step.
  EXPECT_NEAR(sine.EvalThirdDeriv(1), -std::cos(1), 1e-4);
}

TEST(QuadratureTest, RulesAreExactAndSubdivisionCopesWithACusp) {
  for (int count : {1, 2, 7, kVekMaxGaussPoints}) {
    const auto power = [&](double x) { return std::pow(x, 2 * count - 1); };
    // A Gauss rule with n points is exact up to degree 2n - 1. For n = 2 the integral of x^3 over
    // [0, 1] is 1/4, which is 0.5 / 2.
    EXPECT_NEAR(VekIntegrateGauss(power, {0, 1}, count), 0.5 / count, 1e-14);
  }
  // The parts on either side of the cusp at 0 are 2/3 and 16/3, together 6.
  EXPECT_NEAR(VekIntegrate([](double x) { return std::sqrt(std::abs(x)); }, {-1, 4}), 6, 1e-8);
}

TEST(SolveLinearTest, EliminatesWithPivotsAndRefusesASingularBlock) {
  // x = (1, -2, 3); the first pivot is zero, so a row must be swapped.
  std::array<std::array<double, 3>, 3> matrix{{{0, 2, 1}, {4, 1, -1}, {2, -3, 5}}};
  std::array<double, 3> right{-1, -1, 23};
  EXPECT_THAT(*VekMathSolveLinear(matrix, right, 3, 1e-13), Pointwise(DoubleNear(1e-12), {1.0, -2.0, 3.0}));
  // The 2 by 2 block alone, whatever lies beyond it; the unknown past it is 0.
  std::array<std::array<double, 3>, 3> block{{{2, 1, 9}, {1, 3, 9}, {9, 9, 9}}};
  std::array<double, 3> block_right{4, 7, 9};
  EXPECT_THAT(*VekMathSolveLinear(block, block_right, 2, 1e-13), Pointwise(DoubleNear(1e-12), {1.0, 2.0, 0.0}));
  // Rows that differ by less than the tolerance, and nothing at all.
  std::array<std::array<double, 3>, 3> flat{{{1, 2, 3}, {2, 4, 6 + 1e-15}, {0, 1, 1}}};
  std::array<double, 3> flat_right{1, 2, 3};
  EXPECT_FALSE(VekMathSolveLinear(flat, flat_right, 3, 1e-13));
  std::array<std::array<double, 3>, 3> zero{};
  std::array<double, 3> zero_right{1, 1, 1};
  EXPECT_FALSE(VekMathSolveLinear(zero, zero_right, 3, 1e-13));
}

// The circle x^2 + y^2 = 4 and the line y = x + 1, whose residual has no value left of x = -3: from (-1, 0.5) the full
// Newton step lands there, and its half moves away, so that it must be halved twice.
TEST(SolveDampedTest, HalvesStepsThatLeaveTheDomainAndReportsHowItEnded) {
  using Point = std::array<double, 2>;
  // An empty result marks a point outside the domain, which the solver must answer with a shorter
  // step, not with failure.
  const auto evaluate = [](const Point& at) -> std::optional<std::array<double, 2>> {
    if (at[0] < -3) return std::nullopt;
    return std::array{at[0] * at[0] + at[1] * at[1] - 4, at[1] - at[0] - 1};
  };
  const auto norm = [](const std::array<double, 2>& value) { return std::hypot(value[0], value[1]); };
  const auto step = [](const Point& at, const std::array<double, 2>& value) -> std::optional<Point> {
    const double a = 2 * at[0], b = 2 * at[1], determinant = a + b;  // The Jacobian is ((a, b), (-1, 1)).
    if (std::abs(determinant) < 1e-300) return std::nullopt;
    // Solves Jacobian * step = -value by Cramer's rule. At (-1, 0.5) the value is (-2.75, 0.5) and
    // the determinant -1, so the step is (-3.25, -3.75). It lands at x = -4.25, outside the
    // domain. Half of it raises the norm from 2.8 to 4.8, and a quarter lowers it to 0.64.
    return Point{(-value[0] + b * value[1]) / determinant, (-a * value[1] - value[0]) / determinant};
  };
  // Putting y = x + 1 into the circle gives 2x^2 + 2x - 3 = 0, and this is its left root.
  const double root = (-1 - std::sqrt(7.0)) / 2;
  Point at{-1, 0.5};
  std::array<double, 2> value = *evaluate(at);
  EXPECT_EQ(VekMathSolveDamped(at, value, evaluate, norm, step, {.tolerance = 1e-12}), VekMathNewtonStatus::kConverged);
  EXPECT_NEAR(at[0], root, 1e-11);
  EXPECT_NEAR(at[1], root + 1, 1e-11);
  EXPECT_LE(norm(value), 1e-12);

  // Held to x >= 1, the iteration stalls at that edge, and leaves its last point.
  const auto held = [](Point trial) {
    trial[0] = std::max(trial[0], 1.0);
    return trial;
  };
  at = {2, 3};
  value = *evaluate(at);
  EXPECT_EQ(VekMathSolveDamped(at, value, evaluate, norm, step, held, {.tolerance = 1e-12}),
            VekMathNewtonStatus::kNotConverged);
  EXPECT_GE(at[0], 1);
  // The point and its value are updated together, so a caller can go on from them even after a
  // failure.
  EXPECT_EQ(value, *evaluate(at));

  // On the line x + y = 0 the Jacobian is singular.
  at = {1, -1};
  value = *evaluate(at);
  // At (1, -1) the determinant is 2 - 2 = 0 and the step callback returns nothing, which must show
  // up as this status.
  EXPECT_EQ(VekMathSolveDamped(at, value, evaluate, norm, step, {.tolerance = 1e-12}), VekMathNewtonStatus::kSingular);
}

TEST(NarrowToMaximumTest, NarrowsRoundThePeakEitherWay) {
  const auto peak = [](double x, int) -> std::optional<double> { return -std::pow(x - 0.3, 2); };
  for (const bool reuses : {false, true}) {
    const VekMathInterval left = VekNarrowToMaximum(peak, {-1, 2}, {.steps = 40, .reuses_values = reuses});
    EXPECT_LE(left.low, 0.3) << reuses;
    EXPECT_GE(left.high, 0.3) << reuses;
    // Each step keeps the golden fraction 0.618 of the interval, here of the initial length 3. The
    // exponent is 39, not 40, which leaves one step of slack.
    EXPECT_LT(left.Length(), 3 * std::pow(0.6180339887498949, 39)) << reuses;
  }
  // Where both inner values tie, the search keeps one end or the other.
  const auto flat = [](double, int) -> std::optional<double> { return 1.0; };
  EXPECT_EQ(VekNarrowToMaximum(flat, {0, 1}, {.steps = 20}).high, 1);
  EXPECT_EQ(VekNarrowToMaximum(flat, {0, 1}, {.steps = 20, .ties_go_low = true}).low, 0);
  // Each inner point is told its end, and the search stops where a value is missing.
  int calls = 0;
  const auto ends = [&](double x, int end) -> std::optional<double> {
    ++calls;
    // The first pair of inner points lies on either side of 0.5, so the position tells which end
    // number to expect.
    EXPECT_EQ(end, x < 0.5 ? 0 : 1);
    return -std::abs(x - 0.5);
  };
  VekNarrowToMaximum(ends, {0, 1}, {.steps = 1});
  EXPECT_EQ(calls, 2);
  const VekMathInterval stopped =
      VekNarrowToMaximum([](double, int) -> std::optional<double> { return std::nullopt; }, {0, 1});
  // With no value at the first points nothing can be discarded, so the interval comes back
  // unchanged.
  EXPECT_EQ(stopped.low, 0);
  EXPECT_EQ(stopped.high, 1);
}

TEST(LagrangeWeightsTest, ReproduceAPolynomialOfTheirDegree) {
  const auto cubic = [](double x) { return 2 * x * x * x - x + 0.5; };
  const std::array<double, 4> nodes{0.1, 0.7, 1.5, 2.6};
  for (const double x : {-0.4, 0.1, 1.1, 3.0}) {
    std::array<double, 4> weights{};
    VekMathLagrangeWeights(nodes, x, weights);
    double value = 0;
    // Four nodes determine a cubic, so the weighted sum must match it at a node (0.1), between
    // nodes and outside them (-0.4 and 3.0).
    for (std::size_t i = 0; i < nodes.size(); ++i) value += weights[i] * cubic(nodes[i]);
    EXPECT_NEAR(value, cubic(x), 1e-12) << x;
  }
  std::array<double, 2> line{};
  VekMathLagrangeWeights(std::array{1.0, 3.0}, 2.5, line);
  // With two nodes this is linear interpolation: (3 - 2.5) / 2 = 0.25 and (2.5 - 1) / 2 = 0.75.
  EXPECT_THAT(line, Pointwise(DoubleNear(1e-15), {0.25, 0.75}));
}

}  // namespace
