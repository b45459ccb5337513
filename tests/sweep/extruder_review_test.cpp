#include <korvex/services/debug_switches.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/topology/journal/check_journal.h>

#include <algorithm>

#include "kit/journal.h"
#include "sweep_fixture.h"

namespace {

using testing::IsEmpty;

/// Sweeps through the whole operator, and follows what comes out back to the caller's cells.
class ExtruderReview : public SweepFixture {
 protected:
  static int CountIn(const std::vector<VekEdge*>& edges, const VekBody& body) {
    return static_cast<int>(std::ranges::count_if(edges, [&](const VekEdge* edge) { return body.Contains(*edge); }));
  }

  /// Each face comes from one edge of the profile and from the guide, or is a cap; a face that leaves the profile
  /// where it lies, which the faces along `first_guide_edge` do, starts on the edge that it names.
  void ExpectFacesFollowTheirEdges(const VekBody& result, const VekBody& profile, const VekBody& guide,
                                   const VekEdge& first_guide_edge) {
    EXPECT_TRUE(AccountsForBorders(journal, result, {&profile, &guide}));
    for (VekFace* face : result.GetFaces()) {
      const std::vector<VekEdge*> origins = journal.FindFirsts<VekEdge>(*face);
      if (CountIn(origins, guide) == 0) continue;  // A cap.
      ASSERT_EQ(CountIn(origins, profile), 1);
      if (std::ranges::count(origins, &first_guide_edge) == 0) continue;
      const VekEdge& edge = **std::ranges::find_if(origins, [&](VekEdge* edge) { return profile.Contains(*edge); });
      const VekMathPoint middle = edge.GetPoint((edge.GetStartParam() + edge.GetEndParam()) / 2);
      // Within the tolerance of the fitted surfaces; the other edges of the profiles are much further away.
      EXPECT_LT(Distance(middle, *VekBody::Create(*face)), 1e-3) << "a face is journalled to another profile edge";
    }
  }
};

// Two wires of a profile that differ in their numbers of edges: each face must still name an edge of its own wire.
TEST_F(ExtruderReview, EachWireOfAProfileNamesItsOwnFaces) {
  VekBody& guide = Line(kOrigin, {20, 0, 0});
  VekBody& profile =
      Group({Circle(kOrigin, kX, 1), CenteredRectangle({0, 10, 0}, {0, 2, 0}, {0, 0, 1}), Circle({0, -6, 0}, kX, 2)});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(result.GetNbDomains(), 3);
  EXPECT_THAT(Area(result), IsAbout((2 * kPi * 1 + 12 + 2 * kPi * 2) * 20));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// A guide whose curve runs the other way, and a profile at the guide's start, which is the curve's end.
TEST_F(ExtruderReview, AGuideThatRunsAgainstItsCurve) {
  VekBody& guide = Reversed(GuideB());
  VekBody& profile = Circle({80, 30, 0}, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  sweep->SetClosureMode();
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_THAT(Volume(result), IsAbout(4 * kPi * kLengthOfB));
  for (const VekMathPoint& point : SampleEdges(result)) {
    if (point.DistanceTo({80, 30, 0}) > 2.5 && point.DistanceTo(kOrigin) > 2.5) {
      EXPECT_NEAR(Distance(point, guide), 2, 1e-3);
    }
  }
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// A profile that is a face with a hole: a solid whose caps come from the caller's face.
TEST_F(ExtruderReview, AFaceProfileIsCappedFromItsFace) {
  VekBody& guide = GuideB();
  VekBody& profile = Face(Circle(kOrigin, kX, 3), {Circle(kOrigin, kX, 1)});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidSolid());
  EXPECT_THAT(Volume(result), IsAbout(8 * kPi * kLengthOfB));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
  int caps = 0;
  for (VekFace* face : result.GetFaces()) {
    const std::vector<VekCell*> origins = journal.FindFirsts<VekCell>(*face);
    if (std::ranges::count(origins, profile.GetFaces()[0]) == 0) continue;
    ++caps;
    EXPECT_THAT(Area(*face), IsAbout(8 * kPi));
  }
  EXPECT_EQ(caps, 2);
}

// A closed guide: the faces along each of its edges, and nothing free where it closes.
TEST_F(ExtruderReview, AClosedGuideClosesTheTube) {
  VekBody& guide = Circle(kOrigin, kZ, 10);
  VekBody& profile = Polygon({{9, 0, -1}, {11, 0, -1}, {11, 0, 1}, {9, 0, 1}});
  SweepPtr sweep = Sweep(profile, guide);
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(result, IsValidShell());
  EXPECT_EQ(CountFreeEdges(result), 0);
  // Two annuli and two cylinders.
  EXPECT_THAT(Area(result), IsAbout(2 * kPi * (121 - 81) + 2 * 2 * kPi * (9 + 11)));
  const std::vector<VekEdge*> edges = guide.GetEdges();
  const VekEdge& start = **std::ranges::find_if(edges, [](const VekEdge* edge) {
    return edge->GetPoint(edge->GetStartParam()).DistanceTo({10, 0, 0}) < 1e-9 ||
           edge->GetPoint(edge->GetEndParam()).DistanceTo({10, 0, 0}) < 1e-9;
  });
  ExpectFacesFollowTheirEdges(result, profile, guide, start);
}

// Run, change a law, run again: the second journal explains the second result alone.
TEST_F(ExtruderReview, ASecondRunIsJournalledAfresh) {
  VekBody& guide = GuideB();
  VekBody& profile = Circle(kOrigin, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  EXPECT_EQ(sweep->GetResult(), nullptr);
  EXPECT_TRUE(journal.IsEmpty());
  const VekBody& first = Run(sweep);
  EXPECT_THAT(Area(first), IsAbout(4 * kPi * kLengthOfB));
  journal.Clear();
  Adapter(sweep).SetScalingLaw(Linear(1, 2));
  const VekBody& second = Run(sweep);
  EXPECT_GT(Area(second), Area(first) * 1.3);
  ExpectFacesFollowTheirEdges(second, profile, guide, *guide.GetEdges()[0]);
  for (const VekFace* face : second.GetFaces()) EXPECT_FALSE(first.Contains(*face));
}

// A run that fails tells the caller's journal nothing, and the next one still journals its result.
TEST_F(ExtruderReview, AFailedRunLeavesTheJournalEmpty) {
  VekBody& guide = Line(kOrigin, {20, 0, 0});
  VekBody& profile = Circle(kOrigin, kX, 2);
  SweepPtr sweep = Sweep(profile, guide);
  const VekMathDirection along(kX);
  sweep->SetMovingFrameParms(kVekSweepFrameOrtho, &along, nullptr);
  EXPECT_TRUE(FailsCleanly([&] { sweep->Run(); }));
  EXPECT_EQ(sweep->GetResult(), nullptr);
  EXPECT_TRUE(journal.IsEmpty());
  sweep->SetMovingFrameParms(kVekSweepFrameOrtho, nullptr, nullptr);
  const VekBody& result = Run(sweep);
  EXPECT_THAT(Area(result), IsAbout(80 * kPi));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

// The journal rules of every report version, on a face profile along a guide that runs against its curve; and, from
// the version that knows of several wires on, on a face with a hole and on a profile of three wires. (Before it, only
// the outer border of a face with a hole is traced back.)
TEST_F(ExtruderReview, EveryReportVersionExplainsTheseShapes) {
  VekBody& reversed = Reversed(GuideB());
  VekBody& disk = Face(Circle({80, 30, 0}, kX, 3));
  VekBody& washer = Face(Circle({80, 30, 0}, kX, 3), {Circle({80, 30, 0}, kX, 1)});
  VekBody& line = Line(kOrigin, {20, 0, 0});
  VekBody& wires =
      Group({Circle(kOrigin, kX, 1), CenteredRectangle({0, 10, 0}, {0, 2, 0}, {0, 0, 1}), Circle({0, -6, 0}, kX, 2)});
  const auto run = [&](VekBody& profile, VekBody& guide, int version) -> VekBody& {
    journal.Clear();
    SweepPtr sweep = Sweep(profile, guide);
    sweep->ForceReportLevel(version);
    return Run(sweep);
  };
  for (int version = 1; version <= 17; ++version) {
    SCOPED_TRACE(testing::Message() << "report version " << version);
    const VekBody& solid = run(disk, reversed, version);
    EXPECT_THAT(Volume(solid), IsAbout(9 * kPi * kLengthOfB));
    ExpectFacesFollowTheirEdges(solid, disk, reversed, *reversed.GetEdges()[0]);
    if (version < 10) continue;
    ExpectFacesFollowTheirEdges(run(washer, reversed, version), washer, reversed, *reversed.GetEdges()[0]);
    ExpectFacesFollowTheirEdges(run(wires, line, version), wires, line, *line.GetEdges()[0]);
  }
}

// Tracing the wires of the sweep is no reason for a face profile to fail.
TEST_F(ExtruderReview, TracingTheWiresChangesNoResult) {
  (*CreateKorvexZAP())[VekKorvexSwitch::kTraceSweepWires] = 1;
  const VekScopeExit switch_off([] { DeleteCurrentKorvexZAP(); });
  VekBody& guide = GuideB();
  VekBody& profile = Face(Circle(kOrigin, kX, 3), {Circle(kOrigin, kX, 1)});
  SweepPtr sweep = Sweep(profile, guide);
  const VekTraceCapture trace;
  VekBody& result = Run(sweep);
  sweep.reset();
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("initial profile body"));
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("center body debug GetDiscontinuityVerticesOnCenter"));
  EXPECT_THAT(Volume(result), IsAbout(8 * kPi * kLengthOfB));
  ExpectFacesFollowTheirEdges(result, profile, guide, *guide.GetEdges()[0]);
}

}  // namespace
