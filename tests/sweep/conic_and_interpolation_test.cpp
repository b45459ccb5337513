/*
 * Sweeps conic and interpolated sections across several guides, then checks that the shell touches
 * the guides, keeps the end slopes or matches a known shape. Each fixture wraps one kernel
 * creation function in a short helper, and tests add slopes or a spine to the returned sweep
 * before running it. Rails are placed by y and z, so expected values are worked out in that plane.
 */
#include "computed_sections_fixture.h"
#include "kit/replay.h"

namespace {

class ConicSweepTest : public ComputedSectionsFixture {
 protected:
  SweepPtr Conics(const Guides& guides) { return Make(VekCreateFrFTopologicalConicSweep, guides); }

  // The limit planes y = 10 and z = 10 hold the end tangents, which for guides at (10, 0) and (0,
  // 10) meet at (10, 10). Rho then places the arc between the chord's middle (5, 5) and that
  // corner.
  SweepPtr InCorner(VekBody& first, VekBody& last, VekLaw* rho) {
    SweepPtr sweep = Conics({&first, &last});
    sweep->SetLimitGuideSlopeCondition(1, Plane({0, 10, 0}, kY), Constant(0));
    sweep->SetLimitGuideSlopeCondition(2, Plane({0, 0, 10}, kZ), Constant(0));
    sweep->SetRhoLaw(rho);
    return sweep;
  }
};

TEST_F(ConicSweepTest, RhoOfACircleGivesACylinder) {
  // With this rho the arc's middle is 5 + 5 * 0.4142 = 7.071 in y and z, which is 10 from the
  // axis.
  const SweepPtr sweep = InCorner(Rail(10, 0), Rail(0, 10), Constant(std::sqrt(2) - 1));
  EXPECT_TRUE(RunsAndReplays(*sweep));
  EXPECT_LT(Worst(*sweep->GetResult(), [](const VekMathPoint& p) { return std::hypot(p.y, p.z) - 10; }), kResolution);
}

TEST_F(ConicSweepTest, HoldsWanderingGuidesAndTheirSlopes) {
  // Each bend stays within its guide's limit plane, along z in y = 10 and along y in z = 10.
  VekBody& first = BentRail(10, 0, {0, 0, 4});
  VekBody& last = BentRail(0, 10, {0, -5, 0});
  const SweepPtr sweep = InCorner(first, last, Linear(0.3, 0.7));
  sweep->SetSpine(&Rail(0, 0));
  const VekBody& corner = Run(sweep);
  EXPECT_THAT(corner, IsValidShell());
  EXPECT_LT(MaxDistance(first, corner) + MaxDistance(last, corner), kResolution);
  EXPECT_LT(WorstTilt(corner, first, [](const VekMathPoint&) { return kY; }), 0.5);
  EXPECT_LT(WorstTilt(corner, last, [](const VekMathPoint&) { return kZ; }), 0.5);
  // Rho has reached 0.7 at this end: 5 + 5 * 0.7 = 8.5.
  EXPECT_LT(Distance({20, 8.5, 8.5}, corner), kResolution);
}

TEST_F(ConicSweepTest, AnyFiveConditionsGiveTheEllipse) {
  const std::vector<double> cases[] = {
      {0, 50, 120}, {0, 100, 180}, {0, 40, 90, 250}, {10, 30, 70, 100, 140}, {0, 80, 150, 220, 300}};
  for (const std::vector<double>& degrees : cases) {
    Guides guides;
    for (const double angle : degrees)
      guides.Append(&Rail(8 * std::cos(VekDegreesToRadians(angle)), 3 * std::sin(VekDegreesToRadians(angle))));
    const SweepPtr sweep = Conics(guides);
    const auto set_slope = [&](int guide) {
      const double angle = VekDegreesToRadians(degrees[guide - 1]);
      // The normal is the gradient direction of the ellipse with half axes 8 and 3 at this guide.
      sweep->SetLimitGuideSlopeCondition(guide, Plane(kOrigin, {0, std::cos(angle) / 8, std::sin(angle) / 3}),
                                         Constant(0));
    };
    // Slopes make up the five conditions: three guides take both ends, four only the last, five
    // none.
    if (degrees.size() < 5) set_slope(guides.Size());
    if (degrees.size() < 4) set_slope(1);
    const VekBody& shell = Run(sweep);
    EXPECT_LT(Worst(shell, [](const VekMathPoint& p) { return std::hypot(p.y / 8, p.z / 3) - 1; }), 1e-4)
        << degrees.back();
    for (const VekGeometry* guide : guides) EXPECT_LT(MaxDistance(*guide->As<VekBody>(), shell), kResolution);
  }
}

TEST_F(ConicSweepTest, RefusesWhatDefinesNoConic) {
  EXPECT_TRUE(Fails([&] { return Conics({&Rail(0, 0), &Rail(1, 1), &Rail(2, 0)}); }, kUndefined));
  // Rho must stay below 1; 1.2 would put the arc's middle at 11, beyond the tangents' corner.
  EXPECT_TRUE(Fails([&] { return InCorner(Rail(10, 0), Rail(0, 10), Constant(1.2)); }, kNoSolution));
  EXPECT_TRUE(Fails(
      [&] {
        // One ellipse does pass through all five points, but no arc of it meets them in guide
        // order.
        return Conics({&Rail(0, 0), &Rail(1, 1), &Rail(2, -1), &Rail(3, 1), &Rail(4, 0)});
      },
      kNoSolution));
}

class InterpolationSweepTest : public ComputedSectionsFixture {
 protected:
  SweepPtr Through(const Guides& guides) { return Make(VekCreateFrFTopologicalInterpolationSweep, guides); }
};

TEST_F(InterpolationSweepTest, StackedGuidesGiveAWall) {
  const VekBody& wall = Run(Through({&GuideB(), &Moved(GuideB(), 10 * kZ), &Moved(GuideB(), 20 * kZ)}));
  EXPECT_THAT(wall, IsValidShell());
  EXPECT_THAT(Area(wall), IsAbout(1731.933));
}

TEST_F(InterpolationSweepTest, HoldsSkewLinesAndEndSlopes) {
  // The third line runs from x = 20 back to 0, against its neighbours.
  VekBody* lines[] = {&Rail(0, 0), &Line({0, 4, 3}, {20, 6, 1}), &Line({20, 9, 6}, {0, 10, 2}),
                      &Line({0, 14, 5}, {20, 16, 5})};
  const SweepPtr sweep = Through({lines[0], lines[1], lines[2], lines[3]});
  // The run without slopes must come first, as the same sweep is reused and keeps the slopes once
  // set.
  for (const bool with_slopes : {false, true}) {
    if (with_slopes) {
      sweep->SetLimitGuideSlopeCondition(1, Plane(kOrigin, kZ), Constant(90_deg));
      sweep->SetLimitGuideSlopeCondition(4, Plane(kOrigin, kZ), Constant(0));
    }
    const VekBody& sheet = Run(sweep);
    EXPECT_THAT(sheet, IsValidShell());
    for (const VekBody* line : lines) EXPECT_LT(MaxDistance(*line, sheet), kResolution);
    // Comparing with the flag also demands that the tilt be missed without slopes, so the
    // conditions are shown to matter.
    EXPECT_EQ(WorstTilt(sheet, *lines[0], [](const VekMathPoint&) { return kY; }) < 0.5, with_slopes);
    EXPECT_EQ(WorstTilt(sheet, *lines[3], [](const VekMathPoint&) { return kZ; }) < 0.5, with_slopes);
  }
}

TEST_F(InterpolationSweepTest, ClosedGuidesGiveAVase) {
  VekBody* rings[] = {&Circle(kOrigin, kZ, 10), &Ellipse(VekMathPlane({0, 0, 8}, kY, kX), 14, 12),
                      &Circle({1, 0, 20}, kZ, 6)};
  const VekBody& vase = Run(Through({rings[0], rings[1], rings[2]}));
  EXPECT_THAT(vase, IsValidShell());
  for (const VekBody* ring : rings) EXPECT_LT(MaxDistance(*ring, vase), kResolution);
  double border = 0;
  for (const VekEdge* edge : vase.GetFreeEdges()) border += Length(*edge);
  // Only the end circles may be free: 2 * pi * (10 + 6). An open seam would add its length.
  EXPECT_THAT(border, IsAbout(32 * kPi));
}

}  // namespace
