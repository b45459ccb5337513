/*
 * Sweeps one profile along one guide and checks the body that comes back against a closed form,
 * the guide or the journal. A test builds its bodies with the fixture's helpers, makes the
 * operator with Sweep, sets its options and calls Run. Several tests then reset the operator
 * before they look further, so the result and the journal have to outlive it. Most expected areas
 * and volumes are the profile's perimeter or area times the guide's length, for sections normal to
 * a guide that runs through their centre.
 */
#include <korvex/services/debug_switches.h>
#include <vek/base/levels.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>
#include <vek/topology/journal/check_journal.h>

#include <cmath>
#include <functional>

#include "sweep_fixture.h"

namespace {

using testing::DoubleNear;
using testing::IsEmpty;

class OneGuideSweep : public SweepFixture {
 protected:
  // Two segments of 20 that turn by 0.3 degrees at (20, 0, 0), so the end lies at about (39.9997,
  // 0.1047, 0). The length stays 40, which the area check of the cleaned sweep uses.
  VekBody& KinkedGuide() {
    return Polyline({{0, 0, 0}, {20, 0, 0}, {20 + 20 * std::cos(0.3_deg), 20 * std::sin(0.3_deg), 0}});
  }

  /// Each face comes from one edge of the guide and one of the profile, and the journal explains all of the result.
  void ExpectJournalLeadsTo(const VekBody& result, const VekBody& guide, const VekBody& profile) {
    for (VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
      const auto count_in = [&](const VekBody& body) {
        return std::ranges::count_if(origins,
                                     [&](VekEdge* edge) { return std::ranges::count(body.GetEdges(), edge) > 0; });
      };
      EXPECT_GE(count_in(guide), 1);
      EXPECT_EQ(count_in(profile), 1);
      // An origin in neither body, such as an edge of a working copy, makes the two counts fall
      // short of the total.
      EXPECT_EQ(count_in(guide) + count_in(profile), std::ssize(origins));
    }
    VekTopCheckJournal check(top_data, &result);
    check.AddInputObject(&guide);
    check.AddInputObject(&profile);
    EXPECT_THAT(check.FindFaults(), IsEmpty());
  }

  /// The largest angle, in degrees, between the surfaces of two faces that meet at an edge, along the edge.
  static double SharpestCrease(const VekBody& body) {
    // Projects the point onto the face's surface, evaluates the first derivatives at the
    // parameters found and crosses them. The face's own orientation is not looked at, so the
    // normal's sign carries no meaning.
    const auto normal = [](const VekFace& face, const VekMathPoint& point) {
      const VekSurface& surface = *face.GetSurface();
      const VekSurEvalResult at = surface.Eval(VekCreateDistanceMin(point, surface).param, 1);
      return at.du.Cross(at.dv).Normalized();
    };
    double sharpest = 0;
    for (const VekEdge* edge : body.GetEdges()) {
      const std::vector<VekFace*> faces = edge->GetFaces(body);
      if (faces.size() != 2) continue;
      const double from = edge->GetStartParam(), to = edge->GetEndParam();
      for (int i = 1; i < 8; ++i) {
        const VekMathPoint point = edge->GetPoint(from + (to - from) * i / 8);
        const double angle = normal(*faces[0], point).AngleTo(normal(*faces[1], point));
        // Two normals of a smooth join can point opposite ways, so an angle near 180 counts as one
        // near 0.
        sharpest = std::max(sharpest, std::min(angle, 180 - angle));
      }
    }
    return sharpest;
  }
};

// A circle of radius 2 has a perimeter of 4 pi and the quarter arc of radius 10 a length of 5 pi,
// which gives the area 20 * pi * pi = 197.392.
TEST_F(OneGuideSweep, CircleAlongAnArcIsAnExactTorus) {
  VekBody& guide = GuideQ();
  VekBody& profile = Circle({10, 0, 0}, kY, 2);
  SweepPtr sweep = Sweep(profile, guide);
  // The interface layer reaches the same adapter under its own name.
  EXPECT_EQ(VekGetTopologicalSweepR12Adapter(sweep.get()), &Adapter(sweep));
  EXPECT_EQ(VekGetTopologicalSweepR12Adapter(nullptr), nullptr);
  VekMathPoint middle;
  ASSERT_EQ(Adapter(sweep).ComputePointFromSweepingRatio(0.5, middle), 0);
  EXPECT_THAT(middle, IsAt({7.0711, 7.0711, 0}, 1e-3));
  double ratio = 0;
  // The point lies off the guide; its x and y are equal, so the nearest guide point is the middle
  // one and the ratio 0.5.
  ASSERT_EQ(Adapter(sweep).ComputeSweepingRatioFromPoint({8, 8, 1}, ratio), 0);
  EXPECT_NEAR(ratio, 0.5, 1e-6);

  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell());
  EXPECT_THAT(Area(result), IsAbout(197.392));
  for (VekFace* face : result.GetFaces()) EXPECT_TRUE(face->GetSurface()->As<VekTorus>());
  ExpectJournalLeadsTo(result, guide, profile);
}

