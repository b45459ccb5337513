#include <vek/freeform/motion/body_motion.h>
#include <vek/math/constants.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_coefficients.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/base/run_tolerance.h"

namespace {

using korvex::sweptvolume::NoxVswpDenseWeights;
using korvex::sweptvolume::NoxVswpOdeSystem;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpRkCoefficients;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSlotCursor;
using korvex::sweptvolume::NoxVswpSlotKind;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPtData;
using korvex::sweptvolume::NoxVswpValueCursor;
using korvex::sweptvolume::NoxVswpVerner98Coefficients;

// y' = f(t, y) on the state of one order; `base` gives the base state the variation reads at the stage (order > 0).
using Rhs = std::function<VekMathVector(double t, const VekMathVector& y, const VekMathVector& base)>;

// A toy system: its right-hand side at the stage times of the step; relaxation copies, or fails when asked to.
class ToySystem final : public NoxVswpOdeSystem {
 public:
  ToySystem(const VekBodyMotionImpl& motion, NoxVswpOrder order, Rhs rhs)
      : NoxVswpOdeSystem(motion), order_(order), rhs_(std::move(rhs)) {}

  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor&) override {
    const double t = GetQuadraturePoints()->StagePar(stage);
    for (; !(in == in_end); ++in, ++out) {
      const VekMathVector base = order_ == NoxVswpOrder::kBase ? VekMathVector() : in.BaseValue(order_);
      out.SetDerivative(rhs_(t, in.Value(order_), base));
    }
    ++evaluations;
    return !fail_evaluation;
  }
  bool RemoveGeometricError(int, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor&) override {
    ++relaxations;
    if (fail_relaxation) return false;
    for (; !(in == in_end); ++in, ++out) {
      out.SetValue(in.Value(order_));
      out.SetDerivative(in.Derivative(order_));
      out.SetSurfaceParams(in.SurfaceParams(order_));
    }
    return true;
  }

  int evaluations = 0;
  int relaxations = 0;
  bool fail_evaluation = false;
  bool fail_relaxation = false;

 private:
  NoxVswpOrder order_;
  Rhs rhs_;
};

class StepperTest : public testing::Test {
 protected:
  StepperTest() { motion.AddTranslation({1, 0, 0}, 100); }

  // A front at t holding one point per start value, with a next front at t + h so that the step has its span.
  static std::unique_ptr<NoxVswpSolutionFront> Front(double t, double h, const std::vector<VekMathVector>& starts) {
    auto front = std::make_unique<NoxVswpSolutionFront>(t);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      NoxVswpSolutionPtData data(static_cast<double>(i), t, false);
      data.orders[0].value = starts[i];
      data.has_surface_params = true;
      front->InsertPoint(data, 1e-9);
    }
    front->InsertNextFront(t + h, false, false);
    return front;
  }

  // Integrates from t0 over n steps of h with the base system, carrying the order-9 or the embedded order-8 solution.
  VekMathVector Integrate(const Rhs& rhs, VekMathVector y, double t0, double h, int n, bool embedded = false) {
    ToySystem system(motion, NoxVswpOrder::kBase, rhs);
    NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &system, nullptr, nullptr);
    for (int i = 0; i < n; ++i) {
      auto front = Front(t0 + i * h, h, {y});
      stepper.PrepareStep(front.get());
      EXPECT_TRUE(stepper.TakeStep(front.get(), h));
      const auto& record = *front->First()->Stage(NoxVswpOrder::kBase);
      y = embedded ? record.embedded_end_value : record.end_value;
    }
    return y;
  }

  VekBodyMotionImpl motion;
};

