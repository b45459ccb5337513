/*
 * Checks how a keeper of partial sweep results counts pieces and closes, hands over what was
 * gathered when a close fails, and deletes what nobody claimed. Bodies are made in the fixture's
 * factory and registered with the keeper, which either merges them into a surfacic and a solid
 * result or removes them on clearing.
 */
#include <vek/topology/topology.h>

#include <algorithm>

#include "kit/fixtures.h"
#include "sweptvolume/partial_result.h"

namespace {

using korvex::sweptvolume::VekVswpPartialResult;

using PartialResultTest = KernelTest;

TEST_F(PartialResultTest, CountsPiecesAndClosesToTellTheFirstAndTheLast) {
  VekVswpPartialResult keeper(2, factory, top_data);
  EXPECT_EQ(keeper.StartPiece(0), kVekFail);
  ASSERT_EQ(keeper.StartPiece(1), kVekOk);
  EXPECT_TRUE(keeper.IsFirstClose());
  EXPECT_FALSE(keeper.IsLastClose());
  keeper.AddClose();
  keeper.EndClose(true);
  EXPECT_TRUE(keeper.PreviousCloseFailed());
  EXPECT_FALSE(keeper.IsFirstClose());
  ASSERT_EQ(keeper.StartPiece(2), kVekOk);
  // Two pieces and the added close make three closes; this ends the second, so the one still due
  // is the last.
  keeper.EndClose(false);
  EXPECT_FALSE(keeper.PreviousCloseFailed());
  EXPECT_TRUE(keeper.IsLastClose());
  // Piece 2 has already started, so going back to piece 1 is refused.
  EXPECT_EQ(keeper.StartPiece(1), kVekFail);
}

TEST_F(PartialResultTest, AFailedCloseLeavesTheToolAtBothEndsAndTheEnvelopeFaces) {
  // A ball moved 40 along z whose envelope did not close: the balls at both ends, and the tube between them.
  VekBody& start = Moved(Sphere(kOrigin, 5), VekMathVector());
  VekBody& end = Moved(Sphere(kOrigin, 5), 40 * kZ);
  VekBody& tube = Extrude(Circle(kOrigin, kZ, 5), 40 * kZ);
  VekBody *surfacic = nullptr, *solid = nullptr;
  {
    // The keeper lives only in this block: the results are examined after its destruction and must
    // outlive it.
    VekVswpPartialResult keeper(1, factory, top_data);
    EXPECT_EQ(keeper.GetPartialResults(surfacic, solid), kVekFail);
    ASSERT_EQ(keeper.StartPiece(1), kVekOk);
    keeper.SetHasPartialResults();
    keeper.AddSurfacics({&tube, nullptr});
    keeper.AddSolid(&start);
    keeper.AddSolid(&end);
    keeper.EndClose(true);
    EXPECT_TRUE(keeper.IsSolid(&start));
    ASSERT_EQ(keeper.GetPartialResults(surfacic, solid), kVekOk);
  }
  ASSERT_NE(surfacic, nullptr);
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(surfacic->GetName(), "Surfacic Partial Result");
  EXPECT_EQ(solid->GetName(), "Solid Partial Result");
  EXPECT_EQ(surfacic->GetShells().size(), 2u);
  // The tube's side alone: 2 pi * 5 * 40 = 400 pi, with no end discs.
  EXPECT_NEAR(Area(*surfacic), 400 * kPi, 1e-6);
  EXPECT_THAT(*solid, IsValidSolid());
  // The balls' centres are 40 apart and their radii sum to 10, so they stay two separate domains.
  EXPECT_EQ(solid->GetDomains().size(), 2u);
  EXPECT_NEAR(Volume(*solid), 2 * 500 * kPi / 3, 1e-6);
}

TEST_F(PartialResultTest, ClearingRemovesOnlyWhatIsNotForgotten) {
  VekBody& kept = Sphere(kOrigin, 5);
  VekBody& dropped = Sphere({20, 0, 0}, 5);
  // Compares addresses without dereferencing, so it may be asked about a body already deleted.
  const auto holds = [&](const VekBody* body) { return std::ranges::count(factory.GetObjects(), body) == 1; };
  VekVswpPartialResult keeper(1, factory, top_data);
  keeper.AddSolid(&kept);
  keeper.AddSolid(&dropped);
  // Must come before Clear, which removes the bodies still registered.
  keeper.Forget(&kept);
  keeper.Clear();
  EXPECT_NEAR(Volume(kept), 500 * kPi / 3, 1e-6);
  EXPECT_TRUE(holds(&kept));
  EXPECT_FALSE(holds(&dropped));
}

}  // namespace
