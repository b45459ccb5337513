#include <vek/base/error.h>
#include <vek/freeform/motion/body_motion.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/ode_marcher.h"
#include "sweptvolume/charcurve/march/parameterizer.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"

namespace {

using korvex::sweptvolume::NoxVswpDropFrontsAfter;
using korvex::sweptvolume::NoxVswpErrorEstimator;
using korvex::sweptvolume::NoxVswpOdeMarcher;
using korvex::sweptvolume::NoxVswpOdeSystem;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSlotCursor;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPt;
using korvex::sweptvolume::NoxVswpSolutionPtData;
using korvex::sweptvolume::NoxVswpValueCursor;

// Points turning about Z at the rate omega: X(t) = Rz(omega t) X(0), whose path is known in closed form.
VekMathVector Turned(const VekMathVector& x0, double angle) {
  return {x0.x * std::cos(angle) - x0.y * std::sin(angle), x0.x * std::sin(angle) + x0.y * std::cos(angle), x0.z};
}

class TurningSystem final : public NoxVswpOdeSystem {
 public:
  TurningSystem(const VekBodyMotionImpl& motion, double omega) : NoxVswpOdeSystem(motion), omega_(omega) {}

  VekMathVector Rate(const VekMathVector& x) const { return {-omega_ * x.y, omega_ * x.x, 0}; }

  bool Evaluate(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor&) override {
    const double t = GetQuadraturePoints()->StagePar(stage);
    if (throw_after && t > *throw_after) {
      if (throw_kernel_error) VekThrowInput(VekKorvexInputError::kNullInput, {"Evaluate", "state"});
      throw std::logic_error("not a kernel error");
    }
    for (; !(in == in_end); ++in, ++out) out.SetDerivative(Rate(in.Value(NoxVswpOrder::kBase)));
    return true;
  }
  // The toy curve is exact: relaxation keeps the value and fills the derivatives. Past `fail_after` it scribbles on
  // the outputs and reports that it could not relax.
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor&) override {
    const double t = GetQuadraturePoints()->StagePar(stage);
    const bool fail = fail_after && t > *fail_after;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (; !(in == in_end); ++in, ++out) {
      const VekMathVector x = in.Value(NoxVswpOrder::kBase);
      out.SetValue(fail ? VekMathVector{nan, nan, nan} : x);
      out.SetDerivative(Rate(x));
      out.SetSecondDerivative(Rate(Rate(x)));
      out.SetSurfaceParams(in.SurfaceParams(NoxVswpOrder::kBase));
      if (fail) return false;
    }
    return true;
  }

  std::optional<double> fail_after;
  std::optional<double> throw_after;
  bool throw_kernel_error = true;

 private:
  double omega_;
};

constexpr double kOmega = 3;
constexpr double kTarget = 1e-4;

class MarcherTest : public testing::Test {
 protected:
  MarcherTest()
      : system(Motion(), kOmega),
        stepper(VekGetDefaultTolerance(), &system, nullptr, nullptr),
        estimator(VekGetDefaultTolerance(), VekGetDefaultTolerance().SmallLength(),
                  VekGetDefaultTolerance().RelativeEpsilon(), 1, 1),
        marcher(estimator, stepper, VekGetDefaultTolerance(), kTarget) {
    marcher.SetTimeInterval({0, 3}, {0, 1, 2.2, 3});
  }

  static const VekBodyMotionImpl& Motion() {
    static VekBodyMotionImpl motion = [] {
      VekBodyMotionImpl m;
      m.AddTranslation({1, 0, 0}, 100);
      return m;
    }();
    return motion;
  }

  static VekMathVector Start(int i) { return {1.0 + i, 0.5 * i, double(i)}; }

  // A front of isolated points at t, on the closed-form paths, marked as at the end time when asked.
  std::unique_ptr<NoxVswpSolutionFront> Front(double t, bool end_time) const {
    auto front = std::make_unique<NoxVswpSolutionFront>(t);
    for (int i = 0; i < 3; ++i) {
      NoxVswpSolutionPtData data(i, t, end_time);
      data.isolated = true;
      data.orders[0].value = Turned(Start(i), kOmega * t);
      data.orders[0].rate = system.Rate(data.orders[0].value);
      data.has_surface_params = true;
      front->InsertPoint(data, 1e-9);
    }
    return front;
  }

  // The quintic Hermite in time between two samples of a point, at the fraction u of the span.
  static VekMathVector Hermite(const NoxVswpSolutionPtData& a, const NoxVswpSolutionPtData& b, double u) {
    const double h = b.time - a.time;
    const double u2 = u * u, u3 = u2 * u, u4 = u3 * u, u5 = u4 * u;
    const double h0 = 1 - 10 * u3 + 15 * u4 - 6 * u5, h1 = u - 6 * u3 + 8 * u4 - 3 * u5;
    const double h2 = 0.5 * (u2 - 3 * u3 + 3 * u4 - u5), h3 = 10 * u3 - 15 * u4 + 6 * u5;
    const double h4 = -4 * u3 + 7 * u4 - 3 * u5, h5 = 0.5 * (u3 - 2 * u4 + u5);
    const auto& p = a.orders[0];
    const auto& q = b.orders[0];
    return h0 * p.value + h * h1 * p.rate + h * h * h2 * p.second_rate + h3 * q.value + h * h4 * q.rate +
           h * h * h5 * q.second_rate;
  }