TEST(StepperCoefficientsTest, TablesAreThoseOfThePublishedPair) {
  const NoxVswpRkCoefficients& k = NoxVswpVerner98Coefficients();
  const std::array<double, 21> c = {0,
                                    0.04,
                                    0.09648736013787361,
                                    0.1447310402068104,
                                    0.576,
                                    0.2272326564618766,
                                    0.5407673435381234,
                                    0.64,
                                    0.48,
                                    0.06754,
                                    0.25,
                                    0.6770920153543243,
                                    0.8115,
                                    0.906,
                                    1,
                                    1,
                                    1,
                                    0.7421010083583088,
                                    0.888,
                                    0.696,
                                    0.487};
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(k.c[i], c[i], 1e-15) << "node " << i + 1;
  EXPECT_DOUBLE_EQ(k.a[1][0], 0.04);
  EXPECT_DOUBLE_EQ(k.a[2][0], -0.01988527319182291);
  EXPECT_DOUBLE_EQ(k.a[2][1], 0.11637263332969652);
  EXPECT_DOUBLE_EQ(k.b[0], 0.014588852784055396);
  EXPECT_DOUBLE_EQ(k.b[14], 0.029477447612619417);
  EXPECT_DOUBLE_EQ(k.bhat[0], 0.020346666552244347);
  EXPECT_DOUBLE_EQ(k.bhat[15], 0.04932600711506839);

  for (int i = 0; i < 21; ++i) {
    const double sum = std::accumulate(k.a[i].begin(), k.a[i].end(), 0.0);
    // Sixteen products of size up to 9, each rounded.
    EXPECT_NEAR(sum, k.c[i], 1e-14) << "row " << i + 1;
    for (int j = i; j < 21; ++j) EXPECT_EQ(k.a[i][j], 0) << "row " << i + 1;
    // Rows 8 to 16 use only stage 1 and stages 6 and later.
    if (i >= 7 && i <= 15) {
      for (int j = 1; j < 5; ++j) EXPECT_EQ(k.a[i][j], 0) << "row " << i + 1;
    }
  }
  // Row 17 is f at the order-9 end value.
  for (int j = 0; j < 16; ++j) EXPECT_EQ(k.a[16][j], k.b[j]);
  EXPECT_NEAR(std::accumulate(k.b.begin(), k.b.end(), 0.0), 1, 1e-15);
  EXPECT_NEAR(std::accumulate(k.bhat.begin(), k.bhat.end(), 0.0), 1, 1e-15);
  for (int i = 0; i < 16; ++i) {
    const bool b_used = i == 0 || (i >= 7 && i <= 14);
    const bool bhat_used = i == 0 || (i >= 7 && i <= 12) || i == 15;
    EXPECT_EQ(k.b[i] != 0, b_used) << "b " << i + 1;
    EXPECT_EQ(k.bhat[i] != 0, bhat_used) << "bhat " << i + 1;
  }
  // The interpolant: its slope at 0 is k_1, it ends on the order-9 value, and its weights sum to theta.
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(k.d[i][0], i == 0 ? 1 : 0) << "d " << i + 1;
    if ((i >= 1 && i <= 6) || i == 15) {
      for (double d : k.d[i]) EXPECT_EQ(d, 0) << "d " << i + 1;
    }
    const double sum = std::accumulate(k.d[i].begin(), k.d[i].end(), 0.0);
    EXPECT_NEAR(sum, i < 16 ? k.b[i] : 0, 1e-12) << "d " << i + 1;
  }
  for (double theta : {0.1, 0.37, 0.8}) {
    double sum = 0;
    for (const auto& row : k.d) {
      for (int p = 8; p >= 1; --p) sum += row[p - 1] * std::pow(theta, p);
    }
    EXPECT_NEAR(sum, theta, 1e-11);
  }
}

// log2 of the error ratio when the step halves.
double Slope(double coarse, double fine) { return std::log2(coarse / fine); }

TEST_F(StepperTest, GlobalErrorFallsAtTheOrderOfThePair) {
  // y' = y from 1 over [0, 4]: e^4.
  const Rhs growth = [](double, const VekMathVector& y, const VekMathVector&) { return y; };
  const auto growth_error = [&](int n) {
    return std::abs(Integrate(growth, {1, 0, 0}, 0, 4.0 / n, n).x - std::exp(4.0));
  };
  EXPECT_NEAR(Slope(growth_error(8), growth_error(16)), 9, 0.5);
  // The harmonic oscillator x'' = -x from (1, 0) over one period.
  const Rhs oscillator = [](double, const VekMathVector& y, const VekMathVector&) {
    return VekMathVector(y.y, -y.x, 0);
  };
  const auto oscillator_error = [&](int n) {
    const VekMathVector end = Integrate(oscillator, {1, 0, 0}, 0, Vek2PI / n, n);
    return std::hypot(end.x - 1, end.y);
  };
  EXPECT_NEAR(Slope(oscillator_error(12), oscillator_error(24)), 9, 0.5);
}

