#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/stream.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

namespace {

VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

// The tools of the acceptance cases as points and corner radii, tool axis x: K the capsule (radius 5, 30 long) and
// N the bull nose (radius 5, 10 long, rims rounded by 1).
const VekListValVekMathPoint2D kCapsule{{0, 0}, {0, 5}, {30, 5}, {30, 0}};
const VekRawColldouble kCapsuleRadii{5};
const VekListValVekMathPoint2D kBullNose{{0, 0}, {0, 5}, {10, 5}, {10, 0}};
const VekRawColldouble kBullNoseRadii{1};

class SweepVolumeBOperatorTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopSweepVolume> ProfileForm(const VekListValVekMathPoint2D& points, const VekRawColldouble& radii,
                                                 const VekBodyMotion& motion) {
    return std::unique_ptr<VekTopSweepVolume>(
        VekCreateTopSweepVolume(&factory, &top_data, points, radii, VekMathOIJ, motion));
  }

  /// The swept solid, checked to be one valid closed lump.
  VekBody& Swept(VekTopSweepVolume& op) {
    VekBody& solid = op.RunForResult();
    EXPECT_THAT(solid, IsValidSolid());
    EXPECT_EQ(solid.GetLumps().size(), 1u);
    const OcctVerdict verdict = CheckWithOcct(solid);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    return solid;
  }
};

TEST_F(SweepVolumeBOperatorTest, TheCapsuleAlongYSweepsAStadiumPrismWithRoundEnds) {
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, Translation(40 * kY));
  // The capsule, plus its silhouette in the xz plane (a 20 by 10 rectangle and a disc of radius 5) times 40.
  const double expected = 20 * kPi * 25 + 4 * kPi * 125 / 3 + (200 + 25 * kPi) * 40;
  EXPECT_NEAR(expected, 13235.99, 0.01);
  EXPECT_NEAR(Volume(Swept(*op)), expected, expected * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, TheBullNoseAndAnObliqueMoveAcrossTheAxis) {
  const auto nose = ProfileForm(kBullNose, kBullNoseRadii, Translation(40 * kY));
  EXPECT_NEAR(Volume(Swept(*nose)), 4738.18, 4738.18 * 1e-3);
  // Along (1, 1, 0) / sqrt 2 the capsule moves 40 / sqrt 2 along its axis and as far across it.
  const auto oblique =
      ProfileForm(kCapsule, kCapsuleRadii, Translation(VekMathVector(1, 1, 0) * (40 / std::sqrt(2.0))));
  EXPECT_NEAR(Volume(Swept(*oblique)), 10892.84, 10892.84 * 1e-3);
}

TEST_F(SweepVolumeBOperatorTest, ARecordedRunReplaysToTheSameVolume) {
  const auto op = ProfileForm(kCapsule, kCapsuleRadii, Translation(40 * kY));
  const double volume = Volume(Swept(*op));
  VekNoxStream written;
  op->WriteInput(written);
  VekNoxStream stream(written.GetBytes());
  const std::unique_ptr<VekTopSweepVolume> loaded(
      static_cast<VekTopSweepVolume*>(VekLoadVekTopSweepVolume(stream, 1, 1)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_NEAR(Volume(Swept(*loaded)), volume, 1e-6 * volume);
}

TEST_F(SweepVolumeBOperatorTest, BadProfilesAreRefusedWithTheirKeys) {
  const struct {
    VekListValVekMathPoint2D points;
    VekRawColldouble radii;
    const char* key;
  } cases[] = {
      {{{0, 0}, {0, 5}, {10, 0}}, {1}, "VekKVXVolSwpIncorrectPoints_ERR_1100"},
      {{{0, 0}, {1, 5}, {10, 5}, {10, 0}}, {1}, "VekKVXVolSwpProfileEndPerp_ERR_1200"},
      {kBullNose, {0}, "VekKVXVolSwpSmallRadii_ERR_1400"},
      {kBullNose, {6}, "VekKVXVolSwpLargeRadius_ERR_1800"},
  };
  for (const auto& c : cases) {
    const auto op = ProfileForm(c.points, c.radii, Translation(40 * kY));
    const VekRef<VekError> error = VekCatch([&] { op->Run(); });
    ASSERT_NE(error, nullptr) << c.key;
    EXPECT_EQ(error->GetKey(), c.key);
    EXPECT_EQ(error->GetCatalogue(), "VekKorvex");
    EXPECT_EQ(op->GetResult(), nullptr);
  }
}

}  // namespace