  // The distance from a point to the Hermite curve, by dense sampling.
  static double DistanceToHermite(const VekMathVector& x, const NoxVswpSolutionPtData& a,
                                  const NoxVswpSolutionPtData& b) {
    const auto distance = [&](double u) { return (Hermite(a, b, u) - x).Norm(); };
    int nearest = 0;
    for (int k = 1; k <= 400; ++k) nearest = distance(k / 400.0) < distance(nearest / 400.0) ? k : nearest;
    double best = std::numeric_limits<double>::infinity();
    for (int k = -4000; k <= 4000; ++k) best = std::min(best, distance((nearest + k / 4000.0) / 400.0));
    return best;
  }

  TurningSystem system;
  NoxVswpRkStepper stepper;
  NoxVswpErrorEstimator estimator;
  NoxVswpOdeMarcher marcher;
};

TEST_F(MarcherTest, ForwardMarchFollowsTheClosedFormAndStopsAtEveryBreak) {
  auto first = Front(0, false);
  ASSERT_TRUE(marcher.MarchFronts(first.get(), true));

  std::vector<double> breaks;
  int fronts = 0;
  const NoxVswpSolutionFront* last = nullptr;
  for (const NoxVswpSolutionFront* f = first.get(); f; last = f, f = f->Next(), ++fronts) {
    if (!f->intermediate) breaks.push_back(f->time);
    EXPECT_EQ(f->First()->data.end_time, f->time == 3) << f->time;
    int i = 0;
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next(), ++i) {
      const VekMathVector truth = Turned(Start(i), kOmega * f->time);
      EXPECT_LT((p->data.X() - truth).Norm(), kTarget) << "t " << f->time << " point " << i;
      EXPECT_LT((p->data.X_t() - system.Rate(truth)).Norm(), kTarget * kOmega) << "t " << f->time;
    }
  }
  EXPECT_EQ(marcher.GetLastReachedFront(), last);
  EXPECT_DOUBLE_EQ(last->time, 3);
  // The breaks inside the interval are fronts of their own.
  EXPECT_NE(std::find(breaks.begin(), breaks.end(), 1.0), breaks.end());
  EXPECT_NE(std::find(breaks.begin(), breaks.end(), 2.2), breaks.end());

  // Between consecutive fronts the quintic in time through each point stays within the target of the true path: at
  // this rate that needs intermediate fronts.
  bool intermediate = false;
  for (const NoxVswpSolutionFront* f = first.get(); f->Next(); f = f->Next()) {
    intermediate = intermediate || f->Next()->intermediate;
    const NoxVswpSolutionPt* q = f->Next()->First();
    int i = 0;
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next(), q = q->Next(), ++i) {
      const VekMathVector truth = Turned(Start(i), kOmega * (f->time + f->Next()->time) / 2);
      EXPECT_LT(DistanceToHermite(truth, p->data, q->data), kTarget)
          << "[" << f->time << ", " << f->Next()->time << "]";
    }
  }
  EXPECT_TRUE(intermediate);
}

TEST_F(MarcherTest, BackwardMarchTakesTheBreaksInDecreasingOrder) {
  auto first = Front(3, true);
  ASSERT_TRUE(marcher.MarchFronts(first.get(), false));
  std::vector<double> times;
  for (const NoxVswpSolutionFront* f = first.get(); f; f = f->Next()) {
    if (!f->intermediate) times.push_back(f->time);
    if (f != first.get()) {
      EXPECT_FALSE(f->First()->data.end_time) << f->time;
    }
  }
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
  for (const double t : {2.2, 1.0, 0.0}) EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << t;
  EXPECT_DOUBLE_EQ(marcher.GetLastReachedFront()->time, 0);
  int i = 0;
  for (const NoxVswpSolutionPt* p = marcher.GetLastReachedFront()->First(); p; p = p->Next(), ++i) {
    EXPECT_LT((p->data.X() - Start(i)).Norm(), kTarget) << i;
  }
}