// For a radius of 2 the perimeter 2 * pi * 2 and the disc's area pi * 2 * 2 are both 4 pi, so the
// open tube's area and the solid's volume share the number 1088.206.
TEST_F(OneGuideSweep, CircleAlongASplineIsATube) {
  VekBody& guide = GuideB();
  SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), guide);
  VekBody& tube = Run(sweep);
  // The caller owns the returned list, hence the unique_ptr. It is fetched before the second run,
  // so it belongs to the open tube.
  const std::unique_ptr<VekListPtrVekCurve> section(sweep->GetAllProfiles(0.4));
  sweep->SetClosureMode();
  VekBody& solid = Run(sweep);
  sweep.reset();

  EXPECT_THAT(tube, IsValidShell());
  EXPECT_THAT(Area(tube), IsAbout(1088.206));
  for (const VekMathPoint& point : SamplePoints(tube)) EXPECT_NEAR(Distance(point, guide), 2, 1e-3);
  ASSERT_EQ(section->Size(), 2);
  for (VekCurve* curve : *section) EXPECT_LT(MaxDistance(Wire(*curve), tube), 1e-3);
  EXPECT_THAT(solid, IsValidSolid());
  EXPECT_THAT(Volume(solid), IsAbout(1088.206));
}

TEST_F(OneGuideSweep, FollowsAHelixOfManyTurns) {
  Points points;
  // A step is pi / 12, so 24 steps make a turn that rises by 20, and 240 steps make ten turns.
  // Neighbouring turns of a tube of radius 5 stay apart, since 20 is more than its width of 10.
  for (int i = 0; i <= 240; ++i)
    points.push_back({50 * std::cos(i * kPi / 12), 50 * std::sin(i * kPi / 12), 20.0 * i / 24});
  VekBody& guide = Spline(points);
  const VekCurve& curve = CurveOf(guide);
  VekBody& spring = Run(Sweep(Circle(points[0], curve.EvalTangent(curve.GetLimits().low), 5), guide));
  EXPECT_THAT(spring, IsValidShell());
  EXPECT_THAT(Area(spring), IsAbout(10 * kPi * Length(guide)));
  double farthest = 0;
  for (const VekMathPoint& point : SamplePoints(spring))
    farthest = std::max(farthest, std::abs(Distance(point, guide) - 5));
  EXPECT_LT(farthest, 1e-3);
}

TEST_F(OneGuideSweep, ClosesUpOnAClosedSpaceCurve) {
  VekBody& guide =
      ClosedSpline({{40, 0, 0}, {20, 30, 15}, {-25, 25, -5}, {-40, -5, 20}, {-10, -35, -10}, {25, -25, 5}});
  const VekCurve& curve = CurveOf(guide);
  const VekMathVector tangent = curve.EvalTangent(curve.GetLimits().low);
  const VekMathVector across = tangent.Orthogonal();
  // The rectangle takes half sides, so this is a 4 by 4 square with an area of 16, in the plane
  // normal to the start tangent.
  VekBody& ring = Run(Sweep(CenteredRectangle({40, 0, 0}, 2 * across, 2 * tangent.Cross(across)), guide));
  EXPECT_THAT(ring, IsValidShell(1e-3));
  // The last section has to land on the first, corner on corner, or border edges would remain.
  EXPECT_EQ(CountFreeEdges(ring), 0);
  EXPECT_NEAR(std::abs(Volume(ring)), 16 * Length(guide), 1e-3 * 16 * Length(guide));
}

