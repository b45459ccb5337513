#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include <cmath>
#include <optional>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/parameterizer.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"

namespace {

using korvex::sweptvolume::NoxVswpCharEdgeRange;
using korvex::sweptvolume::NoxVswpCharSegmentChain;
using korvex::sweptvolume::NoxVswpErrorEstimator;
using korvex::sweptvolume::NoxVswpOdeSystem;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpParameterizer;
using korvex::sweptvolume::NoxVswpPropagation;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSlotCursor;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPt;
using korvex::sweptvolume::NoxVswpSolutionPtData;
using korvex::sweptvolume::NoxVswpValueCursor;

constexpr double kRho = 0.5;
constexpr double kOmega = 1;
constexpr double kTarget = 1e-4;

VekMathVector Turn(const VekMathVector& v, double angle) {
  return {v.x * std::cos(angle) - v.y * std::sin(angle), v.x * std::sin(angle) + v.y * std::cos(angle), v.z};
}

// The toy family: the characteristic curve at time t is the circle of radius rho about Z, turned by omega t, with s
// its arc length. Each order of the state turns with the tool: (d/dt) Y = omega Z x Y.
class CircleSystem final : public NoxVswpOdeSystem {
 public:
  CircleSystem(const VekBodyMotionImpl& motion, NoxVswpOrder order) : NoxVswpOdeSystem(motion), order_(order) {}

  static VekMathVector Rate(const VekMathVector& y) { return {-kOmega * y.y, kOmega * y.x, 0}; }
  static VekMathVector Point(double s, double t) {
    return Turn({kRho * std::cos(s / kRho), kRho * std::sin(s / kRho), 0}, kOmega * t);
  }

  bool Evaluate(int, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                const NoxVswpSlotCursor&) override {
    for (; !(in == in_end); ++in, ++out) out.SetDerivative(Rate(in.Value(order_)));
    return true;
  }
  bool RemoveGeometricError(int stage, NoxVswpValueCursor in, const NoxVswpValueCursor& in_end, NoxVswpSlotCursor out,
                            const NoxVswpSlotCursor&) override {
    if (fail_after && GetQuadraturePoints()->StagePar(stage) > *fail_after) return false;
    for (; !(in == in_end); ++in, ++out) {
      const VekMathVector y = in.Value(order_);
      out.SetValue(y);
      out.SetDerivative(Rate(y));
      out.SetSecondDerivative(Rate(Rate(y)));
      if (order_ == NoxVswpOrder::kBase) out.SetSurfaceParams(in.SurfaceParams(order_));
    }
    return true;
  }
  // The point of the true curve at the record's s and time; the seed curve only gave its parameters.
  bool RelaxToTrueCharCurve(double s, const VekMathPoint&, const VekMathVector&, const VekMathVector&,
                            const VekMathVector&, NoxVswpSolutionPtData& point, bool) override {
    if (unreachable_from && s > *unreachable_from) return false;
    const double t = point.time;
    const double a = s / kRho;
    if (order_ == NoxVswpOrder::kBase) {
      Fill(point.Order(NoxVswpOrder::kBase), Point(s, t));
    } else {
      Fill(point.Order(NoxVswpOrder::kFirstVariation), Turn({-std::sin(a), std::cos(a), 0}, kOmega * t));
      Fill(point.Order(NoxVswpOrder::kSecondVariation),
           Turn({-std::cos(a) / kRho, -std::sin(a) / kRho, 0}, kOmega * t));
    }
    return true;
  }

  std::optional<double> fail_after;        ///< relaxation fails past this time
  std::optional<double> unreachable_from;  ///< no true curve past this s

 private:
  static void Fill(korvex::sweptvolume::NoxVswpStateVectors& state, const VekMathVector& y) {
    state.value = y;
    state.rate = Rate(y);
    state.second_rate = Rate(Rate(y));
  }

  NoxVswpOrder order_;
};

class SeedChainTest : public KernelTest {
 protected:
  SeedChainTest() : plane(*factory.CreatePlane(VekMathPlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))) {
    motion.AddTranslation({0, 0, 1}, 2);
  }

  // A forward record on [0, 3] of one line, then a reversed record on [10, 14] of another: s runs over [0, 7].
  NoxVswpCharSegmentChain Chain() {
    NoxVswpCharSegmentChain chain(1e-12);
    auto first = std::make_unique<NoxVswpCharEdgeRange>();
    first->curve = factory.CreatePLine(plane, {0, 0}, {1, 0}, {0, 3});
    first->b = first->d = 3;
    chain.Append(std::move(first));
    auto second = std::make_unique<NoxVswpCharEdgeRange>();
    second->curve = factory.CreatePLine(plane, {17, 1}, {-1, 0}, {10, 14});
    second->sense = -1;
    second->a = second->c = 10;
    second->b = second->d = 14;
    chain.Append(std::move(second));
    return chain;
  }

  VekPlane& plane;
  VekBodyMotionImpl motion;
};

