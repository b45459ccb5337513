#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/parameterizer.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"

namespace {

using korvex::sweptvolume::NoxVswpCharEdgeRange;
using korvex::sweptvolume::NoxVswpCharSegmentChain;
using korvex::sweptvolume::NoxVswpErrorEstimator;
using korvex::sweptvolume::NoxVswpImplicitSurface;
using korvex::sweptvolume::NoxVswpParameterizer;
using korvex::sweptvolume::NoxVswpPropagation;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSecondVariationSedeSystem;
using korvex::sweptvolume::NoxVswpSedeSystem;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPt;
using korvex::sweptvolume::NoxVswpVariationSedeSystem;

constexpr double kRadius = 5;
constexpr double kHeight = 10;
constexpr double kTarget = 1e-4;

// A cylinder of radius 5 about Z whose axis follows a quarter circle of radius 20 in the XY plane, starting along Y:
// the velocity turns in the XY plane, and at every time the characteristic curve is the ruling whose normal is
// perpendicular to the velocity.
class ParameterizerTest : public KernelTest {
 protected:
  ParameterizerTest()
      : axis(1e-3, {0, 0, 0}, VekMathK, VekMathI),
        cylinder(*factory.CreateCylinder(VekMathAxis(), kRadius, {0, kHeight})),
        implicit(axis, cylinder, {}, 1e-6),
        base(motion, &factory, nullptr, false),
        variation(motion, &factory, nullptr, false),
        second_variation(motion, &factory, nullptr, false),
        stepper(factory.GetTolerance(), &base, &variation, &second_variation),
        estimator(factory.GetTolerance(), factory.GetTolerance().SmallLength(),
                  factory.GetTolerance().RelativeEpsilon(), 1, 1),
        parameterizer(estimator, stepper, factory.GetTolerance(), kTarget) {
    VekCircle& path = *factory.CreateCircle(VekMathPlane({-20, 0, 0}, {1, 0, 0}, {0, 1, 0}), 20);
    motion.AddCurveTranslation(path, {0, 20 * VekPI / 2});
    base.SetSurfaces(&cylinder, &implicit, {});
    variation.SetSurfaces(&cylinder, &implicit, {});
    second_variation.SetSurfaces(&cylinder, &implicit, {});
    parameterizer.SetTimeInterval({0, 1}, motion.CreateKnotVector());
  }

  // The characteristic curve at time 0: the ruling at angle 0, whose normal is X, as one record on its p-line.
  NoxVswpCharSegmentChain Ruling(double from, double to) {
    NoxVswpCharSegmentChain chain(factory.GetTolerance().RelativeEpsilon());
    auto record = std::make_unique<NoxVswpCharEdgeRange>();
    record->curve = factory.CreateIsoPLine(cylinder, VekSurDirection::kU, 0);
    record->a = record->c = from;
    record->b = record->d = to;
    chain.Append(std::move(record));
    return chain;
  }

  VekBodyMotionImpl motion;
  VswpAxisOfRotation axis;
  VekCylinder& cylinder;
  NoxVswpImplicitSurface implicit;
  NoxVswpSedeSystem base;
  NoxVswpVariationSedeSystem variation;
  NoxVswpSecondVariationSedeSystem second_variation;
  NoxVswpRkStepper stepper;
  NoxVswpErrorEstimator estimator;
  NoxVswpParameterizer parameterizer;
};

TEST_F(ParameterizerTest, EveryFrontLiesOnTheRulingNormalToTheVelocity) {
  const NoxVswpCharSegmentChain chain = Ruling(0, kHeight);
  NoxVswpPropagation result = parameterizer.Propagate(chain, true);
  ASSERT_NE(result.first, nullptr);
  EXPECT_TRUE(result.reached_end);
  EXPECT_FALSE(result.remarch_failed);

  int fronts = 0;
  const NoxVswpSolutionFront* last = nullptr;
  for (const NoxVswpSolutionFront* f = result.first.get(); f; last = f, f = f->Next(), ++fronts) {
    const VekMathPoint centre = motion.EvaluatePosition(f->time);
    const VekMathVector velocity = motion.EvaluateLinearVelocity(f->time);
    const VekMathVector along = velocity / velocity.Norm();
    double previous_s = -1;
    int leaves = 0;
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) {
      const VekMathVector r = VekMathPoint(p->data.X().x, p->data.X().y, p->data.X().z) - centre;
      EXPECT_NEAR(std::hypot(r.x, r.y), kRadius, kTarget) << "t " << f->time << " s " << p->data.s;
      EXPECT_NEAR(r.Dot(along), 0, kTarget) << "t " << f->time << " s " << p->data.s;
      EXPECT_NEAR(r.z, p->data.s, kTarget) << "t " << f->time;
      // X_s runs along the ruling.
      const VekMathVector x_s = p->data.X_s();
      EXPECT_NEAR(std::hypot(x_s.x, x_s.y) / x_s.Norm(), 0, kTarget) << f->time;
      EXPECT_GT(p->data.s, previous_s);
      previous_s = p->data.s;
      leaves += p->midpoint ? 0 : 1;
    }
    EXPECT_EQ(leaves, 7);  // a straight seed without knots needs no refinement
  }
  EXPECT_DOUBLE_EQ(last->time, 1);
  EXPECT_GT(fronts, 2);
}

}  // namespace
