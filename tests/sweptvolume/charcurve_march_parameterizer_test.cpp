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

// A face of revolution about Z whose centre follows a quarter circle of radius 20 about (-20, 0, 0), starting along
// the second direction of the path's plane: a free-form translation, along which the characteristic curve of the face
// is at every time where its normal is perpendicular to the velocity.
class ParameterizerTest : public KernelTest {
 protected:
  /// A ball turning in the XZ plane, or a cylinder turning in the XY plane.
  explicit ParameterizerTest(bool ball)
      : axis(1e-3, {0, 0, 0}, VekMathK, VekMathI),
        face(ball ? static_cast<VekSurface&>(*factory.CreateSphere(VekMathAxis(), kRadius))
                  : *factory.CreateCylinder(VekMathAxis(), kRadius, {0, kHeight})),
        implicit(axis, face, {}, 1e-6),
        base(motion, &factory, nullptr, false),
        variation(motion, &factory, nullptr, false),
        second_variation(motion, &factory, nullptr, false),
        stepper(factory.GetTolerance(), &base, &variation, &second_variation),
        estimator(factory.GetTolerance(), factory.GetTolerance().SmallLength(),
                  factory.GetTolerance().RelativeEpsilon(), 1, 1),
        parameterizer(estimator, stepper, factory.GetTolerance(), kTarget) {
    VekCircle& path = *factory.CreateCircle(
        VekMathPlane({-20, 0, 0}, {1, 0, 0}, ball ? VekMathVector(0, 0, 1) : VekMathVector(0, 1, 0)), 20);
    motion.AddCurveTranslation(path, {0, 20 * VekPI / 2});
    base.SetSurfaces(&face, &implicit, {});
    variation.SetSurfaces(&face, &implicit, {});
    second_variation.SetSurfaces(&face, &implicit, {});
    parameterizer.SetTimeInterval({0, 1}, motion.CreateKnotVector());
  }

  // The iso-line of the face at `value` between two parameters, as one forward record.
  NoxVswpCharSegmentChain IsoLine(VekSurDirection constant, double value, double from, double to) {
    NoxVswpCharSegmentChain chain(factory.GetTolerance().RelativeEpsilon());
    auto record = std::make_unique<NoxVswpCharEdgeRange>();
    record->curve = factory.CreateIsoPLine(face, constant, value);
    record->a = record->c = from;
    record->b = record->d = to;
    chain.Append(std::move(record));
    return chain;
  }

  VekBodyMotionImpl motion;
  VswpAxisOfRotation axis;
  VekSurface& face;
  NoxVswpImplicitSurface implicit;
  NoxVswpSedeSystem base;
  NoxVswpVariationSedeSystem variation;
  NoxVswpSecondVariationSedeSystem second_variation;
  NoxVswpRkStepper stepper;
  NoxVswpErrorEstimator estimator;
  NoxVswpParameterizer parameterizer;
};

// The cylinder's path turns in the XY plane: the characteristic curve is the ruling whose normal is perpendicular to
// the velocity, at angle 0 at the start.
class CylinderFrontsTest : public ParameterizerTest {
 protected:
  CylinderFrontsTest() : ParameterizerTest(false) {}
};

// The ball's path turns in the XZ plane from Z: the characteristic curve is the great circle normal to the velocity,
// the equator at the start.
class BallFrontsTest : public ParameterizerTest {
 protected:
  BallFrontsTest() : ParameterizerTest(true) {}
};

TEST_F(CylinderFrontsTest, EveryFrontLiesOnTheRulingNormalToTheVelocity) {
  const NoxVswpCharSegmentChain chain = IsoLine(VekSurDirection::kU, 0, 0, kHeight);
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

TEST_F(BallFrontsTest, EveryFrontLiesOnTheGreatCircleNormalToTheVelocity) {
  const NoxVswpCharSegmentChain chain = IsoLine(VekSurDirection::kV, 0, 0, kRadius * VekPI);
  NoxVswpPropagation result = parameterizer.Propagate(chain, true);
  ASSERT_NE(result.first, nullptr);
  EXPECT_TRUE(result.reached_end);
  EXPECT_FALSE(result.remarch_failed);
  const NoxVswpSolutionFront* last = nullptr;
  for (const NoxVswpSolutionFront* f = result.first.get(); f; last = f, f = f->Next()) {
    const VekMathPoint centre = motion.EvaluatePosition(f->time);
    const VekMathVector velocity = motion.EvaluateLinearVelocity(f->time);
    const VekMathVector along = velocity / velocity.Norm();
    for (const NoxVswpSolutionPt* p = f->First(); p; p = p->Next()) {
      const VekMathVector r = VekMathPoint(p->data.X().x, p->data.X().y, p->data.X().z) - centre;
      EXPECT_NEAR(r.Norm(), kRadius, kTarget) << "t " << f->time << " s " << p->data.s;
      EXPECT_NEAR(r.Dot(along), 0, kTarget) << "t " << f->time << " s " << p->data.s;
      // X_s runs along the great circle: tangent to the ball and normal to the velocity.
      const VekMathVector x_s = p->data.X_s();
      EXPECT_NEAR(x_s.Dot(r) / x_s.Norm(), 0, kTarget) << f->time;
      EXPECT_NEAR(x_s.Dot(along) / x_s.Norm(), 0, kTarget) << f->time;
    }
  }
  EXPECT_DOUBLE_EQ(last->time, 1);
}

}  // namespace
