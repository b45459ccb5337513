/*
 * Checks circular sweeps by comparing the resulting shells with areas, centroids and points worked
 * out from geometry. One operator takes guide curves whose number, together with a radius law,
 * angles or a slope condition, decides how the circle is defined; the other places a circle
 * through a wire and against a skin. Settings go on a sweep before it runs, and several tests
 * change one setting and run the same operator again. Refused input is told apart by message:
 * kUndefined for too few or too many conditions, kNoSolution for conditions that cannot be met.
 */
#include <korvex/sweep/wire_skin_circle_sweep.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/recognition.h>

#include "computed_sections_fixture.h"
#include "kit/journal.h"
#include "kit/replay.h"

namespace {

class CircleSweepTest : public ComputedSectionsFixture {
 protected:
  // Leaving out the radius sets no law at all, which three guides rely on: a law on top of them is
  // expected to fail as kUndefined.
  SweepPtr Circles(const Guides& guides, VekLaw* radius = nullptr) {
    SweepPtr sweep = Make(VekCreateFrFTopologicalCircleSweep, guides);
    if (radius) sweep->SetRadiusLaw(radius);
    return sweep;
  }

  // The wire goes in twice, before and after the skin. The returned pointer owns the operator.
  std::unique_ptr<VekTopSweepWireSkinCircle> WireSkin(VekBody& wire, VekBody& skin, VekLaw* radius) {
    return std::unique_ptr<VekTopSweepWireSkinCircle>(
        VekCreateTopSweepWireSkinCircleVariable(&factory, &top_data, &wire, &skin, &wire, radius));
  }

  VekBody& Floor() { return Face(Rectangle({-20, -20, 0}, 120, 80)); }
};

TEST_F(CircleSweepTest, CentreAndRadiusGiveTubes) {
  const VekBody& cone = Run(Circles({&Line(kOrigin, {4, 0, 0})}, Linear(2, 5)));
  // A cone frustum of radii 2 and 5 and height 4 has slant 5, so its side is pi * (2 + 5) * 5 =
  // 109.956.
  EXPECT_THAT(Area(cone), IsAbout(109.956));
  for (const VekFace* face : cone.GetFaces()) EXPECT_TRUE(face->GetSurface()->As<VekCone>());

  VekBody& guide = GuideB();
  const SweepPtr sweep = Circles({&guide}, Constant(2));
  EXPECT_TRUE(RunsAndReplays(*sweep));
  const VekBody& tube = *sweep->GetResult();
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), IsAbout(1088.206));
  EXPECT_TRUE(AccountsForBorders(journal, tube, {&guide}));

  sweep->SetClosureMode();
  // The same number as the area is no slip: at radius 2, the side 2 * pi * r * L and the volume pi
  // * r * r * L both equal 4 * pi * L.
  EXPECT_THAT(Volume(Run(sweep)), IsAbout(1088.206));
}

TEST_F(CircleSweepTest, ClosedAndPointedTubesAreWatertight) {
  VekBody& loop = ClosedSpline({{30, 0, 0}, {0, 25, 8}, {-30, 0, -3}, {0, -20, 6}});
  const VekBody& ring = Run(Circles({&loop}, Constant(2)));
  EXPECT_THAT(ring, IsValidShell());
  EXPECT_EQ(CountFreeEdges(ring), 0);
  EXPECT_THAT(Area(ring), IsAbout(4 * kPi * Length(loop)));

  const VekBody& horn = Run(Circles({&GuideQ()}, Linear(0, 3)));
  EXPECT_THAT(horn, IsValidShell());
  EXPECT_EQ(CountFreeEdges(horn), 2);
}

TEST_F(CircleSweepTest, CanonicDetectionFindsASphere) {
  // With x = 6w this is r * r = 100 - x * x, a sphere of radius 10 about the origin. The zone
  // between x = 0 and x = 6 has area 2 * pi * 10 * 6 = 120 * pi.
  const auto radius = [](double w) { return std::sqrt(100 - 36 * w * w); };
  const SweepPtr sweep =
      Circles({&Line(kOrigin, {6, 0, 0})}, VekLawUtilities(factory).CreateApproximateLaw(radius, {0, 1}, 1e-5));
  sweep->SetCanonicSurfacesDetection();
  const VekBody& zone = Run(sweep);
  EXPECT_THAT(zone, IsValidShell());
  EXPECT_THAT(Area(zone), IsAbout(120 * kPi));
  for (const VekFace* face : zone.GetFaces()) EXPECT_TRUE(face->GetSurface()->As<VekSphere>());
}