TEST_F(StepperTest, EmbeddedAndDenseSolutionsHaveTheirOrders) {
  // The embedded solution carried over [0, 4] on y' = y: global order 8.
  const Rhs growth = [](double, const VekMathVector& y, const VekMathVector&) { return y; };
  const auto embedded_error = [&](int n) {
    return std::abs(Integrate(growth, {1, 0, 0}, 0, 4.0 / n, n, true).x - std::exp(4.0));
  };
  EXPECT_NEAR(Slope(embedded_error(8), embedded_error(16)), 8, 0.5);

  // One step from exact data: the order-8 interpolant's local error falls at order 9.
  ToySystem system(motion, NoxVswpOrder::kBase, growth);
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &system, nullptr, nullptr);
  const auto dense_error = [&](double h, double theta) {
    auto front = Front(0, h, {{1, 0, 0}});
    stepper.PrepareStep(front.get());
    stepper.TakeStep(front.get(), h);
    NoxVswpDenseWeights weights;
    stepper.ComputeDenseWeights(theta, h, true, weights);
    const auto state = stepper.InterpolateBase(weights, NoxVswpValueCursor(front->First(), NoxVswpSlotKind::kStage),
                                               VekMathVector(1, 0, 0));
    const double exact = std::exp(theta * h);
    // The derivatives are those of the interpolant in time, near y' = y'' = y.
    if (h <= 0.5) {
      EXPECT_NEAR(state.rate.x, exact, 1e-8);
      EXPECT_NEAR(state.second_rate.x, exact, 1e-6);
    }
    return std::abs(state.value.x - exact);
  };
  // In doubles the steps that stay clear of rounding are short of the asymptotic range, where the slope still runs
  // above 9: it must be at least the order's.
  for (double theta : {0.3, 0.7}) {
    const double slope = Slope(dense_error(1.0, theta), dense_error(0.5, theta));
    EXPECT_GT(slope, 8.5);
    EXPECT_LT(slope, 11);
  }

  // At theta = 1 the interpolant is the order-9 end value; at 0 its weights vanish and its slope is k_1.
  NoxVswpDenseWeights weights;
  stepper.ComputeDenseWeights(1, 0.5, false, weights);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(weights.b[i], stepper.GetWeight(i), 1e-12);
  stepper.ComputeDenseWeights(0, 0.5, true, weights);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(weights.b[i], 0);
    EXPECT_EQ(weights.db[i], i == 0 ? 1 : 0);
  }
}

TEST_F(StepperTest, BackwardStepRunsOverTheLowerInterval) {
  // f constant: the end value is X + h v, and the variation sees the base at X + c_i h v at its stage i.
  const VekMathVector v(1, -2, 0.5);
  const Rhs constant = [&](double, const VekMathVector&, const VekMathVector&) { return v; };
  std::vector<VekMathVector> bases;
  const Rhs record_base = [&](double, const VekMathVector&, const VekMathVector& base) {
    bases.push_back(base);
    return VekMathVector();
  };
  ToySystem base(motion, NoxVswpOrder::kBase, constant);
  ToySystem first(motion, NoxVswpOrder::kFirstVariation, record_base);
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &base, &first, nullptr);
  const double h = -0.25;
  auto front = Front(2, h, {{1, 1, 1}});
  stepper.PrepareStep(front.get());
  ASSERT_TRUE(stepper.TakeStep(front.get(), h));
  const auto* points = base.GetQuadraturePoints();
  ASSERT_NE(points, nullptr);
  EXPECT_FALSE(points->forward);
  EXPECT_EQ(points->span, (VekMathInterval{1.75, 2}));
  EXPECT_NEAR(points->StagePar(4), 2 + stepper.GetNodes()[4] * h, 1e-15);
  const auto& record = *front->First()->Stage(NoxVswpOrder::kBase);
  EXPECT_THAT(record.end_value, IsAt(VekMathPoint(VekMathVector(1, 1, 1) + h * v), 1e-14));
  ASSERT_EQ(bases.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_THAT(bases[i], IsAt(VekMathPoint(VekMathVector(1, 1, 1) + stepper.GetNodes()[i] * h * v), 1e-12))
        << "stage " << i;
  }
}

