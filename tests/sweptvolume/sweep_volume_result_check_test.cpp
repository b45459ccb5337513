// The check a volumetric sweep makes of its result: no face of a swept volume lies inside the tool at any time.
// Expected distances come from the profiles' closed forms and from the exact rounded-cylinder distance of the test
// kit, independent of the code under test.

#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/builders/solid_cuboid.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/swept_set.h"
#include "sweptvolume/result_check.h"

namespace {

using korvex::sweptvolume::CheckSweptVolumeResult;
using korvex::sweptvolume::ProfileRegionDistance;
using korvex::sweptvolume::SweptToolDistance;
using korvex::sweptvolume::ToolDepth;

const VekListValVekMathPoint2D kBullNose{{0, 0}, {0, 5}, {10, 5}, {10, 0}};

VekBodyMotion Screw() {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddScrew(VekMathLine({-15, 0, 0}, kZ), kPi / 2, 20);
  return VekBodyMotion(motion);
}

class SweepVolumeResultCheckTest : public KernelTest {
 protected:
  std::unique_ptr<VswpAxisymBodyDef> Definition(const VekListValVekMathPoint2D& points, double radius) {
    std::vector<double> radii = {radius};
    return VolumetricSweepConvertProfileData(points.Items(), radii, 1e-3, factory.GetTolerance());
  }

  /// A ball of radius 5 centred at (5, 0, 0) moved by 40 along y, over the whole motion.
  struct MovedBall {
    explicit MovedBall(SweepVolumeResultCheckTest& test) : ball(test.Definition(kBullNose, 5)) {}
    std::unique_ptr<VswpAxisymBodyDef> ball;
    VekRef<VekBodyMotionImpl> motion = [] {
      const VekRef<VekBodyMotionImpl> along = VekMakeRef<VekBodyMotionImpl>();
      along->AddTranslation(40 * kY);
      return along;
    }();
    VekCrvLimits limits = motion->GetParameterLimits();
    SweptToolDistance tool{*ball->surface, {}, *motion, {{limits.low, limits.high}}};
  };
};

TEST_F(SweepVolumeResultCheckTest, TheProfileDistanceIsExactOnSidesAndRounds) {
  const auto nose = Definition(kBullNose, 1);
  const auto ball = Definition(kBullNose, 5);
  const double root2 = std::sqrt(2.0);
  const struct {
    const char* name;
    const VswpAxisymBodyDef& tool;
    VekMathPoint2D point;
    double expected;
  } cases[] = {
      {"nose, inside below the side", *nose, {5, 2}, -3},
      {"nose, on the axis: the axis bounds nothing", *nose, {5, 0}, -5},
      {"nose, above the side", *nose, {5, 7}, 2},
      {"nose, before the first end", *nose, {-1, 2}, 1},
      {"nose, off the round", *nose, {11, 6}, 2 * root2 - 1},
      {"nose, in the cut corner outside the round", *nose, {9.9, 4.9}, 0.9 * root2 - 1},
      {"nose, between the round and its chord", *nose, {9.6, 4.6}, 0.6 * root2 - 1},
      {"ball, its centre", *ball, {5, 0}, -5},
      {"ball, inside", *ball, {5, 3}, -2},
      {"ball, outside", *ball, {0.5, 4.9}, std::hypot(4.5, 4.9) - 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ProfileRegionDistance(*c.tool.surface, c.point), c.expected, 1e-9);
  }
}

TEST_F(SweepVolumeResultCheckTest, TheDeepestPositionIsFoundBetweenTheSampledTimes) {
  // A ball of radius 5 centred at (5, 0, 0) moved by 40 along y: the point (5, 13, 1) is deepest, 5 - 1 inside,
  // when the centre passes y = 13, a time off the sampled ones.
  const MovedBall moved(*this);
  const SweptToolDistance& tool = moved.tool;
  const ToolDepth depth = tool.Deepest({5, 13, 1});
  EXPECT_NEAR(depth.distance, -4, 1e-9);
  EXPECT_NEAR(depth.time, moved.limits.At(13.0 / 40), 1e-6);
  EXPECT_NEAR(tool.Deepest({5, 50, 0}).distance, 5, 1e-9);
}

TEST_F(SweepVolumeResultCheckTest, ResultsWithAFaceInsideTheToolAreRefusedAtThatPlaceAndTime) {
  // The bull nose under the screw: the end disc's trailing half is swept over again by the same disc later, and the
  // pieces close into a solid larger than the swept set.
  const struct {
    const char* name;
    VekListValVekMathPoint2D points;
    double length, radius, corner;
    VekBodyMotion motion;
  } cases[] = {
      {"bull nose under the screw", kBullNose, 10, 5, 1, Screw()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VekRef<VekError> error;
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const std::unique_ptr<VekTopSweepVolume> op(
          VekCreateTopSweepVolume(&factory, &top_data, c.points, {c.corner}, VekMathOIJ, c.motion));
      error = VekCatch([&] { op->Run(); });
      EXPECT_EQ(op->GetResult(), nullptr);
    }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKey(), "VekKVXVolSwpNoSolid_ERR_2100");
    ASSERT_EQ(error->GetParameters().size(), 2u) << error->GetMessage();
    // The place and time named lie in the tool placed at that time, by the independent distance.
    std::istringstream place(error->GetParameters()[0]);
    VekMathPoint point;
    place >> point.x >> point.y >> point.z;
    const double t = std::stod(error->GetParameters()[1]);
    const VekMathPoint local = *c.motion.Get().EvaluateTransformationFromOIJK(t).ComputeInverse() * point;
    EXPECT_LT(RoundedCylinderDistance({local.x, local.y, local.z}, c.length, c.radius, c.corner),
              -factory.GetTolerance().Resolution());
  }
}