TEST_F(CircleSweepTest, AnglesCutASectorAndASecondRadiusMakesEllipses) {
  const SweepPtr sector = Circles({&Rail(0, 0)}, Constant(2));
  sector->SetReferenceElement(Plane(kOrigin, kZ));
  SetAngles(sector, {Constant(0), Constant(90_deg)});
  const VekBody& quarter = Run(sector);
  EXPECT_THAT(Area(quarter), IsAbout(20 * kPi));
  // The centroid of a quarter arc lies 2r / pi from the centre along both axes, here 4 / pi. The
  // signs pin the sector to negative y and positive z.
  EXPECT_THAT(Center(quarter), IsAt({10, -4 / kPi, 4 / kPi}, kResolution));

  const SweepPtr oval = Circles({&Rail(0, 0)}, Constant(4));
  oval->SetReferenceElement(Plane(kOrigin, kZ));
  // The law of 4 becomes the half axis along y and this length of 2 the one along z.
  SetLengths(oval, {Constant(2)});
  EXPECT_LT(Worst(Run(oval), [](const VekMathPoint& p) { return std::hypot(p.y / 4, p.z / 2) - 1; }), kResolution);
}

TEST_F(CircleSweepTest, ArcsRunThroughThreeGuides) {
  // The second guide is cut and runs backwards, so the sweep has to match guides of differing
  // extent and direction.
  VekBody* guides[] = {&BentRail(0, 0, {0, -2, 1}), &Reversed(Cut(BentRail(4, 4, {0, 1, 3}), 2)),
                       &BentRail(10, 0, {0, 4, -2})};
  const SweepPtr sweep = Circles({guides[0], guides[1], guides[2]});
  sweep->SetSpine(&Rail(0, 0));
  const VekBody& vault = Run(sweep);
  EXPECT_THAT(vault, IsValidShell());
  for (const VekBody* guide : guides) EXPECT_LT(MaxDistance(*guide, vault), kResolution);
  const std::unique_ptr<VekListPtrVekCurve> section(sweep->GetAllProfiles(0.3));
  const VekCurve& arc = *(*section)[1];
  EXPECT_TRUE(VekRecognizeCircle(arc, arc.GetLimits(), 1e-6));
  EXPECT_LT(Distance(arc.EvalPoint(arc.GetLimits().At(0.7)), vault), kResolution);
}

TEST_F(CircleSweepTest, ArcsMayFlattenAndShrinkToAPoint) {
  // This guide climbs from z = -2 to z = 2 between rails at z = 0, so the arc flattens to a
  // straight segment at x = 10 and then bulges the other way.
  VekBody& crossing = Line({0, 5, -2}, {20, 5, 2});
  const VekBody& wave = Run(Circles({&Rail(0, 0), &crossing, &Rail(10, 0)}));
  EXPECT_THAT(wave, IsValidShell());
  EXPECT_LT(MaxDistance(crossing, wave), kResolution);

  const SweepPtr tip = Circles({&Line(kOrigin, {4, 3, 0}), &Line(kOrigin, {4, 0, 3}), &Line(kOrigin, {4, -3, 0})});
  tip->SetSpine(&Line(kOrigin, {4, 0, 0}));
  // At x = 4 the guides span a half circle of radius 3, and the slant is 5, which gives half a
  // cone.
  EXPECT_THAT(Area(Run(tip)), IsAbout(kPi * 3 * 5 / 2));
}

TEST_F(CircleSweepTest, TwoGuidesAndARadiusHaveFourSolutions) {
  const SweepPtr sweep = Circles({&Rail(-3, 0), &Rail(3, 0)}, Constant(5));
  // Guides at y = -3 and 3 with radius 5 put the centre at z = -4 or 4. The short arcs peak at -4
  // + 5 = 1 and 4 - 5 = -1, the long ones at 9 and -9; the order here is that of the solution
  // numbers.
  const double apexes[] = {1, -1, 9, -9};
  for (int solution = 1; solution <= 4; ++solution) {
    sweep->SetSolutionChoice(solution);
    EXPECT_LT(Distance({10, 0, apexes[solution - 1]}, Run(sweep)), kResolution) << solution;
  }
  // Once the radius drops below 3, half the distance between the guides, no circle reaches both.
  sweep->SetRadiusLaw(Linear(5, 2));
  EXPECT_FALSE(sweep->ValidateCaseNumber(1));
  EXPECT_THAT([&] { sweep->Run(); }, testing::ThrowsMessage<VekException>(testing::HasSubstr(kNoSolution)));
}

TEST_F(CircleSweepTest, TwoGuidesAndASlope) {
  VekBody& foot = BentRail(0, 0, {0, -3, 0});
  VekBody& top = BentRail(6, 6, {0, 0, 2});
  const SweepPtr sweep = Circles({&foot, &top});
  sweep->SetSpine(&Rail(0, 0));
  // At x = 0 the arc leaves (0, 0) flat and must reach (6, 6) in y and z, so its centre is (0, 6)
  // and its radius 6. Solution 2 is the rest of that circle, hence the point at y = -6.
  sweep->SetLimitGuideSlopeCondition(1, Plane(kOrigin, kZ), Constant(0));
  const VekBody& fillet = Run(sweep);
  EXPECT_LT(MaxDistance(top, fillet), kResolution);
  EXPECT_LT(WorstTilt(fillet, foot, [](const VekMathPoint&) { return kZ; }), 0.5);
  EXPECT_LT(Distance({0, 6 * std::sqrt(0.5), 6 - 6 * std::sqrt(0.5)}, fillet), kResolution);
  sweep->SetSolutionChoice(2);
  EXPECT_LT(Distance({0, -6, 6}, Run(sweep)), kResolution);
}