TEST_F(OneGuideSweep, FaceProfileGivesASolid) {
  // A rectangle of 6 by 4 with a round hole of radius 1 leaves 24 - pi. The face itself makes the
  // result a solid: no closure mode is set.
  VekBody& profile = Face(CenteredRectangle(kOrigin, 3 * kY, 2 * kZ), {Circle(kOrigin, kX, 1)});
  VekBody& solid = Run(Sweep(profile, GuideB()));
  EXPECT_THAT(solid, IsValidSolid());
  EXPECT_THAT(Volume(solid), IsAbout((24 - kPi) * kLengthOfB));
}

TEST_F(OneGuideSweep, LawsTurnAndScaleTheSectionAndCanBeChanged) {
  SweepPtr sweep = Sweep(Line({0, -5, 0}, {0, 5, 0}), Line(kOrigin, {20, 0, 0}));
  sweep->SetReferenceElement(factory.CreatePlane(VekMathOIJ));
  // Runs the operator again at every call, so each check sees the laws as they stand at that
  // moment.
  const auto holds = [&](const VekMathPoint& point) { return Distance(point, Run(sweep)) < 1e-3; };

  // The profile reaches 5 to either side. A quarter turn over the length of 20 stands it upright
  // at the end, (20, 0, 5), and half way it leans by 45 degrees.
  sweep->SetAngularLaw(Linear(0, kPi / 2));
  EXPECT_TRUE(holds({20, 0, 5}));
  EXPECT_TRUE(holds({10, 5 * std::sqrt(0.5), 5 * std::sqrt(0.5)}));
  sweep->SetAngularLaw(Linear(0, kPi / 6));
  EXPECT_FALSE(holds({20, 0, 5}));
  EXPECT_TRUE(holds({20, 5 * std::cos(30_deg), 2.5}));
  // The factor grows from 1 to 2, so the end point of the 30 degree turn moves from (20, 4.33,
  // 2.5) to (20, 8.66, 5).
  Adapter(sweep).SetScalingLaw(Linear(1, 2));
  EXPECT_TRUE(holds({20, 10 * std::cos(30_deg), 5}));
  // With these settings an angular law is read in degrees, so 90 is the upright section again. The
  // scaling law still holds, which puts the end at height 10.
  sweep->SetUpgradedDefaultSettings();
  sweep->SetAngularLaw(Linear(0, 90));
  EXPECT_TRUE(holds({20, 0, 10}));
}

TEST_F(OneGuideSweep, FrameAndSpineDecideThePlanesOfTheSections) {
  VekBody& guide = GuideB();
  VekBody& profile = CenteredRectangle(kOrigin, 2 * kY, kZ);
  const VekMathDirection along_x(kX);
  const std::pair<const char*, std::function<void(VekFrFTopologicalSweep&)>> cases[] = {
      {"parallel", [&](auto& sweep) { sweep.SetMovingFrameParms(kVekSweepFrameParallelToPlane, nullptr, &along_x); }},
      {"straight spine",
       [&](auto& sweep) {
         sweep.SetSpine(&Line(kOrigin, {80, 0, 0}));
       }},
  };
  for (const auto& [name, set_up] : cases) {
    SweepPtr sweep = Sweep(profile, guide);
    set_up(*sweep);
    sweep->SetClosureMode();
    // Sections that all stand normal to x give area times extent in x, 8 * 80 = 640. Sections
    // normal to the guide would give 8 times its length of about 86.6, or 693.
    EXPECT_THAT(Volume(Run(sweep)), IsAbout(8 * 80)) << name;
  }
}

TEST_F(OneGuideSweep, ProfileAxisIsCarriedOntoTheGuide) {
  VekBody& guide = GuideB();
  SweepPtr sweep = Sweep(Circle({0, 0, 50}, kZ, 2), guide);
  const VekMathAxis axis({0, 0, 50}, kX, kY, kZ);
  // The axis sits at the circle's centre. The sampled points can all be 2 from the guide only if
  // that centre is brought down from z = 50 and rides on it.
  sweep->SetProfilePosition(&axis);
  for (const VekMathPoint& point : SamplePoints(Run(sweep))) EXPECT_NEAR(Distance(point, guide), 2, 1e-3);
}

