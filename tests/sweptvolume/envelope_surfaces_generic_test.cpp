/*
 * Checks the closed-form envelope evaluators on tools of revolution about X, under single
 * translations and rotations whose grazing points can be worked out by hand. A test places a
 * surface, wraps it with a motion over t from 0 to 1 in an envelope function, and builds on that
 * the evaluator it wants to probe, keeping the envelope in scope as long as the evaluator. The
 * points that come back are compared with known geometry, or with the fixture's distance and
 * grazing measures, which use the surface and the motion directly. Derivatives are compared with
 * central differences.
 */
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/math/constants.h>

#include "envelope_surfaces_fixture.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"

namespace {

using envelope_surfaces::FrameAt;
using korvex::sweptvolume::VekVswpGenericEnvelopeXY;
using korvex::sweptvolume::VekVswpImplicitFunction;
using korvex::sweptvolume::VekVswpIsoParX;
using korvex::sweptvolume::VekVswpIsPureTranslation;
using korvex::sweptvolume::VekVswpIsVerticalMotionX;

class GenericEnvelopeTest : public envelope_surfaces::EnvelopeSurfacesTest {};

TEST_F(GenericEnvelopeTest, CylinderUnderALineGrazesOnItsTopAndBottom) {
  // A cylinder of radius 5 about X, moved 40 along Y: its envelope is the two lines z = +-5 swept along Y.
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const auto motion = Translation({0, 40, 0});
  const auto envelope = Envelope(cylinder, motion);
  // The loop adds z once per branch, at t = 0.3 and v = 4. Opposite branches give 5 and -5, so the
  // sum is 0, while two branches on the same line would give 10 or -10.
  double z_sum = 0;
  for (int branch = 0; branch < 2; ++branch) {
    VekVswpGenericEnvelopeXY generic(*envelope, factory.GetTolerance(), branch, false, 0);
    for (double t : {0.0, 0.3, 1.0}) {
      for (double v : {0.0, 4.0, 10.0}) {
        const VekMathPoint p = generic.GetPoint(t, v);
        EXPECT_NEAR(p.x, v, 1e-9);
        EXPECT_NEAR(p.y, 40 * t, 1e-9);
        EXPECT_NEAR(std::abs(p.z), 5, 1e-9);
        if (t == 0.3 && v == 4.0) z_sum += p.z;
      }
    }
  }
  EXPECT_NEAR(z_sum, 0, 1e-9);  // the two branches are opposite
}

TEST_F(GenericEnvelopeTest, PointsGrazeAndDerivativesMatchDifferences) {
  VekSurface& sphere = *factory.CreateSphere(FrameAt(25), 5);
  VekSurface& cone = *factory.CreateCone(FrameAt(2), 5, -0.4, {0, 6});
  // The v ranges stay inside the surfaces' own limits, so the steps of h to either side in v
  // remain on the tool. On the sphere both ends still graze: at v = 1.2 the motion's part along
  // the axis gives 13 sin 1.2 = 12.1, less than the 40.6 cos 1.2 = 14.7 that its part across the
  // axis can balance.
  const struct {
    const char* name;
    VekSurface* surface;
    VekBodyMotion motion;
    VekMathInterval v;
  } cases[] = {
      {"sphere, oblique line", &sphere, Translation({-13, 40, -7}), {-1.2, 1.2}},
      {"cone, rotation", &cone, Rotation(VekMathLine({0, 30, 0}, VekMathDirection(1, 0.2, 0.1), 1), 0.8), {0.5, 5.5}},
  };
  for (const auto& c : cases) {
    const auto envelope = Envelope(*c.surface, c.motion);
    int grazing = 0;
    for (int branch = 0; branch < 2; ++branch) {
      const VekVswpGenericEnvelopeXY analytic(*envelope, factory.GetTolerance(), branch, false, 0);
      for (double t : {0.1, 0.5, 0.9}) {
        for (double v : {c.v.low, c.v.Middle(), c.v.high}) {
          const auto pqr = envelope->GetPQR(v, t);
          // A parallel has real grazing angles only while r squared does not exceed p squared plus
          // q squared. The small margin also drops parallels where the two angles nearly merge,
          // because the derivatives grow without bound there and differences would no longer
          // match.
          if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r <= 1e-6) continue;  // that parallel does not graze
          ++grazing;
          const VekMathPoint p = analytic.GetPoint(t, v);
          EXPECT_LT(ToolDistance(*c.surface, c.motion, p, t), 1e-9) << c.name;
          EXPECT_LT(GrazingDefect(*c.surface, c.motion, p, t), 1e-6) << c.name << " t " << t << " v " << v;
          const double h = 1e-6;
          // Central differences with a step of 1e-6 in t, then in v. The bounds below scale with
          // the size of the derivative but never drop under 1e-5, so a short derivative is not
          // held to rounding noise.
          const VekMathVector dx = (analytic.Eval(t + h, v) - analytic.Eval(t - h, v)) / (2 * h);
          const VekMathVector dy = (analytic.Eval(t, v + h) - analytic.Eval(t, v - h)) / (2 * h);
          EXPECT_LT((analytic.GetFirstDerivX(t, v) - dx).Norm(), 1e-5 * std::max(1.0, dx.Norm())) << c.name;
          EXPECT_LT((analytic.GetFirstDerivY(t, v) - dy).Norm(), 1e-5 * std::max(1.0, dy.Norm())) << c.name;
        }
      }
    }
    // Of the 18 samples per case (2 branches, 3 times, 3 parallels) at least 8 must graze,
    // otherwise the skip above could leave the case passing with nothing checked.
    EXPECT_GE(grazing, 8) << c.name;
  }
}

