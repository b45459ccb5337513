/*
 * Checks the solvers for systems of equations and the derivatives that basis functions of two
 * variables inherit. Pair feeds two lambdas to the search that lists every solution in a box.
 * Squares and Circle go through the safe Newton iteration, which takes a start point and bounds,
 * and overwrites the start with the point it reached. Wave defines its value but no derivative, so
 * the base class has to supply the partials, and the curves cut from it at a fixed x or y must
 * agree with them.
 */
#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>
#include <vek/math/function.h>
#include <vek/math/systems.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

/// A system of two equations given by two lambdas, its partials by differences.
class Pair final : public VekMathSystemXY {
 public:
  Pair(std::function<double(double, double)> f, std::function<double(double, double)> g)
      : f_(std::move(f)), g_(std::move(g)) {}
  double EvalF(double x, double y) const override { return f_(x, y); }
  double EvalG(double x, double y) const override { return g_(x, y); }

 private:
  std::function<double(double, double)> f_, g_;
};

TEST(MathSystemXYTest, FindsEverySolutionInTheBox) {
  // With t = x^2 the two equations of the first case reduce to t^2 - t - 3 = 0, whose positive
  // root is t = (1 + sqrt(13)) / 2. The solutions are therefore x = -a and x = a, about 1.52 in
  // size, with y = t - 1.
  const double a = std::sqrt((1 + std::sqrt(13.0)) / 2);
  const struct {
    const char* name;
    Pair system;
    VekMathBox2D box;
    std::vector<VekMathPoint2D> solutions;
  } cases[] = {
      {"a circle and a parabola",
       Pair([](double x, double y) { return x * x + y * y - 4; }, [](double x, double y) { return y - x * x + 1; }),
       VekMathBox2D(-3, 3, -3, 3),
       {{-a, a * a - 1}, {a, a * a - 1}}},
      {"a lattice",
       Pair([](double x, double) { return std::sin(x); }, [](double, double y) { return std::cos(y); }),
       VekMathBox2D(-4, 4, -2, 2),
       {{-VekPI, -VekPI / 2},
        {-VekPI, VekPI / 2},
        {0, -VekPI / 2},
        {0, VekPI / 2},
        {VekPI, -VekPI / 2},
        {VekPI, VekPI / 2}}},
      {"none in the box",
       Pair([](double x, double y) { return x * x + y * y - 4; }, [](double x, double y) { return x - y; }),
       VekMathBox2D(2, 3, 2, 3),
       {}},
  };
  for (const auto& c : cases) {
    const std::vector<VekMathPoint2D> found = c.system.Solve(c.box);
    // Stops the test before the loop indexes the expected solutions. The comparison goes by
    // position, so solutions must come sorted by x and then by y, as in the lattice case.
    ASSERT_EQ(found.size(), c.solutions.size()) << c.name;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].x, c.solutions[i].x, 1e-9) << c.name;
      EXPECT_NEAR(found[i].y, c.solutions[i].y, 1e-9) << c.name;
    }
  }
  const Pair nan([](double, double) { return std::nan(""); }, [](double, double) { return 0.0; });
  // A NaN must raise an error, because it compares false with everything and could otherwise pass
  // for a box without solutions.
  EXPECT_THROW(nan.Solve(VekMathBox2D(0, 1, 0, 1)), VekException);
}

/// x_i^2 = i + 1, or with a coupling that makes Newton's plain steps overshoot.
class Squares final : public VekMathSystem {
 public:
  explicit Squares(int n) : VekMathSystem(n) {}
  void Eval(std::span<const double> x, std::span<double> values) const override {
    // The modulo closes the ring: with five unknowns the last equation is coupled to the first
    // unknown.
    for (int i = 0; i < GetDimension(); ++i)
      values[i] = x[i] * x[i] - (i + 1) + 0.1 * std::atan(x[(i + 1) % GetDimension()]);
  }
};