TEST_F(OneGuideSweep, ToleranceSetsHowCloselyTheSurfaceIsFitted) {
  VekBody& guide = GuideB();
  const auto deviation = [&](double tolerance) {
    SweepPtr sweep = Sweep(Circle(kOrigin, kX, 2), guide);
    sweep->SetApproximationTolerance(tolerance);
    double largest = 0;
    for (const VekMathPoint& point : SamplePoints(Run(sweep), 12))
      largest = std::max(largest, std::abs(Distance(point, guide) - 2));
    return largest;
  };
  EXPECT_LT(deviation(0.1), 0.1);
  // The bound above would also hold if the tolerance were ignored and the fit were fine
  // throughout; this shows that it has an effect.
  EXPECT_GT(deviation(0.1), deviation(1e-3));
}

TEST_F(OneGuideSweep, CleansAKinkAndJournalsTheCallersEdges) {
  VekBody& guide = KinkedGuide();
  VekBody& profile = Circle(kOrigin, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  sweep->SetCleanGuidesOption(1);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell(1e-3));
  EXPECT_THAT(Area(result), DoubleNear(4 * kPi * 40, 0.1));
  EXPECT_LT(SharpestCrease(result), 0.01);
  ExpectJournalLeadsTo(result, guide, profile);
}

// The debug switch makes a clean count as failed, which is warned of; a result that was accepted is still used.
TEST_F(OneGuideSweep, ACleanThatTheDebugSwitchFailsIsWarnedOf) {
  VekBody& guide = KinkedGuide();
  VekBody& profile = Circle(kOrigin, kX, 2);
  const double plain = SharpestCrease(Run(Sweep(profile, guide)));
  (*CreateKorvexZAP())[VekKorvexSwitch::kFailClean] = 1;
  // The switches are global and would reach later tests; the guard clears them even when the
  // ASSERT below leaves early.
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  SweepPtr sweep = Sweep(profile, guide);
  sweep->SetCleanGuidesOption(1);
  sweep->SetWarningMode(VekNoxWarning::kOn);
  VekBody& result = Run(sweep);
  EXPECT_THAT(result, IsValidShell(1e-3));
  EXPECT_LT(SharpestCrease(result), 0.01);
  EXPECT_GT(plain, 0.004);
  ASSERT_EQ(sweep->GetWarnings().size(), 1u);
  EXPECT_EQ(sweep->GetWarnings().front()->GetKey(), "TopOpInSweepImpossibleCleanWarning_ERR_7038");
}

TEST_F(OneGuideSweep, EveryLevelAndReportVersionGivesAnExplainedResult) {
  VekBody& guide = Cut(GuideB(), 2);
  VekBody& profile = CenteredRectangle(kOrigin, 2 * kY, kZ);
  // GetLevel is read while the table is built, before the loop changes the level, so the last two
  // rows run at the fixture's own level.
  const std::pair<short, std::optional<int>> cases[] = {
      {VekNoxVersionLevel_Sweep_FillTwistV2, {}}, {1, {}}, {top_data.GetLevel(), 0}, {top_data.GetLevel(), 8}};
  for (const auto& [level, report_version] : cases) {
    SCOPED_TRACE(level);
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    SweepPtr sweep = Sweep(profile, guide);
    if (report_version) sweep->ForceReportLevel(*report_version);
    VekBody& result = Run(sweep);
    sweep.reset();
    EXPECT_THAT(result, IsValidShell());
    EXPECT_THAT(Area(result), IsAbout(12 * kLengthOfB));
    ExpectJournalLeadsTo(result, guide, profile);
  }
}

TEST_F(OneGuideSweep, DebugModesBuildTheSameShapeAnotherWay) {
  VekBody& guide = Chain({Line({10, -10, 0}, {10, 0, 0}), GuideQ()});
  VekBody& profile = CenteredRectangle({10, -10, 0}, 2 * kX, kZ);
  VekBody& expected = Run(Sweep(profile, guide));
  for (const int mode :
       {VekFrFTopologicalSweepDebug_RunInAssemblyMode, VekFrFTopologicalSweepDebug_InactiveCanonicSurfaces}) {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetDebugMode(mode);
    VekBody& result = Run(sweep);
    EXPECT_THAT(result, IsValidShell());
    EXPECT_LT(ShapeDistance(result, expected), 1e-3) << mode;
  }
}