TEST_F(StepperTest, ZeroStepKeepsTheStartEverywhere) {
  const Rhs growth = [](double, const VekMathVector& y, const VekMathVector&) { return y; };
  ToySystem system(motion, NoxVswpOrder::kBase, growth);
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &system, nullptr, nullptr);
  auto front = Front(1, 0, {{3, 4, 5}});
  stepper.PrepareStep(front.get());
  stepper.TakeStep(front.get(), 0);
  EXPECT_TRUE(system.GetQuadraturePoints()->forward);
  const auto& record = *front->First()->Stage(NoxVswpOrder::kBase);
  for (const VekMathVector& y : record.stage_values) EXPECT_EQ(y, VekMathVector(3, 4, 5));
  EXPECT_EQ(record.end_value, VekMathVector(3, 4, 5));
  EXPECT_EQ(record.embedded_end_value, VekMathVector(3, 4, 5));
}

TEST_F(StepperTest, VariationReadsTheBaseFromItsInterpolant) {
  // y' = y and z' = y from (1, 0): z = e^t - 1, accurate only when the base is right at every variation stage.
  const Rhs growth = [](double, const VekMathVector& y, const VekMathVector&) { return y; };
  const Rhs follow = [](double, const VekMathVector&, const VekMathVector& base) { return base; };
  ToySystem base(motion, NoxVswpOrder::kBase, growth);
  ToySystem first(motion, NoxVswpOrder::kFirstVariation, follow);
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &base, &first, nullptr);
  auto front = Front(0, 0.2, {{1, 0, 0}, {2, 0, 0}});
  front->First()->Next()->data.inactive = true;
  stepper.PrepareStep(front.get());
  ASSERT_TRUE(stepper.TakeStep(front.get(), 0.2));
  EXPECT_NEAR(front->First()->Stage(NoxVswpOrder::kFirstVariation)->end_value.x, std::exp(0.2) - 1, 1e-13);
  // The inactive point was not prepared nor stepped.
  EXPECT_EQ(front->First()->Next()->Stage(NoxVswpOrder::kBase), nullptr);
}

TEST_F(StepperTest, FailedRelaxationIsPassedOn) {
  const Rhs growth = [](double, const VekMathVector& y, const VekMathVector&) { return y; };
  ToySystem base(motion, NoxVswpOrder::kBase, growth);
  ToySystem first(motion, NoxVswpOrder::kFirstVariation, growth);
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &base, &first, nullptr);
  auto front = Front(0, 0.2, {{1, 2, 3}});
  ASSERT_TRUE(stepper.RemoveGeometricError(front.get()));
  EXPECT_THAT(front->First()->Relax(NoxVswpOrder::kBase)->output.value, IsAt({1, 2, 3}, 0));
  EXPECT_EQ(first.relaxations, 1);
  base.fail_relaxation = true;
  EXPECT_FALSE(stepper.RemoveGeometricError(front.get()));
  // The variation relaxes about the base's output, which is not to be used: it is not run.
  EXPECT_EQ(first.relaxations, 1);
  EXPECT_FALSE(stepper.RemoveGeometricError(nullptr));
  base.fail_evaluation = true;
  stepper.PrepareStep(front.get());
  EXPECT_FALSE(stepper.TakeStep(front.get(), 0.2));
}

TEST_F(StepperTest, SystemKeepsItsPlacementAndItsInverse) {
  const Rhs none = [](double, const VekMathVector&, const VekMathVector&) { return VekMathVector(); };
  ToySystem system(motion, NoxVswpOrder::kBase, none);
  EXPECT_EQ(system.GetQuadraturePoints(), nullptr);
  EXPECT_FALSE(system.IsUndefined());
  const VekMathTransformation placement(VekMath3x3Matrix::Rotation(VekMathDirection(1, 2, 3), 0.7), {4, -5, 6});
  system.SetSurfaces(nullptr, nullptr, placement);
  const VekMathPoint q(1, 2, 3);
  EXPECT_THAT(system.GetInversePlacement() * (placement * q), IsAt(q, 1e-12));
  NoxVswpSolutionPtData point(0, 0, false);
  EXPECT_FALSE(system.RelaxToTrueCharCurve(0, {}, {}, {}, {}, point, true));
  // The run's tolerance set is kept while a run lasts.
  const VekTolerance tolerance(0.5);
  korvex::sweptvolume::NoxVswpSetRunTolerance(&tolerance);
  EXPECT_EQ(korvex::sweptvolume::NoxVswpGetRunTolerance(), &tolerance);
  korvex::sweptvolume::NoxVswpSetRunTolerance(nullptr);
  EXPECT_EQ(korvex::sweptvolume::NoxVswpGetRunTolerance(), nullptr);
}

}  // namespace
