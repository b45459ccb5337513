#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/math/quadrature.h>
#include <vek/math/solvers.h>

#include <functional>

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
    EXPECT_THAT(SolveFunctionX(c.function, {0, 3}).roots, Pointwise(DoubleNear(1e-6), c.roots)) << c.name;
  }
  EXPECT_EQ(SolveFunctionX([](double x) { return std::cos(50 * x); }, {0, VekPI}).roots.size(), 50u);
}

TEST(SolveFunctionXTest, ReportsDegenerateFunctions) {
  EXPECT_EQ(SolveFunctionX([](double) { return 1e-12; }, {0, 1}).diagnostic, VekMathDiagnostic::kIdenticallyZero);
  EXPECT_EQ(VekMinimize([](double) { return 4.0; }, {0, 1}).diagnostic, VekMathDiagnostic::kConstant);
  EXPECT_THROW(SolveFunctionX([](double x) { return std::sqrt(x); }, {-1, 1}), VekException);
  EXPECT_THROW(VekFindRoot([](double x) { return x; }, {1, 2}), VekException);
}

TEST(FindRootTest, ConvergesFastToRounding) {
  int calls = 0;
  const auto function = [&](double x) {
    ++calls;
    return x * x - 2;
  };
  EXPECT_NEAR(VekFindRoot(function, {0, 5}), std::sqrt(2), 4e-15);
  EXPECT_LT(calls, 16);
}

TEST(MinimizeTest, GivesTheGlobalMinimumFirstAndCountsTheEnds) {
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
  EXPECT_DOUBLE_EQ(VekComputeImage(banana, box).high, banana(2.3, -1));
  EXPECT_NEAR(banana.EvalSecondDerivXY(1, 1), -400, 1e-3);
}

TEST(FunctionTest, DifferencesStandInForDerivatives) {
  const VekMathLambdaX sine([](double x) { return std::sin(x); });
  EXPECT_NEAR(sine.EvalFirstDeriv(1), std::cos(1), 1e-9);
  EXPECT_NEAR(sine.EvalSecondDeriv(1), -std::sin(1), 1e-6);
  EXPECT_NEAR(sine.EvalThirdDeriv(1), -std::cos(1), 1e-4);
}

TEST(QuadratureTest, RulesAreExactAndSubdivisionCopesWithACusp) {
  for (int count : {1, 2, 7, kVekMaxGaussPoints}) {
    const auto power = [&](double x) { return std::pow(x, 2 * count - 1); };
    EXPECT_NEAR(VekIntegrateGauss(power, {0, 1}, count), 0.5 / count, 1e-14);
  }
  EXPECT_NEAR(VekIntegrate([](double x) { return std::sqrt(std::abs(x)); }, {-1, 4}), 6, 1e-8);
}

}  // namespace
