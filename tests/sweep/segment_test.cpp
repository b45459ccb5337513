/*
 * Checks sweeps whose section is a straight segment, fixed by two guides, by a guide with an angle
 * and a length, or by limiting elements, a middle guide or a point. Most tests define the sweep
 * through Segments or AtAngle, add lengths or limiters, run it, and compare the shell with an
 * area, point or surface type known from elementary geometry. The last test covers definitions
 * that leave the segment open or without a solution.
 */
#include <vek/geometry/laws/law_utilities.h>

#include "computed_sections_fixture.h"
#include "kit/journal.h"
#include "kit/replay.h"

namespace {

class SegmentSweepTest : public ComputedSectionsFixture {
 protected:
  SweepPtr Segments(const Guides& guides) { return Make(VekCreateFrFTopologicalSegmentSweep, guides); }

  // The angle is in radians and is measured from the plane z = 0. It fixes the direction only; the
  // caller still has to add a length or a limiter.
  SweepPtr AtAngle(VekBody& guide, double angle) {
    SweepPtr sweep = Segments({&guide});
    sweep->SetReferenceElement(Plane(kOrigin, kZ));
    sweep->SetAngularLaw(Constant(angle));
    return sweep;
  }
};

TEST_F(SegmentSweepTest, AxisAndHelixGiveAHelicoid) {
  Points helix;
  // A quarter turn of radius 10 that climbs by 20, through 25 points.
  for (int i = 0; i <= 24; ++i)
    helix.push_back({10 * std::cos(i * kPi / 48), 10 * std::sin(i * kPi / 48), i * 20.0 / 24});
  VekBody& axis = Line(kOrigin, {0, 0, 20});
  // The second helix runs the other way and comes in three edges; neither may change the surface.
  for (VekBody* outer : {&Spline(helix), &Reversed(Cut(Spline(helix), 3))}) {
    const SweepPtr sweep = Segments({&axis, outer});
    EXPECT_TRUE(RunsAndReplays(*sweep));
    const VekBody& helicoid = *sweep->GetResult();
    EXPECT_THAT(helicoid, IsValidShell());
    EXPECT_THAT(Area(helicoid), IsAbout(218.985));
    EXPECT_TRUE(AccountsForBorders(journal, helicoid, {&axis, outer}));
  }
}

TEST_F(SegmentSweepTest, CircleAtAnAngleGivesCylinderConeAndRing) {
  // With radius 10 and length 5, 90 degrees gives 2 * pi * 10 * 5. At 60 degrees the radius grows
  // from 10 to 12.5, so its mean is 11.25. At 0 the ring lies between 10 and 15.
  const struct {
    double angle, area;
    VekGeometricType type;
  } cases[] = {{90_deg, 314.159, VekGeometricType::kCylinder},
               {60_deg, kPi * 22.5 * 5, VekGeometricType::kCone},
               {0, kPi * 125, VekGeometricType::kPlane}};
  for (const auto& [angle, area, type] : cases) {
    const SweepPtr sweep = AtAngle(Circle(kOrigin, kZ, 10), angle);
    SetLengths(sweep, {Constant(5)});
    const VekBody& wall = Run(sweep);
    EXPECT_THAT(wall, IsValidShell());
    EXPECT_THAT(Area(wall), IsAbout(area));
    // The highest point of the wall is the rise of the segment, 5 * sin(angle). Clamping at 0
    // keeps rounding below the plane out of the measure.
    EXPECT_NEAR(Worst(wall, [](const VekMathPoint& p) { return std::max(p.z, 0.0); }), 5 * std::sin(angle),
                kResolution);
    for (const VekFace* face : wall.GetFaces()) EXPECT_EQ(face->GetSurface()->GetType(), type);
  }
}

TEST_F(SegmentSweepTest, SolutionsAreTheFourQuadrants) {
  // Angle atan2(3, 4) and length 5 put the far end 4 across and 3 up or down. The order of the
  // points is the numbering of the solutions, starting at 1.
  const VekMathPoint ends[] = {{10, -4, 3}, {10, 4, 3}, {10, 4, -3}, {10, -4, -3}};
  const SweepPtr sweep = AtAngle(Rail(0, 0), std::atan2(3, 4));
  SetLengths(sweep, {Constant(5)});
  for (int solution = 1; solution <= 4; ++solution) {
    sweep->SetSolutionChoice(solution);
    EXPECT_LT(Distance(ends[solution - 1], Run(sweep)), kResolution);
  }
  EXPECT_TRUE(sweep->ValidateCaseNumber(4));
  EXPECT_FALSE(sweep->ValidateCaseNumber(5));
}

TEST_F(SegmentSweepTest, LengthsProlongBothEndsAndAMiddleGuideHalvesTheSegment) {
  const SweepPtr prolonged = Segments({&Rail(0, 0), &Rail(10, 0)});
  SetLengths(prolonged, {Constant(2), Linear(0, 6)});
  const VekBody& wide = Run(prolonged);
  // The 10 between the guides grows by 2 on one side and by 0 to 6, on average 3, on the other: 15
  // over a length of 20.
  EXPECT_THAT(Area(wide), IsAbout(20 * 15));
  EXPECT_LT(Distance({0, -2, 0}, wide) + Distance({20, 16, 0}, wide), kResolution);

  const SweepPtr halved = Segments({&Rail(0, 0)});
  const Guides middle = {&Rail(3, 4)};
  halved->SetMiddleGuides(&middle);
  // The middle guide marks the halfway point (3, 4), so the segment ends at (6, 8) without any
  // length being given.
  EXPECT_LT(ShapeDistance(Run(halved), Extrude(Rail(0, 0), {0, 6, 8})), kResolution);
}

TEST_F(SegmentSweepTest, TurnsFromAFunctionalGuide) {
  const SweepPtr sweep = Segments({&Rail(0, 0)});
  // The functional guide gives only the direction from which the angle counts, here +y. Its
  // distance of 7 does not enter the length.
  const Guides aim = {&Rail(7, 0)};
  sweep->SetFunctionalGuides(&aim);
  sweep->SetAngularLaw(Constant(90_deg));
  SetLengths(sweep, {Constant(3)});
  EXPECT_LT(ShapeDistance(Run(sweep), Extrude(Rail(0, 0), {0, 0, 3})), kResolution);
}

TEST_F(SegmentSweepTest, EndsOnLimitingElements) {
  const SweepPtr between = AtAngle(Circle(kOrigin, kZ, 10), 90_deg);
  // On the cylinder of radius 10 the sphere lies at z = 10 - 14 = -4 and at 24, and the tilted
  // plane at 8 on average. The wall ends at the nearer crossing, so its mean height is 8 + 4 = 12.
  SetLimiters(between, {Plane({0, 0, 8}, {0.3, 0.1, 1}), &SkinOf(Sphere({0, 0, 10}, std::hypot(10, 14)))});
  const VekBody& wall = Run(between);
  EXPECT_THAT(wall, IsValidShell());
  EXPECT_THAT(Area(wall), IsAbout(20 * kPi * 12));

  const auto height = [](double x, double y) { return 10 + 0.002 * x * y; };
  VekBody& roof = HeightField(100, height);
  VekBody& guide = Moved(GuideB(), {10, 10, 0});
  const SweepPtr up_to_roof = AtAngle(guide, 80_deg);
  SetLimiters(up_to_roof, {&roof});
  const VekBody& draft = Run(up_to_roof);
  // The roof is curved, so points along the upper border are compared with its height function,
  // while the lower border must stay on the guide.
  const auto on_roof = [&](const VekMathPoint& p) { return std::abs(p.z - height(p.x, p.y)) < kResolution; };
  EXPECT_GE(std::ranges::count_if(SampleEdges(draft), on_roof), 17);
  EXPECT_LT(MaxDistance(guide, draft), kResolution);
}

TEST_F(SegmentSweepTest, APointIsAnApexOrWithAReferenceALevel) {
  VekBody& circle = Circle(kOrigin, kZ, 3);
  // A cone of radius 3 and height 4 has a slant height of 5, hence pi * 3 * 5.
  EXPECT_THAT(Area(Run(Segments({&circle, &Point({0, 0, 4})}))), IsAbout(kPi * 3 * 5));

  // With a reference and an angle the point only sets the height where the wall stops, so x = 50
  // has no effect: a cylinder of radius 3 and height 4.
  const SweepPtr sweep = Segments({&circle, &Point({50, 0, 4})});
  sweep->SetReferenceElement(Plane(kOrigin, kZ));
  sweep->SetAngularLaw(Constant(90_deg));
  EXPECT_THAT(Area(Run(sweep)), IsAbout(6 * kPi * 4));
}

TEST_F(SegmentSweepTest, ProlongsACurvedShellAlongItsTangents) {
  VekBody& skin = HeightField(40, [](double x, double y) { return 0.01 * x * x + 0.005 * x * y; });
  // The border follows the skin's edge at x = 40, where the height is 16 + 0.2 * y.
  VekBody& border = Spline({{40, 0, 16}, {40, 20, 20}, {40, 40, 24}});
  const SweepPtr sweep = Segments({&border});
  sweep->SetReferenceElement(&skin);
  sweep->SetLayDownRequest();
  SetLengths(sweep, {Constant(6)});
  const VekBody& strip = Run(sweep);
  EXPECT_THAT(strip, IsValidShell());
  // The strip has to lead away from the skin; one folded back over it would have its centre below
  // x = 40.
  EXPECT_GT(Center(strip).x, 41);
  // The expected normal is (-dz/dx, -dz/dy, 1) of the height function above.
  EXPECT_LT(WorstTilt(strip, border,
                      [](const VekMathPoint& p) { return VekMathVector(-0.02 * p.x - 0.005 * p.y, -0.005 * p.x, 1); }),
            0.5);
}

TEST_F(SegmentSweepTest, ConeOptionKeepsTheDraftOnAClimbingGuide) {
  const SweepPtr sweep = AtAngle(Bezier({{0, 0, 0}, {30, 0, 10}, {50, 30, 0}, {80, 30, 15}}), 60_deg);
  SetLengths(sweep, {Constant(5)});
  sweep->SetConeOption();
  // A face at 60 degrees to the plane z = 0 has a normal with |z| = cos(60 degrees) = 0.5,
  // wherever the guide climbs or falls. The absolute value leaves the side of the face open.
  for (const FaceSample& sample : SampleFaces(Run(sweep)))
    EXPECT_NEAR(std::abs(sample.normal.z), std::cos(60_deg), 2e-3);
}

TEST_F(SegmentSweepTest, TheJournalTellsTheEdgeOnTheGuideFromTheFarOne) {
  // A negative length puts the wall below the guide; the numbers in the journal must not swap with
  // it.
  for (const double length : {5.0, -5.0}) {
    VekBody& guide = GuideB();
    const SweepPtr sweep = AtAngle(guide, 90_deg);
    SetLengths(sweep, {Constant(length)});
    std::vector<std::pair<int, long>> heights;
    for (const VekEdge* edge : Run(sweep).GetEdges()) {
      // Edges for which the journal has no such information, like those at the ends of the wall,
      // are passed over.
      if (const auto info = journal.TrackObjectInfo(*edge))
        heights.emplace_back(info->GetNumber(), std::lround(edge->GetStartVertex()->GetPosition().z));
    }
    EXPECT_THAT(heights, testing::UnorderedElementsAre(std::pair(-2, 0L), std::pair(-1, std::lround(length))));
  }
}

TEST_F(SegmentSweepTest, SectionsAreBlendedAcrossASlightCreaseOfTheReferenceUnlessTold) {
  // The fold meets the guide at a slant, so the tangent planes of its two sides cut the section plane differently.
  const auto on_slope = [](double x, double y) { return VekMathPoint(x, y, 0.003 * (x - 20 - y)); };
  // The two faces meet along the line from (20, 0) to (30, 10), where on_slope gives exactly 0. At
  // (40, 0) the second one has risen by 0.06.
  VekBody& folded = Sew({Face(Polygon({{0, 0, 0}, {20, 0, 0}, {30, 10, 0}, {0, 10, 0}})),
                         Face(Polygon({{20, 0, 0}, on_slope(40, 0), on_slope(40, 10), {30, 10, 0}}))});
  const SweepPtr sweep = Segments({&Polyline({{0, 0, 0}, {20, 0, 0}, on_slope(40, 0)})});
  sweep->SetReferenceElement(&folded);
  sweep->SetLayDownRequest();
  SetLengths(sweep, {Constant(20)});
  const VekBody& strip = Run(sweep);
  EXPECT_THAT(strip, IsValidShell(kResolution));
  // At the crease, 20 beyond the guide, the first plane gives height 0 and the second 0.003 * 20 =
  // 0.06. The blended section lies midway, at 0.03.
  EXPECT_LT(Distance({20, -20, 0.03}, strip), kResolution);

  Adapter(sweep).SetNoCombDeformationOnC0Vertex();
  // Ratio 0.45 is near x = 18, just ahead of the crease at x = 20. Without blending the section
  // there keeps to the first plane, at height 0.
  const std::unique_ptr<VekListPtrVekCurve> section(sweep->GetAllProfiles(0.45));
  EXPECT_NEAR((*section)[1]->EvalPoint((*section)[1]->GetLimits().low).z, 0, 0.002);
}

TEST_F(SegmentSweepTest, ALawWithCornersSplitsTheFaces) {
  const SweepPtr sweep = AtAngle(GuideB(), 90_deg);
  // The height rises from 0 to 10 and falls back to 0, so its mean is 5 wherever the corner lies.
  // The fin narrows to a point at both ends of the guide.
  SetLengths(sweep, {VekLawUtilities(factory).CreatePiecewiseLinearLaw(std::array{0.0, 0.3, 1.0},
                                                                       std::array{0.0, 10.0, 0.0})});
  const VekBody& fin = Run(sweep);
  EXPECT_THAT(fin, IsValidShell());
  EXPECT_THAT(Area(fin), IsAbout(5 * kLengthOfB));
}

TEST_F(SegmentSweepTest, RefusesWhatDefinesNoSegment) {
  // The definition is made inside the callable, so a refusal counts whether it comes from making
  // the sweep or from running it.
  EXPECT_TRUE(Fails([&] { return Segments({}); }, "TopOpInSweepNoSelection_ERR_7007"));
  EXPECT_TRUE(Fails([&] { return Segments({&GuideB()}); }, kUndefined));
  // The angle gives a direction, but nothing says where the segment ends.
  EXPECT_TRUE(Fails([&] { return AtAngle(GuideB(), 1); }, kUndefined));
  EXPECT_TRUE(Fails([&] { return Segments({&Rail(0, 0), &Rail(1, 0), &Rail(2, 0)}); }, kUndefined));
  // Here the definition is complete, but a segment at angle 0 stays in the plane z = 0 and never
  // meets the limit at z = 5, so the error is a different one.
  const auto parallel_limit = [&] {
    SweepPtr sweep = AtAngle(GuideB(), 0);
    SetLimiters(sweep, {Plane({0, 0, 5}, kZ)});
    return sweep;
  };
  EXPECT_TRUE(Fails(parallel_limit, kNoSolution));
}

}  // namespace
