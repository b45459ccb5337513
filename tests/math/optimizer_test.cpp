/*
 * Checks the constrained optimizer on small problems whose minima can be worked out by hand.
 * Lambda turns a plain callable into the function object that the optimizer takes as objective or
 * constraint. A run needs an objective first; constraints and bounds are added next, and Run then
 * searches from a start point. Constraints are residuals, met where they are zero. The outcome is
 * judged by its point, the remaining violation and a diagnostic.
 */
#include <gmock/gmock.h>
#include <vek/base/error.h>
#include <vek/math/optimizer.h>

#include <cmath>
#include <functional>

namespace {

class Lambda final : public VekMathOptFunction {
 public:
  Lambda(int n, std::function<double(std::span<const double>)> f) : VekMathOptFunction(n), f_(std::move(f)) {}
  double Eval(std::span<const double> x) const override { return f_(x); }
  // Copies the whole object, callable included, so the duplicate stays usable after the original
  // is gone.
  std::unique_ptr<VekMathOptFunction> Duplicate() const override { return std::make_unique<Lambda>(*this); }

 private:
  std::function<double(std::span<const double>)> f_;
};

TEST(OptimizerTest, FindsConstrainedMinima) {
  const struct {
    const char* name;
    std::function<double(std::span<const double>)> objective;
    std::vector<std::function<double(std::span<const double>)>> constraints;
    std::vector<double> start;
    std::vector<double> low;
    // The expected minimiser, found by hand. In the bound case the free optimum (-1, 2) already
    // lies on x + y = 1, but x >= 0 pushes the answer along that line to (0, 1).
    std::vector<double> minimum;
  } cases[] = {
      {"nearest point of a line",
       [](auto x) { return std::pow(x[0] - 1, 2) + std::pow(x[1] - 2, 2); },
       {[](auto x) { return x[0] + x[1] - 1; }},
       {3, 3},
       {-10, -10},
       {0, 1}},
      {"lowest point of a circle",
       [](auto x) { return x[0] + x[1]; },
       {[](auto x) { return x[0] * x[0] + x[1] * x[1] - 2; }},
       {1, 0.5},
       {-10, -10},
       {-1, -1}},
      {"a bound that holds",
       [](auto x) { return std::pow(x[0] + 1, 2) + std::pow(x[1] - 2, 2); },
       {[](auto x) { return x[0] + x[1] - 1; }},
       {2, -1},
       {0, -10},
       {0, 1}},
      {"two constraints in three variables",
       [](auto x) { return x[0] * x[0] + x[1] * x[1] + x[2] * x[2]; },
       {[](auto x) { return x[0] + x[1] + x[2] - 3; }, [](auto x) { return x[0] - x[1]; }},
       {0, 0, 0},
       {-5, -5, -5},
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.start.size());
    auto optimizer = CreateMathOptimizer(VekGetDefaultTolerance(), n, 2);
    const std::vector<double> high(n, 10);
    optimizer->SetSearchBox(c.low, high);
    const Lambda objective(n, c.objective);
    optimizer->SetObjective(objective);
    std::vector<Lambda> constraints;
    constraints.reserve(c.constraints.size());
    for (const auto& g : c.constraints) constraints.emplace_back(n, g);
    // Registration waits until the vector has stopped growing, so no reallocation can move a
    // constraint that has already been handed over.
    for (const auto& g : constraints) optimizer->AddEqualityConstraint(g);
    const auto optimum = optimizer->Run(c.start);
    EXPECT_EQ(optimum.diagnostic, VekMathOptimizerDiagnostic::kDone) << c.name;
    EXPECT_THAT(optimum.point, testing::Pointwise(testing::DoubleNear(1e-6), c.minimum)) << c.name;
    EXPECT_LT(optimum.violation, 1e-8) << c.name;
  }
}

TEST(OptimizerTest, StaysWithinItsBounds) {
  // A function that cannot be evaluated below 0: its minimum under the constraint lies on that bound, and neither the
  // search nor its differences may step beyond it.
  const Lambda objective(2, [](auto x) {
    if (x[0] < 0) VekThrow<VekInputError>("TestOutOfRange", "evaluated below the bound");
    return std::sqrt(x[0]) + std::pow(x[1] - 1, 2);
  });
  // The line is y = 2x + 1. Along it the objective is sqrt(x) + 4x^2, which rises from x = 0, so
  // the minimum is (0, 1). The start (1, 3) already satisfies the constraint.
  const Lambda on_line(2, [](auto x) {
    if (x[0] < 0) VekThrow<VekInputError>("TestOutOfRange", "evaluated below the bound");
    return x[1] - 2 * x[0] - 1;
  });
  auto optimizer = CreateMathOptimizer(VekGetDefaultTolerance(), 2, 2);
  optimizer->SetObjective(objective);
  optimizer->AddEqualityConstraint(on_line);
  optimizer->AddBoundConstraint(0, 0, 3);
  optimizer->AddBoundConstraint(1, -5, 5);
  const auto optimum = optimizer->Run(std::array<double, 2>{1, 3});
  EXPECT_NEAR(optimum.point[0], 0, 1e-6);
  EXPECT_NEAR(optimum.point[1], 1, 1e-6);
}

TEST(OptimizerTest, ReportsWhatItCannotDo) {
  EXPECT_THROW(CreateMathOptimizer(VekGetDefaultTolerance(), 2, 1), VekException);
  auto optimizer = CreateMathOptimizer(VekGetDefaultTolerance(), 2, 2);
  // No objective has been set yet, so Run must throw. The same optimizer is then set up and used
  // below, so the failed call must leave it usable.
  EXPECT_THROW(optimizer->Run(std::array<double, 2>{0, 0}), VekException);
  // x^2 + y^2 = -1 has no solution.
  const Lambda objective(2, [](auto x) { return x[0]; });
  // The residual is at least 1 everywhere, so this must end as a diagnostic, not as an exception.
  const Lambda impossible(2, [](auto x) { return x[0] * x[0] + x[1] * x[1] + 1; });
  optimizer->SetObjective(objective);
  optimizer->AddEqualityConstraint(impossible);
  optimizer->AddBoundConstraint(0, -1, 1);
  optimizer->AddBoundConstraint(1, -1, 1);
  EXPECT_EQ(optimizer->Run(std::array<double, 2>{0.5, 0.5}).diagnostic, VekMathOptimizerDiagnostic::kInfeasible);
}

}  // namespace
