#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"
#include "sweptvolume/envelope_closer.h"
#include "sweptvolume/partial_result.h"

namespace {

using namespace korvex::sweptvolume;

// The sharp cylinder of radius 5 from x = 0 to 10, moved along y: its envelope is the planes z = 5 and z = -5 and the
// rectangles in x = 0 and x = 10, here in two skins as the envelope engine hands them over.
class EnvelopeCloserTest : public KernelTest {
 protected:
  static VekMathPoint P(double x, double z) { return {x, 0, z}; }

  VekBody& Snapshot(double y) { return Moved(Cylinder(kOrigin, 10 * kX, 5), y * kY); }

  std::vector<VekBody*> Skins(double length) {
    return {&Extrude(Polyline({P(0, -5), P(0, 5), P(10, 5)}), length * kY),
            &Extrude(Polyline({P(10, 5), P(10, -5), P(0, -5)}), length * kY)};
  }
};

TEST_F(EnvelopeCloserTest, AStretchClosesBetweenItsSnapshots) {
  VekVswpEnvelopeCloser closer(factory, top_data);
  VekVswpPartialResult keeper(1, factory, top_data);
  ASSERT_EQ(keeper.StartPiece(1), kVekOk);
  std::vector<VekBody*> skins = Skins(40), bodies = skins;
  VekBody* solid = closer.ClosePieceEnvelope(skins, bodies, &Snapshot(0), &Snapshot(40), false, &keeper);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(skins.empty() && bodies.empty());
  EXPECT_THAT(*solid, IsValidSolid());
  EXPECT_EQ(solid->GetDomains().size(), 1u);
  EXPECT_TRUE(CheckWithOcct(*solid).valid);
  EXPECT_NEAR(Volume(*solid), 250 * kPi + 4000, 1e-3);
  EXPECT_TRUE(keeper.IsSolid(solid));
  EXPECT_FALSE(keeper.PreviousCloseFailed());
  keeper.Forget(solid);
}

TEST_F(EnvelopeCloserTest, OlderLevelsSewTheEnvelopeOnAndTryTheOtherSide) {
  // Sewing starts on side 1 for an envelope without NURBS faces: of the envelope and its reverse, one closes at once
  // and the other only on the second attempt, with the other side.
  const VekRef<VekSoftwareConfiguration> older =
      GetNoxSoftwareConfiguration(VekNoxVersionLevel_VolSweep_through_VolSpread - 10);
  VekVswpEnvelopeCloser closer(factory, VekTopData(older.Get(), &journal));
  const std::vector<VekBody*> skins = Skins(40);
  VekBody& joined = Sew({*skins[0], *skins[1]});
  std::vector<bool> retried;
  for (VekBody* envelope : {&joined, &Reversed(joined)}) {
    const VekTraceCapture traces;
    VekBody* solid = closer.CloseEnvelope(&Snapshot(0), &Snapshot(40), envelope);
    ASSERT_NE(solid, nullptr);
    EXPECT_NEAR(Volume(*solid), 250 * kPi + 4000, 1e-3);
    retried.push_back(traces.GetText().find("Trying other Side") != std::string::npos);
  }
  EXPECT_NE(retried[0], retried[1]);
}

TEST_F(EnvelopeCloserTest, AFailedStretchLeavesItsPiecesToTheKeeper) {
  // The envelope stops 10 short of the tool at the end.
  VekVswpEnvelopeCloser closer(factory, top_data);
  VekVswpPartialResult keeper(1, factory, top_data);
  ASSERT_EQ(keeper.StartPiece(1), kVekOk);
  std::vector<VekBody*> skins = Skins(30), bodies = skins;
  VekBody &start = Snapshot(0), &end = Snapshot(40);
  EXPECT_EQ(closer.ClosePieceEnvelope(skins, bodies, &start, &end, false, &keeper), nullptr);
  EXPECT_TRUE(keeper.PreviousCloseFailed());
  EXPECT_TRUE(keeper.IsSolid(&start) && keeper.IsSolid(&end));
  VekBody *surfacic = nullptr, *solid = nullptr;
  ASSERT_EQ(keeper.GetPartialResults(surfacic, solid), kVekOk);
  EXPECT_EQ(surfacic->GetShells().size(), 4u);
  EXPECT_NEAR(Area(*surfacic), 4 * 10 * 30, 1e-6);
  EXPECT_EQ(solid->GetLumps().size(), 2u);
  EXPECT_NEAR(Volume(*solid), 2 * 250 * kPi, 1e-6);
}

TEST_F(EnvelopeCloserTest, VolumesUniteAndIntermediateUnionsGo) {
  VekVswpEnvelopeCloser closer(factory, top_data);
  const std::vector<VekBody*> solids = {&Box(kOrigin, {10, 10, 10}), &Box({10, 0, 0}, {20, 10, 10}),
                                        &Box({20, 0, 0}, {30, 10, 10})};
  VekBody* united = nullptr;
  EXPECT_TRUE(LeavesNothingBehind([&] {
    united = closer.UniteVolumes(solids);
    ASSERT_NE(united, nullptr);
    EXPECT_NEAR(Volume(*united), 3000, 1e-6);
    factory.Remove(united);
  }));
}

}  // namespace
