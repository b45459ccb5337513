#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/parallel/parallel_curve.h>

#include <cmath>

#include "kit/fixtures.h"

namespace {

class ParallelCurveTest : public KernelTest {
 protected:
  VekPCurve& Offset(const VekPCurve& curve, VekOrientation curve_sign, VekOrientation normal_sign, double distance) {
    VekParallelCurve parallel(factory, curve, curve_sign, plane, normal_sign, distance);
    parallel.Run();
    return *parallel.GetResult();
  }

  /// The largest error, at samples, of the distance from the parallel to the curve: the parallel's points have their
  /// foot at a right angle on the curve, so sampling the curve densely bounds it.
  static double DistanceError(const VekPCurve& parallel, const VekPCurve& curve, double distance) {
    constexpr int kSamples = 2000;
    double worst = 0;
    const VekCrvLimits limits = curve.GetLimits();
    for (int i = 0; i <= 50; ++i) {
      const VekMathPoint point = parallel.EvalPoint(parallel.GetLimits().At(i / 50.0));
      double nearest = VekMathInfinite;
      for (int k = 0; k <= kSamples; ++k) {
        nearest = std::min(nearest, point.DistanceTo(curve.EvalPoint(limits.At(1.0 * k / kSamples))));
      }
      worst = std::max(worst, std::abs(nearest - std::abs(distance)));
    }
    return worst;
  }

  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kZ));
};

TEST_F(ParallelCurveTest, LinesAndCirclesKeepTheirKindOnTheLeftOfTheRun) {
  VekPLine& line = *factory.CreatePLine(plane, {0, 0}, {10, 0});
  // Left of +x, seen from +z, is +y; either sign turns it round, both together do not.
  const struct {
    VekOrientation curve_sign, normal_sign;
    double y;
  } sides[] = {{1, 1, 2}, {-1, 1, -2}, {1, -1, -2}, {-1, -1, 2}};
  for (const auto& side : sides) {
    const VekPCurve& parallel = Offset(line, side.curve_sign, side.normal_sign, 2);
    EXPECT_NE(dynamic_cast<const VekPLine*>(&parallel), nullptr);
    EXPECT_THAT(parallel.EvalPoint(parallel.GetLimits().low), IsAt({0, side.y, 0}, 1e-12));
    EXPECT_THAT(parallel.EvalPoint(parallel.GetLimits().high), IsAt({10, side.y, 0}, 1e-12));
  }
  // A counter-clockwise circle has its centre on its left.
  VekPCircle& circle = *factory.CreatePCircle(plane, {0, 0}, 10, 0, kPi);
  for (const auto& [sign, radius] : {std::pair{1, 8.0}, std::pair{-1, 12.0}}) {
    const VekPCurve& parallel = Offset(circle, static_cast<VekOrientation>(sign), 1, 2);
    const auto* arc = dynamic_cast<const VekPCircle*>(&parallel);
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->GetRadius(), radius, 1e-12);
    EXPECT_THAT(parallel.EvalPoint(parallel.GetLimits().high), IsAt({-radius, 0, 0}, 1e-9));
  }
}

TEST_F(ParallelCurveTest, FreeFormCurvesAreFittedWithinTheResolution) {
  // y = x^2 on [0, 1], and a cubic that bends both ways.
  VekPNurbs& parabola = *factory.CreatePNurbs(plane, {VekKnotVector::Bezier(2), {{0, 0}, {0.5, 0}, {1, 1}}});
  VekPNurbs& wave =
      *factory.CreatePNurbs(plane, {VekKnotVector::Bezier(3, {0, 10}), {{0, 0}, {3, 4}, {6, -4}, {9, 0}}});
  for (const VekPCurve* curve : {static_cast<VekPCurve*>(&parabola), static_cast<VekPCurve*>(&wave)}) {
    for (const double distance : {0.2, -0.2}) {
      const VekPCurve& parallel = Offset(*curve, 1, 1, distance);
      EXPECT_LT(DistanceError(parallel, *curve, distance), 2e-4) << "distance " << distance;
      // It runs beside the curve, on the side of the sign.
      const VekCrvParam middle = curve->GetLimits().Middle();
      const VekSurParam d1 = curve->EvalUV(middle, 1).d1;
      const VekSurParam left{-d1.v, d1.u};
      EXPECT_GT((parallel.EvalUV(middle) - curve->EvalUV(middle)).Dot(left) * distance, 0);
    }
  }
}

TEST_F(ParallelCurveTest, RefusesWhatHasNoParallel) {
  VekPCircle& circle = *factory.CreatePCircle(plane, {0, 0}, 1);
  EXPECT_THAT([&] { Offset(circle, 1, 1, 1); }, ThrowsKey("TopOpInParallelTwist"));
  // y = x^2 has a radius of curvature 1/2 at its vertex, on its concave side.
  VekPNurbs& parabola = *factory.CreatePNurbs(plane, {VekKnotVector::Bezier(2, {0, 2}), {{-1, 1}, {0, -1}, {1, 1}}});
  EXPECT_THAT([&] { Offset(parabola, 1, 1, 0.6); }, ThrowsKey("TopOpInParallelTwist"));
  EXPECT_NO_THROW(Offset(parabola, 1, 1, -0.6));
  VekPlane& other = *factory.CreatePlane(VekMathPlane({0, 0, 1}, kZ));
  VekPLine& elsewhere = *factory.CreatePLine(other, {0, 0}, {1, 0});
  EXPECT_THAT([&] { Offset(elsewhere, 1, 1, 1); }, ThrowsKey("TopOpInInvalidGeometry"));
}

}  // namespace
