// The point-and-radii forms of the sweep operator on inputs beyond the acceptance cases: bad numbers, tools of
// several shapes and scales, free-form motions. Expected volumes come from closed forms: a convex tool translated
// across its axis adds its shadow times the distance, along its axis its section; a ball moved along a path whose
// curvature radius exceeds its own sweeps a tube, pi r^2 times the path's length, plus the ball.

#include <korvex/sweptvolume/characteristic_zone.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/geometry/curves.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/swept_set.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

/// The half profile [0, length] x [0, radius] about the tool axis, its two rims rounded by `corner`, scaled.
VekListValVekMathPoint2D Profile(double length, double radius, double scale = 1) {
  return {{0, 0}, {0, radius * scale}, {length * scale, radius * scale}, {length * scale, 0}};
}

/// By Pappus: each rounded-off corner has area c^2 (1 - pi/4) and its centroid lies c (10 - 3 pi) / (3 (4 - pi))
/// inside the corner.
struct RoundedCylinder {
  double length, radius, corner;
  double CornerArea() const { return corner * corner * (1 - kPi / 4); }
  double Volume() const {
    const double centroid = radius - corner * (10 - 3 * kPi) / (3 * (4 - kPi));
    return kPi * radius * radius * length - 2 * 2 * kPi * centroid * CornerArea();
  }
  double Shadow() const { return 2 * radius * length - 4 * CornerArea(); }
};

