/*
 * Holds a motion state, the rates of a point carried by it and two functions on a cutting plane
 * against the kernel motion and central differences. A state needs SetTime first and then Compute
 * or ComputeAtStage with the orders wanted; the getters and the tool points built on the state
 * rely on that step. The general motion bends and turns at a changing rate, which exercises the
 * higher-order terms. Simple translations and a uniform rotation give results known in closed
 * form.
 */
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>

#include <cmath>
#include <functional>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/base/plane_implicit_functions.h"

namespace {

using korvex::sweptvolume::NoxVswpImplicitSurface;
using korvex::sweptvolume::NoxVswpMotionCvec;
using korvex::sweptvolume::NoxVswpToolPoint;
using korvex::sweptvolume::VswpPlaneImplicitSfXY;
using korvex::sweptvolume::VswpPlaneJacobianDeficiencyXY;

double Distance(const VekMath3x3Matrix& a, const VekMath3x3Matrix& b) {
  double largest = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) largest = std::max(largest, std::abs(a(i, j) - b(i, j)));
  }
  return largest;
}

// A free-form motion: the origin follows a cubic while the body turns by a spline law about a fixed direction.
class MotionStateTest : public KernelTest {
 protected:
  MotionStateTest() {
    VekCurve& path =
        *factory.CreateNurbsCurve({VekKnotVector::Bezier(3), {{0, 0, 0}, {0, 20, 0}, {10, 30, 15}, {0, 50, 15}}});
    // The law rises by 0.4 over the first half and by 1.1 over the second, so the turn speeds up
    // and the angular acceleration is not zero throughout.
    VekLaw& law = *factory.CreateSplineLaw(std::array{0.0, 0.5, 1.0}, std::array{0.0, 0.4, 1.5});
    motion.AddGeneral(path, path.GetLimits(), law, VekMathDirection(0, 1, 1));
  }

  // The map of the body at t and its derivative, from the kernel motion.
  VekMathTransformation M(double t, int k = 0) const {
    // Order 0 is the placement itself; derivatives holds order k at index k - 1, up to the third
    // that is requested here.
    const VekBodyMotionState state = motion.Evaluate(t, 3);
    return k == 0 ? state.placement : state.derivatives[k - 1];
  }
  // A central difference in time.
  template <class F>
  static auto Rate(F&& f, double t, double h = 1e-4) {
    return (f(t + h) - f(t - h)) * (1 / (2 * h));
  }

  VekBodyMotionImpl motion;
  // Lies away from the inner node of the law at 0.5, so the difference steps around it stay on one
  // piece of the spline.
  const double t0 = 0.37;
};

TEST_F(MotionStateTest, StateHoldsTheMotionsDerivatives) {
  NoxVswpMotionCvec state(&motion);
  // Without a time there is nothing to compute, and both calls answer -1.
  EXPECT_EQ(state.Compute(3, 2), -1);
  EXPECT_EQ(state.ComputeAtStage(nullptr, 0, 3, 2), -1);
  state.SetTime(t0, VekMotionSide::kRight);
  // Requests beyond the supported orders are cut back: 5 becomes 3 for the motion and 3 becomes 2
  // for the inverse rotation.
  EXPECT_EQ(state.Compute(5, 3), 3);
  EXPECT_EQ(state.GetInverseLevel(), 2);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_THAT(state.GetOriginDerivative(k), IsAt(VekMathPoint(M(t0, k).GetVector()), 1e-12));
    EXPECT_LT(Distance(state.GetRotationDerivative(k), M(t0, k).GetMatrix()), 1e-12);
  }
  EXPECT_THAT(state.GetAngularVelocity(), IsAt(VekMathPoint(motion.EvaluateAngularVelocity(t0)), 1e-12));
  // The inverse rotation's derivatives against differences of the transposed rotation.
  const auto transpose = [&](double t) { return M(t).GetMatrix().Transposed(); };
  EXPECT_LT(Distance(state.GetInverseRotationDerivative(1), Rate(transpose, t0)), 1e-7);
  const auto transpose_rate = [&](double t) {
    const VekMath3x3Matrix rt = transpose(t);
    // R^T is the inverse of R, so its rate is -R^T R' R^T. Starting from this closed form, one
    // difference is enough to check the second derivative.
    return (rt * M(t, 1).GetMatrix() * rt) * -1.0;
  };
  EXPECT_LT(Distance(state.GetInverseRotationDerivative(2), Rate(transpose_rate, t0)), 1e-6);
}