TEST(MathSystemTest, SafeNewtonConvergesInsideItsBoxAndLeavesItsLastPoint) {
  const Squares five(5);
  // The start x is also the output. It lies in the box together with the root whose components are
  // all positive.
  std::vector<double> x(5, 5.0), low(5, 0.0), high(5, 10.0), values(5);
  EXPECT_EQ(five.SolveSafeNewton(x, low, high), VekMathNewtonStatus::kConverged);
  five.Eval(x, values);
  for (double value : values) EXPECT_NEAR(value, 0, 1e-10);
  // The root has no closed form, so the check solves equation i for x_i and puts the computed
  // neighbour on the right-hand side.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], std::sqrt(i + 1 - 0.1 * std::atan(x[(i + 1) % 5])), 1e-10);

  // The root lies below the box: the iteration stops on its border and says so.
  const Squares two(2);
  std::vector<double> y{5, 5}, y_low{3, 3}, y_high{10, 10};
  EXPECT_EQ(two.SolveSafeNewton(y, y_low, y_high), VekMathNewtonStatus::kNotConverged);
  // Both components of the root are below 1.5, so each is held at its lower bound 3.
  EXPECT_DOUBLE_EQ(y[0], 3);
  EXPECT_DOUBLE_EQ(y[1], 3);

  struct Circle final : VekMathSystemXYc {
    double EvalF(double x, double y) const override { return x * x + y * y - 1; }
    double EvalG(double x, double y) const override { return x - 2 * y; }
  };
  std::vector<double> z{2, 2}, z_low{0, 0}, z_high{3, 3};
  EXPECT_EQ(Circle().SolveSafeNewton(z, z_low, z_high), VekMathNewtonStatus::kConverged);
  // The second equation gives x = 2y, hence 5y^2 = 1 and y = 1 / sqrt(5).
  EXPECT_NEAR(z[0], 2 / std::sqrt(5.0), 1e-10);
  EXPECT_NEAR(z[1], 1 / std::sqrt(5.0), 1e-10);
}

TEST(MathBasisFunctionTest, DifferencesAndRestrictions) {
  struct Wave final : VekMathBasisFunctionXY {
    Wave() : VekMathBasisFunctionXY(VekTolerance(1)) {}
    const char* IsA() const override { return "Wave"; }
    double Eval(double x, double y) const override { return std::sin(x) * std::exp(2 * y); }
    std::unique_ptr<VekMathBasisFunctionXY> Duplicate() const override { return std::make_unique<Wave>(); }
  };
  const Wave wave;
  const double x = 0.7, y = 0.3, e = std::exp(2 * y);
  // The expected values follow from sin(x) * exp(2y): a derivative in y multiplies by 2, and one
  // in x moves sin on to cos, -sin and -cos. XY2 is thus 4 cos(x) exp(2y). The tolerances widen
  // with the order, as differences lose digits.
  EXPECT_NEAR(wave.EvalFirstDerivX(x, y), std::cos(x) * e, 1e-8);
  EXPECT_NEAR(wave.EvalFirstDerivY(x, y), 2 * std::sin(x) * e, 1e-8);
  EXPECT_NEAR(wave.EvalSecondDerivXY(x, y), 2 * std::cos(x) * e, 1e-6);
  EXPECT_NEAR(wave.EvalSecondDerivY2(x, y), 4 * std::sin(x) * e, 1e-5);
  EXPECT_NEAR(wave.EvalThirdDerivX3(x, y), -std::cos(x) * e, 1e-3);
  EXPECT_NEAR(wave.EvalThirdDerivXY2(x, y), 4 * std::cos(x) * e, 1e-3);
  EXPECT_NEAR(wave.EvalThirdDerivY3(x, y), 8 * std::sin(x) * e, 1e-3);
  // y -> f(x, y) at x, and x -> f(x, y) at y, with their own derivatives.
  const auto along_y = wave.CreateIsoparX(x);
  const auto along_x = wave.CreateIsoparY(y);
  EXPECT_EQ(along_y->Eval(y), wave.Eval(x, y));
  EXPECT_EQ(along_x->Eval(x), wave.Eval(x, y));
  // The comparison is exact, so a curve has to give the very same difference result as the
  // surface, not merely a close one.
  EXPECT_EQ(along_y->EvalFirstDeriv(y), wave.EvalFirstDerivY(x, y));
  EXPECT_EQ(along_x->EvalSecondDeriv(x), wave.EvalSecondDerivX2(x, y));
  // The copy must keep the fixed y = 0.3 while x is free to change.
  EXPECT_EQ(along_x->Duplicate()->Eval(0.2), wave.Eval(0.2, y));
}

}  // namespace
