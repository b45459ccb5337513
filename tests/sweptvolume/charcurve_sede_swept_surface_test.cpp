/*
 * Checks a surface carried by a motion, and the envelope built on it, against values obtained
 * another way. Positions and the envelope function g are compared with the motion evaluated
 * directly, derivatives with central differences, relaxed points with the kernel's projection, and
 * the procedural envelope with the closed form for a ball on an arc. The swept surface holds
 * state: a progenitor is set first, then a motion state and a parameter, and the getters answer
 * for whatever was set last. The relaxation tests set no motion state, as they work on the
 * progenitor alone.
 */
#include <vek/geometry/operators/projection.h>

#include <cmath>
#include <optional>

#include "charcurve_sede_fixture.h"
#include "sweptvolume/charcurve/sede/procedural_envelope.h"
#include "sweptvolume/charcurve/sede/swept_surface.h"

namespace charcurve_sede_test {
namespace {

using korvex::sweptvolume::NoxVswpEnvelopeValue;
using korvex::sweptvolume::NoxVswpProceduralEnvelope;
using korvex::sweptvolume::NoxVswpSweptSurface;
using korvex::sweptvolume::VekSweepEnvelopeSurfaceXY;

class SweptSurfaceTest : public SedeTest {
 protected:
  void SetUp() override {
    motion = GeneralMotion();
    torus = factory.CreateTorus(FrameAt(9), 4, 1);
    // With both transformations the identity, the torus's own coordinates are the tool's, so the
    // tests can map its points to space by the motion's placement alone.
    swept.SetSurface(torus, VekMathTransformation(), VekMathTransformation());
  }
  // Hands over the placement at t and its first time derivative, which is what the velocity in g =
  // N . V needs. Call it before reading g or the tangent; SetUp leaves the motion state unset.
  void MoveTo(double t) {
    const NoxVswpMotionCvec state = StateAt(*motion, t);
    swept.SetMotionState(state.GetOrigin(), state.GetOriginDerivative(1), state.GetRotation(),
                         state.GetInverseRotation(), state.GetRotationDerivative(1));
  }

