/*
 * Sweeps a profile along two guide curves and checks the resulting shell by validity, area and
 * distance from known points. The fixture builds an operator from one profile and two guides; the
 * tests adjust its options before running it, then measure the result. Expected points come from
 * scaling the arch by the distance between the guides.
 */
#include <vek/geometry/curves/curve.h>
#include <vek/modeling/analysis/body_distance.h>

#include "kit/errors.h"
#include "sweep_fixture.h"

namespace {

class BiRailSweep : public SweepFixture {
 protected:
  VekBody& FirstGuide() { return Line(kOrigin, {20, 0, 0}); }
  /// A half circle from the origin to (0, 10, 0).
  VekBody& Arch() { return ArcThrough(kOrigin, {0, 5, 5}, {0, 10, 0}); }

  SweepPtr BiRail(VekBody& profile, VekBody& first, VekBody& second) {
    const VekListPtrVekGeometry guides{&first, &second}, profiles{&profile};
    return SweepPtr(VekCreateFrFTopologicalSweep(&factory, &top_data, &guides, &profiles));
  }
  static double Distance(const VekMathPoint& point, const VekBody& body) {
    return VekDistanceMinPtBody(body).DistanceTo(point);
  }
};

TEST_F(BiRailSweep, TheProfileGrowsWithTheDistanceOfTheGuides) {
  // Apexes follow from the arch's 10 wide, 5 high shape: at x = 20 the first guides are 20 apart,
  // so the apex is 10 up, midway between them. The Bezier reaches y = 15 at its middle, giving
  // 7.5.
  const std::pair<VekBody*, VekMathPoint> cases[] = {
      {&Line({0, 10, 0}, {20, 20, 0}), {20, 10, 10}},
      {&Line({20, 20, 0}, {0, 10, 0}), {20, 10, 10}},
      {&Cut(Line({0, 10, 0}, {20, 20, 0}), 3), {20, 10, 10}},
      {&Line({0, 10, 0}, {20, 0, 0}), {10, 2.5, 2.5}},
      {&Bezier({{0, 10, 0}, {10, 20, 0}, {20, 10, 0}}), {10, 7.5, 7.5}},
  };
  for (const auto& [second, apex] : cases) {
    const VekBody& result = Run(BiRail(Arch(), FirstGuide(), *second));
    EXPECT_THAT(result, IsValidShell());
    EXPECT_LT(Distance(apex, result), 1e-3);
    const VekCurve& guide = CurveOf(*second);
    // The surface must also follow the second guide away from its ends.
    EXPECT_LT(Distance(guide.EvalPoint(guide.GetLimits().At(0.3)), result), 1e-3);
  }
}

TEST_F(BiRailSweep, AnchorsAndScalingAreTheCallersChoice) {
  const SweepPtr rigid = BiRail(Arch(), FirstGuide(), Line({0, 10, 0}, {20, 20, 0}));
  rigid->SetProfileScalingOption(0);
  EXPECT_THAT(Area(Run(rigid)), IsAbout(5 * kPi * 20));

  // The end of the arch and its apex.
  const SweepPtr anchored = BiRail(Arch(), FirstGuide(), Line({0, 5, 5}, {20, 10, 10}));
  // The anchors start 5√2 apart and the guides end 10√2 apart, so the section doubles and the
  // arch's free end lands at y = 20.
  anchored->SetAnchorPoints(kOrigin, {0, 5, 5});
  EXPECT_LT(Distance({20, 20, 0}, Run(anchored)), 1e-3);
}

TEST_F(BiRailSweep, ClosedGuidesCloseTheSurfaceAndCrossingGuidesDefineNoSection) {
  // A radius between two concentric circles sweeps the annulus between them.
  const VekBody& annulus = Run(BiRail(Line({10, 0, 0}, {20, 0, 0}), Circle(kOrigin, kZ, 10), Circle(kOrigin, kZ, 20)));
  EXPECT_THAT(annulus, IsValidShell());
  EXPECT_THAT(Area(annulus), IsAbout(kPi * (400 - 100)));
  // Where the guides meet, the section would be a point.
  const SweepPtr crossing = BiRail(Arch(), FirstGuide(), Line({0, 10, 0}, {20, -10, 0}));
  EXPECT_TRUE(VekCatch([&] { crossing->Run(); }));
  EXPECT_EQ(crossing->GetResult(), nullptr);
}

TEST_F(BiRailSweep, GuidesMustHaveAsManyEdgesWithoutHomogenization) {
  const SweepPtr sweep = BiRail(Arch(), FirstGuide(), Cut(Line({0, 10, 0}, {20, 20, 0}), 2));
  sweep->SetBehaviourMode(kVekSweepGuidesHomogenizationOff);
  EXPECT_THAT([&] { sweep->Run(); }, ThrowsId(7061));
}

}  // namespace