class SweepVolumeBRobustnessTest : public KernelTest {
 protected:
  VekBody* Sweep(const VekListValVekMathPoint2D& points, const VekRawColldouble& radii, const VekBodyMotion& motion) {
    const std::unique_ptr<VekTopSweepVolume> op(
        VekCreateTopSweepVolume(&factory, &top_data, points, radii, VekMathOIJ, motion));
    VekBody& solid = op->RunForResult();
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_EQ(solid.GetLumps().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    return &solid;
  }
};

TEST_F(SweepVolumeBRobustnessTest, NumbersThatAreNotFiniteOrNotPositiveAreRefusedWithTheirKeys) {
  const struct {
    VekListValVekMathPoint2D points;
    VekRawColldouble radii;
    const char* key;
  } cases[] = {
      {{{0, 0}, {0, kNaN}, {30, 5}, {30, 0}}, {5}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
      {{{0, 0}, {0, 5}, {kInf, 5}, {kInf, 0}}, {5}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
      {Profile(30, 5), {kNaN}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {Profile(30, 5), {-1}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {Profile(30, 5), {kInf}, "VekKVXVolSwpLargeRadius_ERR_1800"},
      {Profile(30, 5), {5.0001}, "VekKVXVolSwpLargeRadius_ERR_1800"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const std::unique_ptr<VekTopSweepVolume> op(
              VekCreateTopSweepVolume(&factory, &top_data, c.points, c.radii, VekMathOIJ, Translation(40 * kY)));
          op->Run();
          EXPECT_EQ(op->GetResult(), nullptr);
        },
        c.key))
        << c.key;
  }
}

TEST_F(SweepVolumeBRobustnessTest, ToolsOfEveryShapeAndScaleSweepTheirClosedFormVolumes) {
  const struct {
    const char* name;
    RoundedCylinder tool;
    double scale;
    VekMathVector move;  // unscaled, along y or along the axis
  } cases[] = {
      {"ball", {10, 5, 5}, 1, 40 * kY},
      {"rims rounded by half the radius", {30, 5, 2.5}, 1, 40 * kY},
      {"capsule along its own axis", {30, 5, 5}, 1, 40 * kX},
      {"capsule at 1e-3", {30, 5, 5}, 1e-3, 40 * kY},
      {"capsule at 1e3", {30, 5, 5}, 1e3, 40 * kY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundedCylinder& t = c.tool;
    const double distance = c.move.Norm();
    const double unscaled = t.Volume() + (std::abs(c.move.x) > 0 ? kPi * t.radius * t.radius : t.Shadow()) * distance;
    const double expected = unscaled * std::pow(c.scale, 3);
    VekBody* solid = Sweep(Profile(t.length, t.radius, c.scale), {t.corner * c.scale}, Translation(c.move * c.scale));
    EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
  }
}

TEST_F(SweepVolumeBRobustnessTest, RimsRoundedBelowTheResolutionAreSweptAsTheToolHasThem) {
  // Too small to keep, the rounds are made sharp and rounded again; the result must still lie on the boundary of
  // the set that the tool itself sweeps: the tool moved along the segment, whose distance from a point is the least
  // distance to the moved tool, a convex function of the time for a convex tool.
  const RoundedCylinder tool{30, 5, 1e-4};
  VekBody* solid = Sweep(Profile(tool.length, tool.radius), {tool.corner}, Translation(40 * kY));
  EXPECT_NEAR(Volume(*solid), tool.Volume() + tool.Shadow() * 40, 1e-6 * Volume(*solid));
  const auto swept_distance = [&](const VekMathPoint& p) {
    const auto at = [&](double y) { return RoundedCylinderDistance({p.x, p.y - y, p.z}, 30, 5, tool.corner); };
    double low = 0, high = 40;
    for (int k = 0; k < 200; ++k) {
      const double a = low + (high - low) * 0.382, b = high - (high - low) * 0.382;
      if (at(a) < at(b)) {
        high = b;
      } else {
        low = a;
      }
    }
    return std::min({at(0), at(40), at(0.5 * (low + high))});
  };
  double worst = 0;
  for (const VekMathPoint& point : SamplePoints(*solid, 8)) worst = std::max(worst, std::abs(swept_distance(point)));
  EXPECT_LT(worst, factory.GetTolerance().Resolution());
}

TEST_F(SweepVolumeBRobustnessTest, ABallUnderFreeFormAndUniformMotionsSweepsItsTube) {
  VekCurve& rising = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}}));
  VekCurve& waving = CurveOf(Bezier({{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, -15}}));
  const struct {
    const char* name;
    std::function<void(VekBodyMotionImpl&)> add;
  } cases[] = {
      {"oblique line", [](VekBodyMotionImpl& m) { m.AddTranslation(VekMathVector(10, 20, 30)); }},
      {"quarter turn about z",
       [](VekBodyMotionImpl& m) {
         m.AddRotation(VekMathLine({5, 20, 0}, kZ), kPi / 2);
       }},
      {"quarter turn about x",
       [](VekBodyMotionImpl& m) {
         m.AddRotation(VekMathLine({5, 20, 0}, kX), kPi / 2);
       }},
      {"screw",
       [](VekBodyMotionImpl& m) {
         m.AddScrew(VekMathLine({-15, 0, 0}, kZ), kPi / 2, 20);
       }},
      {"rising B-spline", [&](VekBodyMotionImpl& m) { m.AddCurveTranslation(rising, rising.GetLimits()); }},
      {"waving B-spline", [&](VekBodyMotionImpl& m) { m.AddCurveTranslation(waving, waving.GetLimits()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
    c.add(*motion);
    // The length of the ball centre's path, (5, 0, 0) in the tool, by fine chords.
    double length = 0;
    const VekCrvLimits limits = motion->GetParameterLimits();
    const auto centre = [&](double t) { return motion->EvaluateTransformationFromOIJK(t) * VekMathPoint(5, 0, 0); };
    VekMathPoint last = centre(limits.low);
    for (int k = 1; k <= 20000; ++k) {
      const VekMathPoint next = centre(limits.At(k / 20000.0));
      length += next.DistanceTo(last);
      last = next;
    }
    const double expected = 4 * kPi * 125 / 3 + 25 * kPi * length;
    VekBody* solid = Sweep(Profile(10, 5), {5}, VekBodyMotion(motion));
    EXPECT_NEAR(Volume(*solid), expected, 1e-3 * expected);
  }
}

TEST_F(SweepVolumeBRobustnessTest, AZoneAtATimeOutsideTheMotionIsNoResultAndLeavesNothing) {
  std::vector<double> radii = {5};
  const auto definition =
      VolumetricSweepConvertProfileData(Profile(30, 5).Items(), radii, 1e-3, factory.GetTolerance());
  VekBody* tool = VolumetricSweepCreateAxiSym(factory, top_data, *definition->surface, true, 1e-3);
  ASSERT_NE(tool, nullptr);
  for (const double t : {kNaN, kInf, -1.0, 2.0}) {
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const std::unique_ptr<VekTopCharacteristicZone> op(
          VekCreateTopCharacteristicZone(&factory, &top_data, tool, Translation(40 * kY), t, -1));
      const VekRef<VekError> error = VekCatch([&] { op->Run(); });
      EXPECT_EQ(op->GetResult(), nullptr) << t;
    }));
  }
}

}  // namespace