  VekRef<VekBodyMotionImpl> motion;
  VekTorus* torus = nullptr;
  NoxVswpSweptSurface swept{&factory, nullptr};
};

TEST_F(SweptSurfaceTest, ANewMotionStateMovesThePointAtTheSameParameter) {
  const VekMathPoint2D uv(3.0, 2.5);
  // Set once, outside the loop: only the motion state changes between the two times, so a point or
  // g kept from t = 0.2 would fail at 0.7.
  swept.SetParameter(uv);
  for (const double t : {0.2, 0.7}) {
    MoveTo(t);
    const VekBodyMotionState m = motion->Evaluate(t, 1);
    const VekMathPoint expected = m.placement * torus->EvalPoint({uv.x, uv.y});
    EXPECT_LT(swept.GetPoint().point.DistanceTo(expected), 1e-12) << t;
    // g = N . V with the moved normal and the velocity of the body point there.
    const VekMathVector normal = m.placement.GetMatrix() * torus->EvalNormal({uv.x, uv.y});
    EXPECT_NEAR(swept.GetEnvelopeValue().g, normal.Dot(m.VelocityAt(expected)), 1e-10) << t;
  }
}

TEST_F(SweptSurfaceTest, TheEnvelopeValueAndTheTangentAgreeWithDifferences) {
  MoveTo(0.4);
  const VekMathPoint2D uv(3.0, 2.5);
  const double h = 1e-4;
  // Both lambdas leave the surface at the shifted parameter, so anything wanted at uv itself must
  // be read before the next call or after setting uv again.
  const auto at = [&](double du, double dv) {
    swept.SetParameter({uv.x + du, uv.y + dv});
    return swept.GetEnvelopeValue();
  };
  const auto tangent = [&](double du, double dv) {
    swept.SetParameter({uv.x + du, uv.y + dv});
    return swept.GetCharTangent().t;
  };
  const NoxVswpEnvelopeValue g = at(0, 0);
  // Read here while the parameter is still uv, straight after at(0, 0); the differences below move
  // it.
  const auto t0 = swept.GetCharTangent();
  EXPECT_NEAR(g.g_u, (at(h, 0).g - at(-h, 0).g) / (2 * h), 1e-6);
  EXPECT_NEAR(g.g_v, (at(0, h).g - at(0, -h).g) / (2 * h), 1e-6);
  // The second derivatives are differenced from the analytic g_u and g_v, not from g twice, which
  // would divide the rounding error by h^2 = 1e-8 instead of 2h = 2e-4. They therefore rest on the
  // first derivatives checked just above.
  EXPECT_NEAR(g.g_uu, (at(h, 0).g_u - at(-h, 0).g_u) / (2 * h), 1e-5);
  EXPECT_NEAR(g.g_uv, (at(0, h).g_u - at(0, -h).g_u) / (2 * h), 1e-5);
  EXPECT_NEAR(g.g_vv, (at(0, h).g_v - at(0, -h).g_v) / (2 * h), 1e-5);
  EXPECT_LT(RelativeGap(t0.t_u, (tangent(h, 0) - tangent(-h, 0)) / (2 * h)), 1e-5);
  EXPECT_LT(RelativeGap(t0.t_v, (tangent(0, h) - tangent(0, -h)) / (2 * h)), 1e-5);
  // The tangent is a unit vector of the moving surface's tangent plane.
  swept.SetParameter(uv);
  EXPECT_NEAR(t0.t.Norm(), 1, 1e-14);
  EXPECT_NEAR(t0.t.Dot(swept.GetNormal().normal), 0, 1e-12);
}

TEST_F(SedeTest, RelaxingToTheProgenitorFindsTheNearestPoint) {
  // A free-form patch: the Newton relaxation from a guess against the kernel's projection.
  VekNurbsSurface* patch = factory.CreateNurbsSurface(
      {VekKnotVector::Bezier(2),
       VekKnotVector::Bezier(2),
       {{0, 0, 0}, {0, 5, 1}, {0, 10, 0}, {5, 0, 2}, {5, 5, 4}, {5, 10, 1}, {10, 0, 0}, {10, 5, 1}, {10, 10, 3}}});
  NoxVswpSweptSurface swept(&factory, nullptr);
  swept.SetSurface(patch, VekMathTransformation(), VekMathTransformation());
  const VekMathPoint q(4, 6, 5);
  const auto feet = VekCreateProjection(q, *patch, patch->GetLimits());
  ASSERT_FALSE(feet.empty());
  VekMathPoint2D uv;
  ASSERT_TRUE(swept.RelaxToProgenitor(uv, q, VekMathPoint2D(feet.front().param.u + 0.5, feet.front().param.v - 0.3)));
  // Points are compared, not parameters, so the check is a distance in space whatever the patch's
  // parametrization.
  EXPECT_LT(patch->EvalPoint({uv.x, uv.y}).DistanceTo(feet.front().point), 1e-8);
  // An elementary surface is projected, guess or not.
  VekSphere* sphere = factory.CreateSphere(FrameAt(0), 5);
  swept.SetSurface(sphere, VekMathTransformation(), VekMathTransformation());
  ASSERT_TRUE(swept.RelaxToProgenitor(uv, {3, 8, 1}, std::nullopt));
  // The foot lies on the ray from the centre: |(3, 8, 1)| = sqrt(74), about 8.602, so it is 5 /
  // 8.602 times the point, about (1.744, 4.650, 0.581).
  EXPECT_LT(sphere->EvalPoint({uv.x, uv.y}).DistanceTo(VekMathPoint(0, 0, 0) + 5 * VekMathVector(3, 8, 1).Normalized()),
            1e-10);
}

TEST_F(SedeTest, AnElementaryProgenitorGivesTheProjectionsNearestPointFromAnyGuess) {
  // From a guess near the foot the point is relaxed locally; from one near another foot of the distance (the far
  // side of the tube or of the ball) it must still come out at the nearest point, as the projection gives it.
  const VekSurface* surfaces[] = {factory.CreateSphere(FrameAt(0), 5), factory.CreateCylinder(FrameAt(0), 5, {-10, 10}),
                                  factory.CreateTorus(FrameAt(9), 4, 1)};
  NoxVswpSweptSurface swept(&factory, nullptr);
  for (const VekSurface* surface : surfaces) {
    swept.SetSurface(surface, VekMathTransformation(), VekMathTransformation());
    // The points are about 5.05, 10.3 and 4.93 from the origin, so the ball of radius 5 is
    // approached from outside and from inside. All three are inside the cylinder, about 4.06, 4.21
    // and 4.90 from its axis.
    for (const VekMathPoint q : {VekMathPoint(3, 3.2, 2.5), VekMathPoint(9.4, 0.3, 4.2), VekMathPoint(0.5, 4.8, 1)}) {
      const auto feet = VekCreateProjection(q, *surface, surface->GetLimits());
      ASSERT_FALSE(feet.empty());
      const VekMathPoint nearest = feet.front().point;
      const VekSurParam foot = feet.front().param;
      const VekSurLimits limits = surface->GetLimits();
      // Half a span away in u, wrapped back into the limits: with low 0 and span 10, a foot at 7
      // gives fmod(12, 10) = 2.
      const VekSurParam far{limits.u.low + std::fmod(foot.u - limits.u.low + limits.u.Span() / 2, limits.u.Span()),
                            foot.v};
      for (const VekSurParam guess : {VekSurParam{foot.u + 0.01, foot.v - 0.01}, far}) {
        SCOPED_TRACE(testing::Message() << "point (" << q.x << ", " << q.y << ", " << q.z << "), guess (" << guess.u
                                        << ", " << guess.v << ")");
        VekMathPoint2D uv;
        ASSERT_TRUE(swept.RelaxToProgenitor(uv, q, VekMathPoint2D(guess.u, guess.v)));
        EXPECT_LT(surface->EvalPoint({uv.x, uv.y}).DistanceTo(nearest), 1e-9);
      }
    }
  }
}

TEST_F(SedeTest, TheProceduralEnvelopeOfABallOnAnArcIsItsTube) {
  // A ball of radius 5 whose centre follows a quarter circle of radius 20 about Z. The approximate surface is the
  // tube of radius 5.3 about the same arc, with time as its second parameter; the exact point at (U, V) is the point
  // of the meridian circle at V in the direction of the approximate one.
  const double r = 5, loose = 5.3, arc = 20;
  VekCircle& profile = *factory.CreateCircle(VekMathPlane({arc, 0, 0}, VekMathI, VekMathK), loose);
  VekRevolutionSurface* tube =
      factory.CreateRevolutionSurface(profile, {0, 0, 0}, VekMathVector(0, 0, 1), {0, VekPI / 2});
  // The motion lasts as long as the tube's v range, so time and v are the same number and the
  // ball's centre at time v is the centre of the tube's meridian circle at v. The closed form
  // below depends on this.
  const double duration = tube->GetLimits().v.high;
  VekCircle& path = *factory.CreateCircle(VekMathPlane({0, 0, 0}, VekMathI, VekMathJ), arc, 0, VekPI / 2);
  // The initial placement puts the ball, centred on the tool's origin, at the start of the path,
  // (20, 0, 0).
  VekBodyMotionImpl motion(VekMathTransformation::Translation({arc, 0, 0}));
  motion.AddCurveTranslation(path, path.GetLimits(), duration);
  VekSphere* ball = factory.CreateSphere(FrameAt(0), r);
  NoxVswpSweptSurface swept(&factory, nullptr);
  swept.SetSurface(ball, VekMathTransformation(), VekMathTransformation());
  NoxVswpProceduralEnvelope envelope(motion, swept, *tube, &factory);
  // One scalar function of (U, V) per coordinate; the index 0, 1 or 2 picks x, y or z.
  const VekSweepEnvelopeSurfaceXY x(envelope, 0, &factory), y(envelope, 1, &factory), z(envelope, 2, &factory);
  EXPECT_STREQ(VekSweepEnvelopeSurfaceXY::IsA(), "VekSweepEnvelopeSurfaceXY");
  EXPECT_TRUE(VekSweepEnvelopeSurfaceXY::IsOption(2) && !VekSweepEnvelopeSurfaceXY::IsOption(3));

  // The approximate point is 5.3 from the centre c and the exact one 5, so the offset from c
  // shrinks by k = 5 / 5.3, about 0.943. At v = 0 the outermost tube point (25.3, 0, 0) goes to
  // (25, 0, 0).
  const double k = r / loose;
  for (const double u : {0.4, 9.0, 21.0}) {
    for (const double v : {0.1 * duration, 0.55 * duration, 0.9 * duration}) {
      const VekSurEvalResult q = tube->Eval({u, v}, 1);
      const VekBodyMotionState m = motion.Evaluate(v, 1);
      const VekMathPoint c(m.placement.GetVector());
      const VekMathVector exact = c.AsVector() + k * (q.point - c);
      const VekMathVector d_u = k * q.du;
      // Differentiating c + k (q - c) by v gives (1 - k) c' + k q_v, where c' is the ball's
      // velocity because v is time. By u the centre stays fixed, which leaves k q_u.
      const VekMathVector d_v = (1 - k) * m.linear_velocity + k * q.dv;
      const VekMathVector got(x.Eval(u, v), y.Eval(u, v), z.Eval(u, v));
      EXPECT_LT((got - exact).Norm(), 1e-9) << u << " " << v;
      // X and Y in the derivative names are the two arguments, U and V, not coordinates in space.
      const VekMathVector got_u(x.EvalFirstDerivX(u, v), y.EvalFirstDerivX(u, v), z.EvalFirstDerivX(u, v));
      const VekMathVector got_v(x.EvalFirstDerivY(u, v), y.EvalFirstDerivY(u, v), z.EvalFirstDerivY(u, v));
      EXPECT_LT(RelativeGap(got_u, d_u), 1e-8) << u << " " << v;
      EXPECT_LT(RelativeGap(got_v, d_v), 1e-8) << u << " " << v;
    }
  }
}

}  // namespace
}  // namespace charcurve_sede_test