TEST_F(SweepVolumeResultCheckTest, AFaceCoveredOnlyAtItsCornerIsRefused) {
  // A ball of radius 5 centred at (5, 0, 0) moved by 40 along y, and a box of side 61 whose corner (9, 0, 0) lies 1
  // inside the ball at the start. Only a patch of about 3 at that corner is covered: no point of a face's grid falls
  // in it, but the corner and its edges do.
  const MovedBall moved(*this);
  const SweptToolDistance& tool = moved.tool;
  const auto box = VekTopCreateSolidCuboid(factory, top_data, {9, 0, 0}, {70, 0, 0}, {9, -61, 0}, {9, 0, -61});
  const VekBody& solid = box->RunForResult();
  const VekRef<VekError> error = VekCatch([&] { CheckSweptVolumeResult(solid, tool, 1e-3); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetKey(), "VekKVXVolSwpNoSolid_ERR_2100");
  ASSERT_EQ(error->GetParameters().size(), 2u) << error->GetMessage();
  std::istringstream place(error->GetParameters()[0]);
  VekMathPoint point;
  place >> point.x >> point.y >> point.z;
  // Independently: the distance to the centre's segment, less the radius.
  const double along = std::clamp(point.y, 0.0, 40.0);
  EXPECT_LT(std::hypot(point.x - 5, point.y - along, point.z) - 5, -1e-3);

  // Moved 2 away from the ball the same box lies wholly outside it and passes.
  const auto clear = VekTopCreateSolidCuboid(factory, top_data, {11, 0, 0}, {72, 0, 0}, {11, -61, 0}, {11, 0, -61});
  EXPECT_NO_THROW(CheckSweptVolumeResult(clear->RunForResult(), tool, 1e-3));
}

TEST_F(SweepVolumeResultCheckTest, TheCapsuleUnderTheScrewPassesTheCheck) {
  // Its round end is swept onto the envelope only: every face of the result lies on the tool at some time.
  const std::unique_ptr<VekTopSweepVolume> op(
      VekCreateTopSweepVolume(&factory, &top_data, {{0, 0}, {0, 5}, {30, 5}, {30, 0}}, {5}, VekMathOIJ, Screw()));
  EXPECT_NEAR(Volume(op->RunForResult()), 16411.1, 16411.1 * 1e-3);
}

}  // namespace