TEST_F(CircleSweepTest, WireOnASkinGivesATubeThatRestsOnIt) {
  VekBody& wire = GuideB();
  VekBody& floor = Floor();
  const auto sweep = WireSkin(wire, floor, Linear(2, 4));
  const VekBody& tube = Run(sweep);
  EXPECT_THAT(tube, IsValidShell());
  EXPECT_LT(MaxDistance(wire, tube), kResolution);
  EXPECT_LT(WorstTilt(tube, wire, [](const VekMathPoint&) { return kZ; }), 0.5);
  // Top and side points at both ends: the circle rests on the floor, so its centre is one radius
  // above the wire, at z = 2 and z = 4.
  for (const VekMathPoint point : {VekMathPoint(0, 0, 4), {0, 2, 2}, {80, 30, 8}, {80, 26, 4}})
    EXPECT_LT(Distance(point, tube), kResolution);
  EXPECT_TRUE(AccountsForBorders(journal, tube, {&wire, &floor}));
  sweep->SetSolutionChoice(2);
  EXPECT_LT(Distance({0, 0, -4}, Run(sweep)), kResolution);
}

TEST_F(CircleSweepTest, AWireThatStraysFromItsSkinByLessThanALayDownBridgesRestsOnIt) {
  // A spline through points of a helix on a cylinder of radius 10, the last of them pushed off by up to 0.002.
  VekBody& skin = SkinOf(Cylinder({0, 0, -5}, {0, 0, 40}, 10));
  for (const double stray : {0.0, 0.0013, 0.002}) {
    SCOPED_TRACE(stray);
    Points points;
    for (int i = 0; i <= 12; ++i) {
      const double t = 0.25 * i;
      const double radius = i == 12 ? 10 + stray : 10;
      points.push_back({radius * std::cos(t), radius * std::sin(t), 2 * t});
    }
    VekBody& wire = Spline(points);
    const VekBody& tube = Run(WireSkin(wire, skin, Constant(2)));
    EXPECT_THAT(tube, IsValidShell());
    // The tube may follow the skin rather than the stray end of the wire, so the allowed gap grows
    // with the stray.
    EXPECT_LT(MaxDistance(wire, tube), stray + kResolution);
    // Tangent to the cylinder along the wire: the tube's axis runs 2 away from the cylinder, inside or outside it.
    double nearest = VekMathInfinite;
    for (const VekMathPoint& point : SampleEdges(tube))
      nearest = std::min(nearest, std::abs(std::hypot(point.x, point.y) - 10));
    EXPECT_LT(nearest, stray + kResolution);
  }
}

TEST_F(CircleSweepTest, WireOffASkinGivesTheArcToTheContact) {
  // The centre is 3 above the floor and 3 from the wire, so it sits level with the wire and the
  // arc down to the contact is a quarter turn.
  EXPECT_THAT(Area(Run(WireSkin(Rail(0, 3), Floor(), Constant(3)))), IsAbout(20 * 3 * kPi / 2));

  // The centre is 8 from the axis of the cylinder and 3 from the wire.
  const VekBody& cove = Run(WireSkin(Rail(0, 8), SkinOf(Cylinder({-20, 0, 0}, {60, 0, 0}, 5)), Constant(3)));
  // Axis, centre and wire form a triangle with sides 8, 8 and 3; the angle at the centre has
  // cosine 1.5 / 8.
  EXPECT_THAT(Area(cove), IsAbout(20 * 3 * std::acos(1.5 / 8)));

  // A circle of radius 3 spans at most 6, short of the 7 between wire and floor.
  const auto too_far = WireSkin(Rail(0, 7), Floor(), Constant(3));
  EXPECT_TRUE(FailsCleanly([&] { too_far->Run(); }, kNoSolution));
}

TEST_F(CircleSweepTest, RefusesWhatDefinesNoCircle) {
  EXPECT_TRUE(Fails([&] { return Circles({&GuideB()}); }, kUndefined));
  EXPECT_TRUE(Fails([&] { return Circles({&Rail(0, 0), &Rail(4, 0)}); }, kUndefined));
  EXPECT_TRUE(Fails([&] { return Circles({&Rail(0, 0), &Rail(2, 2), &Rail(4, 0)}, Constant(2)); }, kUndefined));
  // The guides are in line but the second is not between the others, so unlike the flattened arc
  // above no segment runs through them in order.
  EXPECT_TRUE(Fails([&] { return Circles({&Rail(0, 0), &Rail(6, 0), &Rail(4, 0)}); }, kNoSolution));
  // The radius reaches zero halfway and turns negative.
  EXPECT_TRUE(Fails([&] { return Circles({&GuideB()}, Linear(1, -1)); }, kNoSolution));
}

}  // namespace
