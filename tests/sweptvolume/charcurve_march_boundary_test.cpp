/*
 * Checks the boundary system against motions whose answer is known in closed form. One test
 * relaxes a displaced start point, places it on a front, marches that front through the stepper
 * and estimator over the whole motion, and then walks the resulting chain comparing position,
 * derivatives and curve parameter with the exact circle. The other skips the march and evaluates
 * the right-hand side directly at one point of a degenerate motion. Both use the cylinder,
 * implicit surface and top curve set up by the fixture.
 */
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>

#include <cmath>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/boundary_system.h"
#include "sweptvolume/charcurve/march/ode_marcher.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"

namespace {

using korvex::sweptvolume::NoxVswpEnvelopeBndrySystem;
using korvex::sweptvolume::NoxVswpErrorEstimator;
using korvex::sweptvolume::NoxVswpImplicitSurface;
using korvex::sweptvolume::NoxVswpMotionCvec;
using korvex::sweptvolume::NoxVswpOdeMarcher;
using korvex::sweptvolume::NoxVswpOrder;
using korvex::sweptvolume::NoxVswpRkStepper;
using korvex::sweptvolume::NoxVswpSolutionFront;
using korvex::sweptvolume::NoxVswpSolutionPtData;

constexpr double kRadius = 5;
constexpr double kTop = 10;

// The top circle of a cylinder of radius 5 about Z. While the axis follows a circle of radius 20 about (-20, 0, 0)
// in the XY plane, starting along Y, the grazing ruling is the one facing away from that centre, so the boundary point
// runs on the circle of radius 25 about (-20, 0, 10), at the angle theta = t pi / 2 of the motion.
class BoundarySystemTest : public KernelTest {
 protected:
  BoundarySystemTest()
      : axis(1e-3, {0, 0, 0}, VekMathK, VekMathI),
        cylinder(*factory.CreateCylinder(VekMathAxis(), kRadius, {0, kTop})),
        top(*factory.CreateIsoPLine(cylinder, VekSurDirection::kV, kTop)),
        implicit(axis, cylinder, {}, 1e-6),
        system(motion, factory.GetTolerance()) {
    VekCircle& path = *factory.CreateCircle(VekMathPlane({-20, 0, 0}, {1, 0, 0}, {0, 1, 0}), 20);
    // The range is the length of a quarter turn, 20 * pi / 2 or about 31.4, so the motion turns by
    // pi / 2 as t goes from 0 to 1.
    motion.AddCurveTranslation(path, {0, 20 * VekPIBY2});
    system.SetSurfaces(&cylinder, &implicit, {});
    // The curve's range is its circumference, which makes w an arc length: a turn by theta moves w
    // by 5 * theta.
    system.SetBoundingCurve(&top, {0, 2 * VekPI * kRadius});
  }

  // At t = 0 this is (5, 0, 10), the point of the top circle on the X axis; at t = 1 it is (-20,
  // 25, 10).
  static VekMathVector Expected(double t) {
    const double theta = t * VekPIBY2;
    return {-20 + 25 * std::cos(theta), 25 * std::sin(theta), kTop};
  }

  // Members are initialized in this order: top is built from cylinder, implicit from axis and
  // cylinder, and system from motion, so each of those must stay declared ahead of its user.
  VekBodyMotionImpl motion;
  VswpAxisOfRotation axis;
  VekCylinder& cylinder;
  VekPCurve& top;
  NoxVswpImplicitSurface implicit;
  NoxVswpEnvelopeBndrySystem system;
};

TEST_F(BoundarySystemTest, BoundaryPointRunsOnTheCircleItTracesInClosedForm) {
  NoxVswpSolutionPtData start(0, 0, false);
  start.isolated = true;
  start.Order(NoxVswpOrder::kBase).value = {kRadius + 0.01, 0.02, kTop};  // a little off: relaxed first
  // This disagrees with the value above, whose offset along the circle is only about 0.02, so
  // relaxation has to correct w as well as the position.
  start.w = 0.3;
  start.has_curve_param = true;
  ASSERT_TRUE(system.RelaxInitialPoint(start));
  EXPECT_NEAR(start.w, 0, 1e-9);
  EXPECT_LT((start.X() - Expected(0)).Norm(), 1e-9);

  const VekTolerance& tolerance = factory.GetTolerance();
  auto front = std::make_unique<NoxVswpSolutionFront>(0);
  front->InsertPoint(start, tolerance.RelativeEpsilon());
  NoxVswpRkStepper stepper(tolerance, &system, nullptr, nullptr);
  NoxVswpErrorEstimator estimator(tolerance, tolerance.SmallLength(), tolerance.RelativeEpsilon(), 1, 1);
  NoxVswpOdeMarcher marcher(estimator, stepper, tolerance, tolerance.SmallLength());
  marcher.SetTimeInterval({0, 1}, motion.CreateKnotVector());
  ASSERT_TRUE(marcher.MarchFronts(front.get(), true));

  int fronts = 0;
  for (const NoxVswpSolutionFront* f = front.get(); f; f = f->Next(), ++fronts) {
    const NoxVswpSolutionPtData& p = f->First()->data;
    const double theta = f->time * VekPIBY2;
    EXPECT_LT((p.X() - Expected(f->time)).Norm(), tolerance.SmallLength()) << f->time;
    // The derivatives are with respect to t, not theta, so each order brings a factor pi / 2: the
    // speed is about 39.3 and the acceleration about 61.7.
    const VekMathVector rate = 25 * VekPIBY2 * VekMathVector(-std::sin(theta), std::cos(theta), 0);
    EXPECT_LT((p.X_t() - rate).Norm(), 1e-6 * rate.Norm()) << f->time;
    const VekMathVector acceleration = -25 * VekPIBY2 * VekPIBY2 * VekMathVector(std::cos(theta), std::sin(theta), 0);
    EXPECT_LT((p.X_tt() - acceleration).Norm(), 1e-6 * acceleration.Norm()) << f->time;
    // The point keeps its place on the tool's circle at the motion's angle.
    EXPECT_NEAR(p.w, kRadius * theta, 1e-6) << f->time;
    EXPECT_NEAR(p.uv.y, kTop, 1e-9);
  }
  // The start front alone would satisfy the loop, so this makes sure the march added others.
  EXPECT_GT(fronts, 1);
}

// The velocity is parallel to the rulings, hence perpendicular to the side's normal all around,
// and the grazing condition singles out no ruling. The point is then expected to move rigidly with
// the tool.
TEST_F(BoundarySystemTest, TranslationAlongTheToolAxisLeavesTheEquationUndefined) {
  VekBodyMotionImpl along_axis;
  along_axis.AddTranslation({0, 0, 7}, 1);
  NoxVswpEnvelopeBndrySystem undefined(along_axis, factory.GetTolerance());
  undefined.SetSurfaces(&cylinder, &implicit, {});
  undefined.SetBoundingCurve(&top, {0, 2 * VekPI * kRadius});
  NoxVswpMotionCvec state(&along_axis);
  state.SetTime(0.5, VekMotionSide::kRight);
  state.Compute(3, 1);
  VekMathVector rate;
  VekMathVector second;
  // At t = 0.5 the tool has risen by 7 * 0.5 = 3.5, so the point given lies on the moved top
  // circle.
  undefined.EvalBoundaryRhs({kRadius, 0, 3.5 + kTop}, state, rate, &second);
  EXPECT_LT((rate - VekMathVector(0, 0, 7)).Norm(), 1e-12);
  EXPECT_LT(second.Norm(), 1e-12);
}

}  // namespace
