#include <vek/freeform/motion/axisym_tool.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/fixtures.h"
#include "sweptvolume/charcurve/march/sweep_boundary_projection.h"

namespace {

using korvex::sweptvolume::NoxVswpBndryEnd;
using korvex::sweptvolume::NoxVswpBndrySamples;
using korvex::sweptvolume::NoxVswpSweepBndryResult;
using korvex::sweptvolume::NoxVswpSweepBndryStatus;
using korvex::sweptvolume::ProjectSweepBndry;
using korvex::sweptvolume::RelaxSweepBndryPoint;

constexpr double kTop = 10;

// Samples of a boundary that runs on the plane z = 10 as x = sin t, y = t, over a motion of three unit pieces. On the
// envelope plane S(u, v) = (u, v, 10) its p-curve is therefore (sin t, t), with v = t as the engine's surfaces have it.
class ProjectionTest : public KernelTest {
 protected:
  ProjectionTest()
      : axis(1e-3, {0, 0, 0}, VekMathK, VekMathI),
        tool("tool", "test", std::make_unique<VswpRotSurfDef>(std::vector<VswpRotSurfDef::RotSectionDef>{}, axis)) {
    for (int i = 0; i < 3; ++i) motion.AddTranslation({0, 1, 0}, 1);
    VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(), 5, {0, kTop});
    end.progenitor = &cylinder;
    end.bounding_curve = factory.CreateIsoPLine(cylinder, VekSurDirection::kV, kTop);
    end.range = {0, 10 * VekPI};
    end.point = {0, 0, kTop};
  }

  VekPlane& Envelope(const VekCrvLimits& u, const VekCrvLimits& v) {
    return *factory.CreatePlane(VekMathPlane({0, 0, kTop}, {1, 0, 0}, {0, 1, 0}), {u, v});
  }

  static NoxVswpBndrySamples Samples(double from, double to, double step) {
    NoxVswpBndrySamples samples;
    const int count = static_cast<int>(std::round((to - from) / step));
    for (int k = 0; k <= count; ++k) {
      const double t = from + k * step;
      samples.push_back({t, 0, {}, {std::sin(t), t, kTop}, {std::cos(t), 1, 0}, {-std::sin(t), 0, 0}});
    }
    return samples;
  }

  NoxVswpSweepBndryResult Project(VekPlane& envelope, NoxVswpBndrySamples& samples,
                                  const std::vector<double>& front_breaks = {}) {
    return ProjectSweepBndry(end, envelope, false, tool, motion, {0, 3}, samples, factory, front_breaks);
  }

  VekBodyMotionImpl motion;
  VswpAxisOfRotation axis;
  VswpAxisymBodyDef tool;
  NoxVswpBndryEnd end;
};

TEST_F(ProjectionTest, GivenSamplesAreInterpolatedWithTheirRates) {
  NoxVswpBndrySamples samples = Samples(0, 3, 0.25);
  const size_t count = samples.size();
  const NoxVswpSweepBndryResult result = Project(Envelope({-5, 5}, {0, 3.5}), samples);
  EXPECT_EQ(result.status, NoxVswpSweepBndryStatus::kDone);
  EXPECT_EQ(samples.size(), count);  // nothing was integrated
  ASSERT_NE(result.curve, nullptr);
  EXPECT_NEAR(result.limits.low, 0, 1e-12);
  EXPECT_NEAR(result.limits.high, 3, 1e-12);
  for (const double t : {0.1, 0.37, 1.7, 2.9}) {
    const VekSurParam uv = result.curve->EvalUV(t);
    EXPECT_NEAR(uv.u, std::sin(t), 1e-6) << t;
    EXPECT_NEAR(uv.v, t, 1e-9) << t;
  }
}

TEST_F(ProjectionTest, BoundaryLeavingTheSurfaceIsCutBackToTheLastBreak) {
  struct Case {
    const char* what;
    VekCrvLimits u, v;
    NoxVswpSweepBndryStatus status;
    double end;  ///< of the curve; negative: none
    std::vector<double> front_breaks;
  };
  const Case cases[] = {
      {"out in v after the second break", {-5, 5}, {0, 2.6}, NoxVswpSweepBndryStatus::kOutsideEnvelope, 2, {}},
      {"out in u within the first span", {-0.5, 0.5}, {0, 3.5}, NoxVswpSweepBndryStatus::kSurfaceTooShort, -1, {}},
      // Fronts placed at further times inside the first span: the boundary is kept up to the last of them before it
      // leaves the surface (sin t = 0.6 at t = 0.64), whatever the motion's breaks.
      {"out in u after a front break",
       {-0.6, 0.6},
       {0, 3.5},
       NoxVswpSweepBndryStatus::kOutsideEnvelope,
       0.5,
       {0.25, 0.5, 2.5}},
  };
  for (const Case& c : cases) {
    NoxVswpBndrySamples samples = Samples(0, 3, 0.25);
    const NoxVswpSweepBndryResult result = Project(Envelope(c.u, c.v), samples, c.front_breaks);
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.end < 0) {
      EXPECT_EQ(result.curve, nullptr) << c.what;
    } else {
      ASSERT_NE(result.curve, nullptr) << c.what;
      EXPECT_NEAR(result.limits.high, c.end, 1e-12) << c.what;
      const double inside = std::min(1.9, c.end / 2);
      EXPECT_NEAR(result.curve->EvalUV(inside).u, std::sin(inside), 1e-6) << c.what;
    }
  }
}