TEST_F(MotionStateTest, StageSamplesGiveTheSameState) {
  const std::array stages = {0.0, 0.5, 1.0};
  // The middle stage is at 0.3 + 0.5 * 0.2 = 0.4, the time both states are set to; stage index and
  // time have to match for the results to agree.
  const VswpQuadraturePoints points = motion.SetTimeSpan({0.3, 0.5}, true, stages, 3);
  ASSERT_TRUE(points.valid);
  NoxVswpMotionCvec direct(&motion);
  NoxVswpMotionCvec sampled(&motion);
  direct.SetTime(0.4, VekMotionSide::kRight);
  sampled.SetTime(0.4, VekMotionSide::kRight);
  EXPECT_EQ(direct.Compute(3, 2), 3);
  EXPECT_EQ(sampled.ComputeAtStage(&points, 1, 3, 2), 3);
  EXPECT_THAT(sampled.GetOrigin(), IsAt(direct.GetOrigin(), 0));
  EXPECT_EQ(Distance(sampled.GetRotationDerivative(3), direct.GetRotationDerivative(3)), 0);
  EXPECT_LT(Distance(sampled.GetInverseRotationDerivative(2), direct.GetInverseRotationDerivative(2)), 1e-15);
  // A set with fewer derivatives than asked falls back to the motion, and then refreshes the angular velocity even at
  // level 0, which Compute leaves as it was.
  const VswpQuadraturePoints shallow = motion.SetTimeSpan({0.3, 0.5}, true, stages, 1);
  NoxVswpMotionCvec fallback(&motion);
  fallback.SetTime(0.4, VekMotionSide::kRight);
  EXPECT_EQ(fallback.ComputeAtStage(&shallow, 1, 2, 1), 2);
  EXPECT_LT(Distance(fallback.GetRotationDerivative(2), direct.GetRotationDerivative(2)), 1e-15);
  NoxVswpMotionCvec level0(&motion);
  level0.SetTime(0.4, VekMotionSide::kRight);
  level0.Compute(0, 0);
  EXPECT_EQ(level0.GetAngularVelocity(), VekMathVector());
  level0.ComputeAtStage(&shallow, 1, 0, 0);
  EXPECT_THAT(level0.GetAngularVelocity(), IsAt(VekMathPoint(direct.GetAngularVelocity()), 1e-15));
}