TEST_F(SeedChainTest, ChainedParameterRunsOverTheCurveRanges) {
  const NoxVswpCharSegmentChain chain = Chain();
  EXPECT_TRUE(chain.IsForward());
  EXPECT_EQ(chain.GetSegmentCount(), 2);
  EXPECT_EQ(chain.GetDomain(), (VekMathInterval{0, 7}));
  EXPECT_EQ(chain.GetSegmentDomain(1), (VekMathInterval{3, 7}));
  double local = 0;
  EXPECT_EQ(chain.Locate(1.5, local), chain.First());
  EXPECT_DOUBLE_EQ(local, 1.5);
  // On the reversed record s = 3 is its curve-range end, and s grows as its curve parameter falls.
  EXPECT_EQ(chain.Locate(5, local), chain.First()->next.get());
  EXPECT_DOUBLE_EQ(local, 12);
  EXPECT_EQ(chain.Locate(7.5, local), chain.First()->next.get());  // past the end stays on the last record
  VekSurParam uv;
  ASSERT_TRUE(chain.EvalSurfaceParams(5, uv));
  EXPECT_NEAR(uv.u, 17 - 12, 1e-12);
  EXPECT_TRUE(chain.GetSegmentSamples(0).empty());  // a line has no knots
}

// Propagations of the toy family over [0, 2]. No second variation: the curve along a front is the cubic through the
// leaves and their tangents.
class PropagationTest : public SeedChainTest {
 protected:
  PropagationTest()
      : base(motion, NoxVswpOrder::kBase),
        variation(motion, NoxVswpOrder::kFirstVariation),
        stepper(factory.GetTolerance(), &base, &variation, nullptr),
        estimator(factory.GetTolerance(), factory.GetTolerance().SmallLength(),
                  factory.GetTolerance().RelativeEpsilon(), 1, 1),
        parameterizer(estimator, stepper, factory.GetTolerance(), kTarget) {
    base.SetSurfaces(&plane, nullptr, {});
    parameterizer.SetTimeInterval({0, 2}, motion.CreateKnotVector());
  }

  CircleSystem base;
  CircleSystem variation;
  NoxVswpRkStepper stepper;
  NoxVswpErrorEstimator estimator;
  NoxVswpParameterizer parameterizer;
};

TEST_F(PropagationTest, InitialFrontIsRefinedUntilTheCurveAlongItIsWithinTheTarget) {
  const NoxVswpCharSegmentChain chain = Chain();
  const NoxVswpPropagation result = parameterizer.Propagate(chain, true);
  ASSERT_NE(result.first, nullptr);
  EXPECT_TRUE(result.reached_end);

  for (const NoxVswpSolutionFront* f = result.first.get(); f; f = f->Next()) {
    std::vector<const NoxVswpSolutionPtData*> leaves;
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) {
      EXPECT_LT((p->data.X() - CircleSystem::Point(p->data.s, f->time)).Norm(), kTarget) << f->time << " " << p->data.s;
      if (!p->midpoint) leaves.push_back(&p->data);
    }
    // Seven samples a record would leave the cubic 4e-3 off the circle: leaves were added, ends and corner kept.
    EXPECT_GT(leaves.size(), 13u);
    EXPECT_DOUBLE_EQ(leaves.front()->s, 0);
    EXPECT_DOUBLE_EQ(leaves.back()->s, 7);
    for (size_t i = 1; i < leaves.size(); ++i) {
      const NoxVswpSolutionPtData& a = *leaves[i - 1];
      const NoxVswpSolutionPtData& b = *leaves[i];
      const double h = b.s - a.s;
      // The cubic Hermite in s at the middle of the gap.
      const VekMathVector middle = 0.5 * (a.X() + b.X()) + (h / 8) * (a.X_s() - b.X_s());
      const double off = std::abs(std::hypot(middle.x, middle.y) - kRho);
      EXPECT_LT(off, kTarget) << "t " << f->time << " [" << a.s << ", " << b.s << "]";
    }
  }
}

TEST_F(PropagationTest, MarchThatStopsEarlySaysHowFarItGot) {
  base.fail_after = 1.2;
  const NoxVswpCharSegmentChain chain = Chain();
  NoxVswpPropagation result = parameterizer.Propagate(chain, true);
  ASSERT_NE(result.first, nullptr);
  EXPECT_FALSE(result.reached_end);
  ASSERT_NE(result.last_reached, nullptr);
  EXPECT_LE(result.last_reached->time, 1.2);
  EXPECT_NE(result.last_reached->Next(), nullptr);  // the end front, made before the march, holds no solution
  for (const NoxVswpSolutionPt* p = result.last_reached->First(); p; p = p->Next()) {
    EXPECT_LT((p->data.X() - CircleSystem::Point(p->data.s, result.last_reached->time)).Norm(), kTarget);
  }
  korvex::sweptvolume::NoxVswpDropFrontsAfter(*result.last_reached);
  EXPECT_EQ(result.last_reached->Next(), nullptr);
}

TEST_F(PropagationTest, SeedLeafWithoutATrueCurvePointFailsTheFront) {
  base.unreachable_from = 5;
  const NoxVswpCharSegmentChain chain = Chain();
  EXPECT_EQ(parameterizer.Propagate(chain, true).first, nullptr);
}

}  // namespace