TEST_F(ProjectionTest, OneSampleInsideTheIntervalGivesNoCurve) {
  NoxVswpBndrySamples samples = Samples(-1, 0.25, 0.625);  // -1, -0.375, 0.25
  const NoxVswpSweepBndryResult result = Project(Envelope({-5, 5}, {-2, 3.5}), samples);
  EXPECT_EQ(result.status, NoxVswpSweepBndryStatus::kDone);
  EXPECT_EQ(result.curve, nullptr);
}

TEST_F(ProjectionTest, RelaxationFindsTheFootOnTheRowOfItsTime) {
  VekPlane& envelope = Envelope({-5, 5}, {0, 3});
  bool failed = true;
  const VekSurParam uv =
      RelaxSweepBndryPoint(envelope, {0.7, 1.2, kTop + 0.3}, {-2, 1.2}, failed, factory.GetTolerance());
  EXPECT_FALSE(failed);
  EXPECT_NEAR(uv.u, 0.7, 1e-9);
  EXPECT_DOUBLE_EQ(uv.v, 1.2);
}

}  // namespace

namespace {

// The top circle of a cylinder of radius 5 about Z, carried along a quarter circle of radius 20 about (-20, 0, 0) in
// the XY plane over a time that equals the arc length of the envelope's rows: the envelope is the revolution of the
// grazing ruling about that centre's axis, with u its height and v = 25 x angle = t. The top end of the ruling traces
// the row u = 10.
class IntegratedProjectionTest : public KernelTest {
 protected:
  static constexpr double kDuration = 25 * VekPIBY2;

  IntegratedProjectionTest()
      : axis(1e-3, {0, 0, 0}, VekMathK, VekMathI),
        tool("tool", "test", std::make_unique<VswpRotSurfDef>(std::vector<VswpRotSurfDef::RotSectionDef>{}, axis)) {
    VekCircle& path = *factory.CreateCircle(VekMathPlane({-20, 0, 0}, {1, 0, 0}, {0, 1, 0}), 20);
    motion.AddCurveTranslation(path, {0, 20 * VekPIBY2}, kDuration);
    VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(), 5, {0, kTop});
    end.progenitor = &cylinder;
    end.bounding_curve = factory.CreateIsoPLine(cylinder, VekSurDirection::kV, kTop);
    end.range = {0, 10 * VekPI};
    end.u = kTop;
    end.point = {5, 0, kTop};
    end.uv = {0, kTop};
  }

  VekBodyMotionImpl motion;
  VswpAxisOfRotation axis;
  VswpAxisymBodyDef tool;
  NoxVswpBndryEnd end;
};

TEST_F(IntegratedProjectionTest, IntegratedBoundaryLiesOnTheRowOfTheTopEnd) {
  VekCurve& ruling = *factory.CreateLine(VekMathPoint(5, 0, 0), VekMathPoint(5, 0, kTop));
  VekSurface& envelope = *factory.CreateRevolutionSurface(ruling, {-20, 0, 0}, {0, 0, 1}, {0, VekPIBY2});
  ASSERT_NEAR(envelope.GetLimits().v.high, kDuration, 1e-9);
  NoxVswpBndrySamples samples;
  const NoxVswpSweepBndryResult result =
      ProjectSweepBndry(end, envelope, false, tool, motion, {0, kDuration}, samples, factory);
  EXPECT_EQ(result.status, NoxVswpSweepBndryStatus::kDone);
  EXPECT_GE(samples.size(), 2u);
  EXPECT_DOUBLE_EQ(samples.back().t, kDuration);
  ASSERT_NE(result.curve, nullptr);
  EXPECT_NEAR(result.limits.high, kDuration, 1e-9);
  for (const double t : {0.0, 3.3, 17.0, 30.5, kDuration}) {
    const VekSurParam uv = result.curve->EvalUV(t);
    EXPECT_NEAR(uv.u, kTop, 1e-6) << t;
    EXPECT_NEAR(uv.v, t, 1e-6) << t;
  }
  // The progenitor's limits are back as they were.
  EXPECT_EQ(end.progenitor->GetLimits().v, (VekCrvLimits{0, kTop}));
}

TEST_F(IntegratedProjectionTest, GuessCarriesTheSampleBackToTheRowOfItsCharacteristicPoint) {
  VekCurve& ruling = *factory.CreateLine(VekMathPoint(5, 0, 0), VekMathPoint(5, 0, kTop));
  VekSurface& envelope = *factory.CreateRevolutionSurface(ruling, {-20, 0, 0}, {0, 0, 1}, {0, VekPIBY2});
  // A point of the grazing ruling at height 4, at t = 20 (the centre has turned by 20 / 25 radians).
  const double t = 20;
  const double angle = t / 25;
  const VekMathPoint x(-20 + 25 * std::cos(angle), 25 * std::sin(angle), 4);
  const VekMathVector x_t(-std::sin(angle), std::cos(angle), 0);
  const VekSurParam guess = korvex::sweptvolume::GuessSweepBndryParam(
      *end.progenitor, {}, tool, motion, {0, kDuration}, envelope, false, x, x_t, {5 * angle, 4}, {9, t}, factory);
  EXPECT_NEAR(guess.u, 4, 1e-6);
  EXPECT_DOUBLE_EQ(guess.v, t);
}

}  // namespace