TEST_F(MotionStateTest, ToolPointRatesAreTimeDerivatives) {
  NoxVswpMotionCvec state(&motion);
  state.SetTime(t0, VekMotionSide::kRight);
  state.Compute(3, 2);
  // A point moving in the tool, q(t) = q0 + (t - t0) q1, and a variation vector g(t) = g0 + (t - t0) g1 in space.
  const VekMathVector q0(3, -2, 5);
  const VekMathVector q1(0.5, 1, -2);
  const VekMathVector g0(1, 2, -1);
  const VekMathVector g1(-3, 0.5, 2);
  const auto q = [&](double t) { return q0 + (t - t0) * q1; };
  const auto g = [&](double t) { return g0 + (t - t0) * g1; };
  NoxVswpToolPoint point(state);
  point.SetPosition(q0);
  // The position is given in the tool but the velocity in space, so q1 is turned by the rotation
  // at t0.
  point.SetVelocity(M(t0).GetMatrix() * q1);
  point.SetFirstVariation(g0);
  point.SetFirstVariationRate(g1);

  const auto space = [&](double t) { return (M(t) * VekMathPoint(q(t))).AsVector(); };
  // The space point where q0 lies at t0. It stays put in at_fixed, where the inverse map finds the
  // tool point that passes through it at time t.
  const VekMathPoint held = M(t0) * VekMathPoint(q0);
  // Velocity that the motion gives to the point now at q(t), without the point's own movement in
  // the tool.
  const auto transport = [&](double t) { return M(t, 1).GetMatrix() * q(t) + M(t, 1).GetVector(); };
  EXPECT_THAT(point.GetTransportVelocity(),
              IsAt(VekMathPoint(Rate([&](double t) { return (M(t) * VekMathPoint(q0)).AsVector(); }, t0)), 1e-6));
  const auto at_fixed = [&](double t) {
    const VekMathTransformation inverse = *M(t).ComputeInverse();
    return M(t, 1).GetMatrix() * (inverse * held).AsVector() + M(t, 1).GetVector();
  };
  EXPECT_THAT(point.GetFixedPointAcceleration(), IsAt(VekMathPoint(Rate(at_fixed, t0)), 1e-5));
  // Differentiating transport gives R'' q0 + o'' + R' q1, with o the origin of the body. The term
  // R' q1 is there because the point moves in the tool.
  EXPECT_THAT(point.GetPathAcceleration(), IsAt(VekMathPoint(Rate(transport, t0)), 1e-5));
  const double h = 1e-3;
  // Second difference of the transport velocity. It divides by h^2, so the larger step, 1e-3
  // instead of 1e-4, keeps rounding down; the tolerance is looser to match.
  const VekMathVector jerk = (transport(t0 + h) - 2.0 * transport(t0) + transport(t0 - h)) * (1 / (h * h));
  // The argument is the rate of the velocity set above: R q1 with q1 constant changes at R' q1.
  EXPECT_THAT(point.GetPathJerk(M(t0, 1).GetMatrix() * q1), IsAt(VekMathPoint(jerk), 1e-3));
  // The fixed-point acceleration followed along the path: d/dt of M'' M^-1 x - M' M^-1 M' M^-1 x at x = x(t).
  const auto fixed_acceleration = [&](double t) {
    const VekMathTransformation inverse = *M(t).ComputeInverse();
    const VekMathVector x = (inverse * VekMathPoint(space(t))).AsVector();
    const VekMathVector v = M(t, 1).GetMatrix() * x + M(t, 1).GetVector();
    return M(t, 2).GetMatrix() * x + M(t, 2).GetVector() - M(t, 1).GetMatrix() * (inverse.GetMatrix() * v);
  };
  EXPECT_THAT(point.GetFixedPointAccelerationRate(), IsAt(VekMathPoint(Rate(fixed_acceleration, t0)), 1e-4));
  (void)space;

  // Variations: the rate of R' R^T g, with g held and with g moving, and the rate of the held-vector rate.
  const auto spin = [&](double t) { return M(t, 1).GetMatrix() * M(t).GetMatrix().Transposed(); };
  EXPECT_THAT(point.GetFirstVariationTransportRate(),
              IsAt(VekMathPoint(Rate([&](double t) { return spin(t) * g0; }, t0)), 1e-5));
  EXPECT_THAT(point.GetFirstVariationPathRate(),
              IsAt(VekMathPoint(Rate([&](double t) { return spin(t) * g(t); }, t0)), 1e-5));
  const auto held_rate = [&](double t) {
    const VekMath3x3Matrix rt = M(t).GetMatrix().Transposed();
    const VekMath3x3Matrix rt_rate = (rt * M(t, 1).GetMatrix() * rt) * -1.0;
    // This is the rate of R' R^T with g taken as constant, evaluated at g(t); the outer difference
    // then lets g move.
    return M(t, 2).GetMatrix() * (rt * g(t)) + M(t, 1).GetMatrix() * (rt_rate * g(t));
  };
  EXPECT_THAT(point.GetFirstVariationPathRate2(), IsAt(VekMathPoint(Rate(held_rate, t0)), 1e-4));
}

TEST_F(MotionStateTest, TranslationAndRotationSpecialCases) {
  VekBodyMotionImpl straight;
  straight.AddTranslation({3, 4, 0});
  NoxVswpMotionCvec state(&straight);
  state.SetTime(0.5, VekMotionSide::kRight);
  state.Compute(3, 2);
  EXPECT_EQ(Distance(state.GetInverseRotationDerivative(1), VekMath3x3Matrix() * 0.0), 0);
  EXPECT_EQ(Distance(state.GetInverseRotationDerivative(2), VekMath3x3Matrix() * 0.0), 0);
  NoxVswpToolPoint anywhere(state);
  anywhere.SetPosition({7, -1, 2});
  EXPECT_THAT(anywhere.GetTransportVelocity(), IsAt({3, 4, 0}, 1e-12));

  // A uniform rotation about an axis through the origin: V = w x R q, and no acceleration on the axis.
  VekBodyMotionImpl turning;
  // The length of omega is the 1.2 passed as the angle below; turned in unit time, that makes
  // omega the angular velocity.
  const VekMathVector omega = 1.2 * VekMathVector(VekMathDirection(0.3, 0.4, 0.86));
  turning.AddRotation(VekMathLine({0, 0, 0}, VekMathDirection::FromUnit(omega.Normalized()), 1), 1.2);
  NoxVswpMotionCvec spin(&turning);
  spin.SetTime(0.3, VekMotionSide::kRight);
  spin.Compute(2, 1);
  NoxVswpToolPoint off(spin);
  off.SetPosition({1, 2, 3});
  EXPECT_THAT(off.GetTransportVelocity(),
              IsAt(VekMathPoint(omega.Cross(spin.GetRotation() * VekMathVector(1, 2, 3))), 1e-12));
  NoxVswpToolPoint on(spin);
  // The point 2 omega is on the axis in space, and the inverse rotation gives the tool point that
  // is there at this time. The axis goes through the origin, so no translation has to be undone.
  on.SetPosition(spin.GetInverseRotation() * (2.0 * omega));
  EXPECT_THAT(on.GetFixedPointAcceleration(), IsAt({0, 0, 0}, 1e-12));
}