TEST_F(GenericEnvelopeTest, TorusEnvelopeGrazes) {
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const auto motion = Translation({0, 40, 10});
  const auto envelope = Envelope(torus, motion);
  for (int branch = 0; branch < 2; ++branch) {
    // For a torus the second parameter is theta, the angle about the tool axis, and the branch
    // picks one of two opposite tube angles. Such a pair exists at any theta, so no sample has to
    // be skipped here as on the sphere and cone.
    VekVswpGenericEnvelopeXY generic(*envelope, factory.GetTolerance(), branch, true, 0);
    for (double t : {0.1, 0.6}) {
      for (double theta : {-2.5, -0.3, 1.0, 2.9}) {
        const VekMathPoint p = generic.GetPoint(t, theta);
        EXPECT_LT(ToolDistance(torus, motion, p, t), 1e-9);
        EXPECT_LT(GrazingDefect(torus, motion, p, t), 1e-6);
      }
    }
  }
}

TEST_F(GenericEnvelopeTest, ChoosesTheTubeAngleInTheFaceRange) {
  VekTorus& torus = *factory.CreateTorus(FrameAt(9), 4, 1);
  const auto motion = Translation({0, 40, 10});
  const auto old = GetNoxSoftwareConfiguration(VekNoxVersionLevel_Vswp_FixSolutionChoice - 1);
  // The casts give both entries one pointer type, which the braced list needs. The null entry runs
  // the default behaviour, the other the level just before the change in how a solution is chosen.
  for (const VekSoftwareConfiguration* configuration : {static_cast<const VekSoftwareConfiguration*>(nullptr),
                                                        static_cast<const VekSoftwareConfiguration*>(old.Get())}) {
    const auto envelope = Envelope(torus, motion, configuration);
    VekVswpGenericEnvelopeXY generic(*envelope, factory.GetTolerance(), 0, true, 0);
    const double t = 0.5;
    const double theta = 0.7;
    // No domains yet: reported, and 0.
    EXPECT_EQ(generic.ComputeChoiceOfSolution(t, theta, -VekPI, VekPI), 0);
    // Both domains have to be set before the choices below mean anything; until then the call
    // above can only answer 0. The Y domain is that of theta, while the range passed to the call
    // is that of the tube angle.
    generic.SetDomainX({0, 1});
    generic.SetDomainY({-VekPI, VekPI});
    const auto pair = envelope->GetTorusGrazingPair(theta, t);
    // Both angles solve a cos(phi) + b sin(phi) = 0: with cos and sin proportional to -b and a the
    // terms cancel, and turning both signs gives the second root, half a turn away.
    const double phi0 = std::atan2(pair.a, -pair.b);
    const double phi1 = std::atan2(-pair.a, pair.b);
    EXPECT_EQ(generic.ComputeChoiceOfSolution(t, theta, -VekPI, VekPI), 0);  // both in range: 0
    EXPECT_EQ(generic.ComputeChoiceOfSolution(t, theta, phi0 - 0.1, phi0 + 0.1), 0);
    EXPECT_EQ(generic.ComputeChoiceOfSolution(t, theta, phi1 - 0.1, phi1 + 0.1), 1);
    // A quarter turn from phi0 is also a quarter turn from phi1, so a range of 0.1 to either side
    // holds neither root. The default answer is then -1 for no solution, whereas the older level
    // still answers 1.
    const double away = phi0 + VekPI / 2;
    EXPECT_EQ(generic.ComputeChoiceOfSolution(t, theta, away - 0.1, away + 0.1), configuration ? 1 : -1);
  }
}