TEST_F(OneGuideSweep, LeavesNothingButItsResult) {
  VekBody& guide = KinkedGuide();
  VekBody& profile = Circle(kOrigin, kX, 2);
  // Guide and profile exist before the lambda starts. The result belongs to the factory and not to
  // the operator, so it is removed by hand; anything else left over, such as a cleaned copy of the
  // guide, fails the check.
  EXPECT_TRUE(LeavesNothingBehind([&] {
    SweepPtr sweep = Sweep(profile, guide);
    sweep->SetCleanGuidesOption(1);
    sweep->SetClosureMode();
    VekBody& result = Run(sweep);
    sweep.reset();
    factory.Remove(&result);
  }));
}

TEST_F(OneGuideSweep, RefusesWhatItCannotSweep) {
  VekBody& guide = GuideQ();
  VekBody& profile = Circle({10, 0, 0}, kY, 2);
  const VekListPtrVekGeometry curves = {&CurveOf(guide)};
  const VekListPtrVekGeometry profiles = {&profile};
  EXPECT_TRUE(FailsCleanly([&] { Run(VekCreateFrFTopologicalSweep(&factory, &top_data, &curves, &profiles)); },
                           "TopOpIntInvalidType"));
  EXPECT_THAT([&] { VekCreateFrFTopologicalSweep(&factory, &top_data, nullptr, &guide); }, ThrowsId(0x20002));
  EXPECT_THAT([&] { Sweep(profile, guide)->SetMovingFrameParms(9, nullptr, nullptr); }, ThrowsId(7504));
  EXPECT_THAT([&] { Sweep(profile, guide)->SetProfileOrientation(0); }, ThrowsId(7504));

  // A profile that moves within its own plane folds over itself: its faces would bound nothing.
  VekBody& flat = Circle({0, 3, 0}, kZ, 2);
  VekBody& along_it = Line(kOrigin, {20, 0, 0});
  EXPECT_TRUE(FailsCleanly([&] { Run(Sweep(flat, along_it)); }, "TopOpInSweepTopologicalTwist_ERR_7027"));

  // The arc turns about the origin and the line reaches from x = 15 to x = -5, so the part beyond
  // the centre runs backwards.
  VekBody& too_wide = Line({-5, 0, 1}, {15, 0, 0});
  EXPECT_TRUE(FailsCleanly(
      [&] {
        SweepPtr sweep = Sweep(too_wide, guide);
        sweep->SetTwistDetection(1);
        Run(sweep);
      },
      "TopOpInSweepTopologicalTwist_ERR_7027"));
}

TEST_F(OneGuideSweep, RefusesAProfileWhosePlaneHoldsTheGuide) {
  // The section would slide within its own plane and cover a flat strip twice; the normal profile is the control.
  struct Case {
    const char* name;
    std::function<VekBody&()> guide;
    VekMathPoint start;
    VekMathVector tangent;
    double length;
  };
  const Case cases[] = {
      {"line",
       [&]() -> VekBody& {
         return Line(kOrigin, {20, 0, 0});
       },
       kOrigin, kX, 20},
      {"arc", [&]() -> VekBody& { return GuideQ(); }, {10, 0, 0}, kY, 5 * kPi},
      {"B", [&]() -> VekBody& { return GuideB(); }, kOrigin, kX, kLengthOfB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekBody& guide = c.guide();
    VekBody& flat = Circle(c.start, kZ, 2);
    EXPECT_TRUE(FailsCleanly([&] { Run(Sweep(flat, guide)); }, "TopOpInSweepTopologicalTwist_ERR_7027"));

    VekBody& result = Run(Sweep(Circle(c.start, c.tangent, 2), guide));
    EXPECT_THAT(result, IsValidShell());
    // For the arc this is 4 * pi * 5 * pi = 197.392, the torus area of the first test.
    EXPECT_THAT(Area(result), IsAbout(2 * kPi * 2 * c.length));
  }
}

}  // namespace
