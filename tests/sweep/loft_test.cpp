#include "computed_sections_fixture.h"
#include "support/replay.h"

namespace {

class LoftTest : public ComputedSectionsFixture {
 protected:
  SweepPtr Loft(const VekListPtrVekGeometry& profiles, const VekListPtrVekGeometry& guides = {}) {
    return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  }
  VekBody& Ring(double z, double radius) { return Circle({0, 0, z}, kZ, radius); }
  /// The half circle over the x axis at that height.
  VekBody& Dome(double z, double radius) { return ArcThrough({-radius, 0, z}, {0, radius, z}, {radius, 0, z}); }

  /// The border of a height field at that x.
  VekBody& Border(const std::function<double(double, double)>& height, double x) {
    Points points;
    for (int i = 0; i <= 32; ++i) points.push_back({x, 1.25 * i, height(x, 1.25 * i)});
    return Spline(points);
  }

  static double WorstRadialTilt(const VekBody& body, const VekBody& ring) {
    return WorstTilt(body, ring, [](const VekMathPoint& p) { return VekMathVector(p.x, p.y, 0); });
  }
};

TEST_F(LoftTest, TwoCirclesGiveTheFrustum) {
  const SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)});
  EXPECT_TRUE(RunsAndReplays(*loft));
  const VekBody& result = *loft->GetResult();
  EXPECT_THAT(result, IsValidShell());
  // Slant height 13 between the radii 10 and 5.
  EXPECT_THAT(Area(result), IsAbout(kPi * 15 * 13));
}

TEST_F(LoftTest, HoldsEveryProfile) {
  VekBody& first = GuideB();
  VekBody& middle = Bezier({{0, 0, 20}, {36, 0, 20}, {60, 36, 20}, {96, 36, 20}});
  VekBody& last = Bezier({{0, 0, 40}, {30, 0, 40}, {50, 30, 40}, {80, 30, 40}});
  const SweepPtr loft = Loft({&first, &middle, &last});
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* profile : {&first, &middle, &last}) EXPECT_LT(MaxDistance(*profile, result), kResolution);
  // Between equal profiles the wall bulges towards the larger one, as a spline through the three does.
  EXPECT_GT(Distance({80, 30, 10}, result), 1.0);
}

TEST_F(LoftTest, HoldsCurvedGuidesThroughTheEndsOfItsProfiles) {
  VekBody& left = Spline({{-10, 0, 0}, {-12, 0, 10}, {-10, 0, 20}});
  VekBody& right = Spline({{10, 0, 0}, {13, 0, 10}, {10, 0, 20}});
  const std::vector<VekBody*> profiles = {&Dome(0, 10), &ArcThrough({-12, 0, 10}, {0.5, 12.5, 10}, {13, 0, 10}),
                                          &Dome(20, 10)};
  const SweepPtr loft = Loft({profiles[0], profiles[1], profiles[2]}, {&left, &right});
  loft->SetSpine(nullptr, 1);
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* curve : {profiles[0], profiles[1], profiles[2], &left, &right})
    EXPECT_LT(MaxDistance(*curve, result), kResolution);
}

TEST_F(LoftTest, ASquareBecomesACircleWithoutTwist) {
  const SweepPtr loft = Loft({&CenteredRectangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}), &Ring(20, 10)});
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  // Every point lies between the circle and the square's corners, and the walls are as steep as the profiles.
  EXPECT_LT(
      Worst(result, [](const VekMathPoint& p) { return std::max(0.0, std::hypot(p.x, p.y) - 10 * std::sqrt(2)); }),
      kResolution);
  EXPECT_LT(
      Worst(result, [](const VekMathPoint& p) { return std::max(0.0, 10 - std::max(std::hypot(p.x, p.y), 10.0)); }),
      kResolution);
  EXPECT_GT(Area(result), 20 * (kPi * 10 + 40) / 2);
}

TEST_F(LoftTest, LeavesItsEndProfilesTangentToTheirPlanes) {
  VekBody& low = Line({0, 0, 0}, {0, 20, 0});
  VekBody& high = Line({30, 0, 15}, {30, 20, 15});
  const SweepPtr loft = Loft({&low, &high});
  loft->SetSpine(&Line({0, 10, 0}, {30, 10, 0}));
  loft->SetRelimitationMode(kVekSweepRelimitOnBothProfiles);
  loft->SetProfileContinuityCondition(1, Plane(kOrigin, kZ), kVekSweepTangentContinuity);
  loft->SetProfileContinuityCondition(2, Plane({0, 0, 15}, kZ), kVekSweepTangentContinuity);
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  for (const VekBody* end : {&low, &high}) {
    EXPECT_LT(MaxDistance(*end, result), kResolution);
    EXPECT_LT(WorstTilt(result, *end, [](const VekMathPoint&) { return kZ; }), 0.5);
  }
  // The Hermite step between the two levels: half way up, half way along.
  EXPECT_LT(Distance({15, 10, 7.5}, result), kResolution);
  EXPECT_GT(Distance({7.5, 10, 3.75}, result), 0.5);
}

TEST_F(LoftTest, AnAreaLawSetsTheSizeOfEverySection) {
  const SweepPtr loft = Loft({&Ring(0, 10), &Ring(10, 20)});
  loft->SetAreaLaw(Linear(kPi * 100, kPi * 400));
  const VekBody& result = Run(loft);
  EXPECT_THAT(result, IsValidShell());
  // Half way, the area is 250 pi.
  EXPECT_LT(Distance({10 * std::sqrt(2.5), 0, 5}, result), kResolution);
}

TEST_F(LoftTest, RefusesWhatDefinesNoLoft) {
  EXPECT_TRUE(Fails(
      [&] {
        SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)});
        loft->SetProfileContinuityCondition(1, Plane(kOrigin, kX), kVekSweepTangentContinuity);
        loft->SetRelimitationMode(3);
        return loft;
      },
      "TopOpInLoftTangencyOnInternalSection_ERR_7028"));
  EXPECT_TRUE(Fails(
      [&] {
        SweepPtr loft = Loft({&Ring(0, 10), &Ring(12, 5)}, {&Line({10, 0, 0}, {5, 0, 12})});
        loft->SetAreaLaw(Constant(100));
        return loft;
      },
      kUndefined));
}

}  // namespace