TEST_F(GenericEnvelopeTest, ImplicitFunctionGivesTheChosenRoot) {
  // The cylinder's envelope condition at theta is 40 cos(theta): roots at -pi/2 and pi/2.
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  const auto envelope = Envelope(cylinder, Translation({0, 40, 0}));
  const VekVswpImplicitFunction g(*envelope, factory.GetTolerance(), 0.5, 3.0, 0);
  double root = 99;
  EXPECT_EQ(g.ComputeRoot({-VekPI, VekPI}, 0, root), kVekOk);
  EXPECT_NEAR(root, -VekPI / 2, 1e-7);
  EXPECT_EQ(g.ComputeRoot({-VekPI, VekPI}, 1, root), kVekOk);
  EXPECT_NEAR(root, VekPI / 2, 1e-7);
  // The value 99 shows that a failed search leaves the output alone. Index 2 fails because the
  // range has only two roots, and the range from -1 to 1 fails because the cosine stays positive
  // there.
  root = 99;
  EXPECT_EQ(g.ComputeRoot({-VekPI, VekPI}, 2, root), kVekFail);
  EXPECT_EQ(g.ComputeRoot({-1, 1}, 0, root), kVekFail);
  EXPECT_EQ(root, 99);
  // One root: both indices give it.
  EXPECT_EQ(g.ComputeRoot({0, 3}, 1, root), kVekOk);
  EXPECT_NEAR(root, VekPI / 2, 1e-7);
  EXPECT_NEAR(g.Duplicate()->Eval(0.3), 40 * std::cos(0.3), 1e-9);
}

TEST_F(GenericEnvelopeTest, TellsTranslationsAndMovesAlongTheAxis) {
  VekSurface& cylinder = *factory.CreateCylinder(FrameAt(0), 5, {0, 10});
  // Vertical here means that the tool slides along itself: moved along its axis or turned about
  // it, the cylinder has velocities perpendicular to its normals throughout, so no particular line
  // grazes. The angular speed is the angle over the unit time range, 1.2 for a turn of 1.2, and 0
  // for a translation.
  const struct {
    const char* name;
    VekBodyMotion motion;
    double angular_speed;
    bool vertical;
  } cases[] = {
      {"along Y", Translation({0, 40, 0}), 0, false},
      {"along the axis", Translation({30, 0, 0}), 0, true},
      {"rotation about the axis", Rotation(VekMathLine({0, 0, 0}, VekMathDirection(1, 0, 0), 1), 1.2), 1.2, true},
      {"rotation about Z", Rotation(VekMathLine({3, 0, 0}, VekMathDirection(0, 0, 1), 1), 0.5), 0.5, false},
  };
  for (const auto& c : cases) {
    const auto envelope = Envelope(cylinder, c.motion);
    const VekVswpIsPureTranslation pure(*envelope, {0, 1}, factory.GetTolerance());
    EXPECT_NEAR(pure.Eval(0.4), c.angular_speed, 1e-9) << c.name;
    const VekVswpIsVerticalMotionX vertical(*envelope, {0, 1}, factory.GetTolerance());
    EXPECT_EQ(vertical.HasVerticalMotion(), c.vertical) << c.name;
  }
}

TEST_F(GenericEnvelopeTest, IsoParametricRestrictions) {
  // Supplies values only and no derivatives of its own, so the derivatives checked below are not
  // written out here and get wider tolerances than the values.
  class Product final : public VekMathBasisFunctionXY {
   public:
    using VekMathBasisFunctionXY::VekMathBasisFunctionXY;
    const char* IsA() const override { return "Product"; }
    double Eval(double x, double y) const override { return x * x * y * y * y; }
    std::unique_ptr<VekMathBasisFunctionXY> Duplicate() const override { return std::make_unique<Product>(*this); }
  };
  const Product f(factory.GetTolerance());
  // The index names the variable left free and the last argument is the value of the other one.
  // With y = 2 the function is 8 x^2, giving 18 and slope 24 at 1.5; with x = 3 it is 9 y^3,
  // giving 72 and second derivative 54 y = 108 at 2.
  const VekVswpIsoParX along_x(f, 0, 2.0);  // x -> 8 x^2
  const VekVswpIsoParX along_y(f, 1, 3.0);  // y -> 9 y^3
  EXPECT_NEAR(along_x.Eval(1.5), 18, 1e-12);
  EXPECT_NEAR(along_x.EvalFirstDeriv(1.5), 24, 1e-4);
  EXPECT_NEAR(along_y.Eval(2), 72, 1e-12);
  EXPECT_NEAR(along_y.EvalSecondDeriv(2), 108, 1e-3);
  EXPECT_NEAR(along_y.Duplicate()->Eval(1), 9, 1e-12);
}

}  // namespace