TEST_F(MarcherTest, FailedRelaxationStopsTheMarchAndIsNeverCopied) {
  system.fail_after = 1.5;
  auto first = Front(0, false);
  EXPECT_FALSE(marcher.MarchFronts(first.get(), true));
  const NoxVswpSolutionFront* reached = marcher.GetLastReachedFront();
  ASSERT_NE(reached, nullptr);
  EXPECT_LE(reached->time, 1.5);
  EXPECT_NE(reached->Next(), nullptr);  // the destination front was made before the march
  // No front holds what the failed relaxation wrote.
  for (const NoxVswpSolutionFront* f = first.get(); f; f = f->Next()) {
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) EXPECT_FALSE(std::isnan(p->data.X().x)) << f->time;
  }
  // What was reached is right, and the rest can be dropped.
  int i = 0;
  for (const NoxVswpSolutionPt* p = reached->First(); p; p = p->Next(), ++i) {
    EXPECT_LT((p->data.X() - Turned(Start(i), kOmega * reached->time)).Norm(), kTarget);
  }
  NoxVswpDropFrontsAfter(*marcher.GetLastReachedFront());
  EXPECT_EQ(reached->Next(), nullptr);
}

TEST_F(MarcherTest, KernelErrorsEndTheMarchAndOthersPassThrough) {
  system.throw_after = 2;
  auto first = Front(0, false);
  EXPECT_FALSE(marcher.MarchFronts(first.get(), true));
  // The steps that ended before the failing one stand; none of them lies beyond the failure.
  EXPECT_GE(marcher.GetLastReachedFront()->time, 1);
  EXPECT_LE(marcher.GetLastReachedFront()->time, 2);

  system.throw_kernel_error = false;
  auto again = Front(0, false);
  EXPECT_THROW(marcher.MarchFronts(again.get(), true), std::logic_error);
}

TEST_F(MarcherTest, ReMarchOfAnExistingChainKeepsItsFronts) {
  auto first = Front(0, false);
  ASSERT_TRUE(marcher.MarchFronts(first.get(), true));
  int fronts = 0;
  for (const NoxVswpSolutionFront* f = first.get(); f; f = f->Next()) ++fronts;
  // Only the active points are integrated again; the fronts are marched to as they stand.
  for (NoxVswpSolutionFront* f = first.get(); f; f = f->Next()) f->First()->data.inactive = true;
  ASSERT_TRUE(marcher.MarchFronts(first.get(), true));
  int again = 0;
  for (const NoxVswpSolutionFront* f = first.get(); f; f = f->Next(), ++again) {
    int i = 0;
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next(), ++i) {
      EXPECT_LT((p->data.X() - Turned(Start(i), kOmega * f->time)).Norm(), kTarget) << f->time << " " << i;
    }
  }
  EXPECT_EQ(again, fronts);
}

TEST_F(MarcherTest, ChainsOfCopiesThatDoNotSpanTheFrontsFailTheMarch) {
  const auto chain_with = [&](const auto& spoil) {
    auto first = Front(0, false);
    EXPECT_TRUE(marcher.MarchFronts(first.get(), true));
    NoxVswpSolutionFront* last = first.get();
    while (last->Next()) last = last->Next();
    spoil(*first, *last);
    return first;
  };
  // A leaf whose copies run on past the last front.
  auto stray = Front(3, true);
  auto longer =
      chain_with([&](NoxVswpSolutionFront&, NoxVswpSolutionFront& last) { last.First()->next_copy = stray->First(); });
  EXPECT_FALSE(marcher.MarchFronts(longer.get(), true));
  // An inactive leaf, which a re-march passes over, whose copies stop before the last front.
  auto shorter = chain_with([](NoxVswpSolutionFront& first, NoxVswpSolutionFront&) {
    NoxVswpSolutionPt* leaf = first.First()->Next();
    for (NoxVswpSolutionPt* copy = leaf; copy; copy = copy->next_copy) copy->data.inactive = true;
    leaf->next_copy->next_copy = nullptr;
  });
  EXPECT_FALSE(marcher.MarchFronts(shorter.get(), true));
}

TEST(MarcherConvergenceTest, StepThatNoUnitBringsBelowTheThresholdFailsTheMarch) {
  VekBodyMotionImpl motion;
  motion.AddTranslation({1, 0, 0}, 100);
  TurningSystem system(motion, 1e4);  // a turn of some 470 radians in one unit of the grid
  NoxVswpRkStepper stepper(VekGetDefaultTolerance(), &system, nullptr, nullptr);
  const VekTolerance& tolerance = VekGetDefaultTolerance();
  NoxVswpErrorEstimator estimator(tolerance, tolerance.SmallLength(), tolerance.RelativeEpsilon(), 1, 1);
  NoxVswpOdeMarcher marcher(estimator, stepper, tolerance, kTarget);
  marcher.SetTimeInterval({0, 3}, {});
  auto front = std::make_unique<NoxVswpSolutionFront>(0);
  NoxVswpSolutionPtData data(0, 0, false);
  data.isolated = true;
  data.orders[0].value = {1, 0, 0};
  data.has_surface_params = true;
  front->InsertPoint(data, 1e-9);
  EXPECT_FALSE(marcher.MarchFronts(front.get(), true));
  EXPECT_EQ(marcher.GetLastReachedFront(), front.get());
  // The failed step is kept with its errors: it is the one that leaves the start front.
  EXPECT_GT(front->relative_errors[0], estimator.GetErrorScale() * kTarget / tolerance.SmallLength());
}

}  // namespace