// A sphere of radius 5 about the tool axis (x) moving along (1, 1, 0); the plane z = 1 cuts it.
class PlaneFunctionTest : public KernelTest {
 protected:
  PlaneFunctionTest()
      : axis(1e-3, {0, 0, 0}, VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0)),
        sphere(axis,
               *factory.CreateSphere(VekMathAxis(VekMathPoint(0, 0, 0), VekMathDirection(0, 1, 0),
                                                 VekMathDirection(0, 0, 1), VekMathDirection(1, 0, 0)),
                                     5),
               {}, 1e-6),
        plane({0, 0, 1}, VekMathVector(0, 0, 1)) {
    motion.AddTranslation({10, 10, 0});
  }

  // The sphere is built from axis, so axis has to be declared first.
  VswpAxisOfRotation axis;
  NoxVswpImplicitSurface sphere;
  VekMathPlane plane;
  VekBodyMotionImpl motion;
};

TEST_F(PlaneFunctionTest, GrazingFunctionVanishesWhereTheNormalIsSquareToTheVelocity) {
  VswpPlaneImplicitSfXY on_surface(plane, sphere, motion);
  VswpPlaneJacobianDeficiencyXY grazing(plane, sphere, motion);
  EXPECT_STREQ(VswpPlaneImplicitSfXY::IsA(), "VswpPlaneImplicitSfXY");
  EXPECT_STREQ(VswpPlaneJacobianDeficiencyXY::IsA(), "VswpPlaneJacobianDeficiencyXY");
  const double t = 0.3;
  on_surface.SetTime(t, VekMotionSide::kRight);
  // The time must be set before Eval, because the centre of the ball moves with it: 0.3 of (10,
  // 10, 0) is (3, 3, 0).
  EXPECT_EQ(grazing.SetTime(t, VekMotionSide::kRight), 1);
  const VekMathVector centre(3, 3, 0);
  // Points of the plane z = 1 in its own parameters; the ball's grazing circle is where (x - c) . (1, 1, 0) = 0.
  for (const VekMathPoint2D& xy : {VekMathPoint2D(1, 2), VekMathPoint2D(-3, 0.5), VekMathPoint2D(4, -1)}) {
    const VekMathPoint x = plane.EvalPoint(xy);
    const VekMathVector r = x - VekMathPoint(centre);
    EXPECT_NEAR(on_surface.Eval(xy.x, xy.y), r.SquareNorm() - 25, 1e-12);
    // This is the gradient 2 r along the unit direction of motion (1, 1, 0) / sqrt(2). The speed
    // does not enter, so a longer translation in the same direction gives the same factor.
    EXPECT_NEAR(grazing.Eval(xy.x, xy.y), 2 * r.Dot(VekMathVector(1, 1, 0)) / std::sqrt(2.0), 1e-12);
    // The functions are quadratic and linear in the plane's parameters, so central differences
    // have no truncation error and rounding alone remains.
    const double h = 1e-5;
    EXPECT_NEAR(on_surface.EvalFirstDerivX(xy.x, xy.y),
                (on_surface.Eval(xy.x + h, xy.y) - on_surface.Eval(xy.x - h, xy.y)) / (2 * h), 1e-6);
    EXPECT_NEAR(on_surface.EvalFirstDerivY(xy.x, xy.y),
                (on_surface.Eval(xy.x, xy.y + h) - on_surface.Eval(xy.x, xy.y - h)) / (2 * h), 1e-6);
    EXPECT_NEAR(grazing.EvalFirstDerivX(xy.x, xy.y),
                (grazing.Eval(xy.x + h, xy.y) - grazing.Eval(xy.x - h, xy.y)) / (2 * h), 1e-6);
    EXPECT_NEAR(grazing.EvalFirstDerivY(xy.x, xy.y),
                (grazing.Eval(xy.x, xy.y + h) - grazing.Eval(xy.x, xy.y - h)) / (2 * h), 1e-6);
  }
}

}  // namespace
