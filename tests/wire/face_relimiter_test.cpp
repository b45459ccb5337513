/*
 * Trims curves on a surface to a face and builds a body of wires from what is left, joins
 * neighbouring arcs where they meet, and reports the origin of the new wires in the journal. A
 * relimiter takes its curve at construction, then the journal, the origin edges and other
 * settings, and last Run. The shared face is a square of side 10 with a hole of radius 2 in its
 * middle, so expected lengths follow from where a line crosses the two boundaries.
 */
#include <korvex/wire/auto_intersect.h>
#include <korvex/wire/face_relimiter.h>
#include <korvex/wire/wire_reports.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;

class FaceRelimiterTest : public KernelTest {
 protected:
  VekSurParam At(double x, double y) const { return plane.GetParam({x, y, 0}); }

  // Lies on the plane as a curve in its parameters; both the relimiter and VekAutoIntersect refuse
  // a curve in space.
  VekFrFArc Segment(double x0, double y0, double x1, double y1) {
    return VekFrFArc::Of(*factory.CreatePLine(plane, At(x0, y0), At(x1, y1)));
  }

  static std::vector<double> Lengths(const VekBody& body) {
    std::vector<double> lengths;
    for (const VekWire* wire : body.GetWires()) lengths.push_back(wire->GetLength());
    return lengths;
  }

  // Must stay above `plane`, which is initialised from it; members are set up in the order of
  // their declaration.
  VekFace& face = *Face(Rectangle(kOrigin, 10, 10), {Circle({5, 5, 0}, kZ, 2)}).GetFaces()[0];
  VekPlane& plane = *face.GetSurface()->As<VekPlane>();
};

TEST_F(FaceRelimiterTest, LineThroughAHoleGivesTwoWiresAndReportsTheirEnds) {
  for (const VekOrientation way : {kVekPositive, kVekNegative}) {
    // Both directions record into one journal, so it is emptied before each.
    journal.Clear();
    VekFrFArc arc = Segment(-3, 5, 12, 5);
    arc.orientation = way;
    VekEdge* origin = Line({-3, 5, 0}, {12, 5, 0}).GetEdges()[0];
    VekRelimiteurTopo relimiter(&factory, &top_data, &face, CreateCompositeCurve({arc}).Get());
    relimiter.SetJournal(&journal);
    // The list needs one origin edge for each arc of the curve; a shorter list makes Run throw.
    relimiter.ListOfEdges(&origin, 1);
    relimiter.SetReportInfo(VekJournalItemType::kCreation, 7);
    const VekBody& result = Run(relimiter);

    EXPECT_THAT(result, IsValidWire());
    EXPECT_EQ(relimiter.GetNumberOfWireCreated(), 2);
    // The line from -3 to 12 loses its ends outside the square and the piece from 3 to 7 in the
    // hole. Left are 0 to 3 and 7 to 10.
    ASSERT_THAT(Lengths(result), ElementsAre(DoubleNear(3, 1e-6), DoubleNear(3, 1e-6)));
    const std::vector<VekWire*> wires = result.GetWires();
    // The wires follow the arc: forwards the first starts at x = 0, backwards at x = 10.
    EXPECT_THAT(wires[0]->GetStartPoint(), IsAt({5.0 - 5 * way, 5, 0}));
    // The origin edge does not turn with the arc, so its start vertex is asked for in the same
    // orientation.
    EXPECT_THAT(journal.FindLasts(*origin->GetStartVertex(way)), ElementsAre(wires[0]->GetStartVertex()));
    EXPECT_THAT(journal.FindLasts(*origin->GetEndVertex(way)), ElementsAre(wires[1]->GetEndVertex()));
    // This vertex was cut at the hole, where the origin has no vertex, so it is traced to the edge
    // itself.
    EXPECT_THAT(journal.FindFirsts(*wires[1]->GetStartVertex()), ElementsAre(origin));
    EXPECT_EQ(journal.TrackObjectInfo(*wires[1]->GetEdge(1)), VekNoxJournalInfo(7));
    // The wire must not keep the face as a support of its cells.
    for (const VekCell* cell : result.GetCells()) EXPECT_TRUE(cell->GetSupports().empty());
  }
}

TEST_F(FaceRelimiterTest, JunctionsAreTrimmedOrExtendedAndAClosedCurveCloses) {
  // The first arc is trimmed from x = 4 to 3, the second starts at y = 1 instead of 0.5 and is
  // extended to y = 2, and the third is extended down its slope to (1, 1).
  const auto triangle =
      CreateCompositeCurve({Segment(1, 1, 4, 1), Segment(3, 0.5, 3, 1.5), Segment(3, 2, 2, 1.5)}, true);
  VekBody& target = *VekBody::Create(factory);
  VekRelimiteurTopo relimiter(&factory, &top_data, &face, triangle.Get());
  relimiter.SetTargetBody(&target);
  // With a target body set, the wire is built in it and the same body is returned.
  EXPECT_EQ(&Run(relimiter), &target);
  EXPECT_THAT(target, IsValidWire());
  EXPECT_TRUE(target.GetSingleWire()->IsClosed());
  // The sides of the triangle are 2, 1 and the root of 2 * 2 + 1 * 1.
  EXPECT_NEAR(Length(target), 3 + std::sqrt(5), 1e-6);
}

TEST_F(FaceRelimiterTest, AutoIntersectionMeetsAtEachJunctionAndStaysThere) {
  const auto junction = [](const VekFrFCompositeCurve& curve) {
    return std::pair{curve.GetArc(0).GetEndPoint(), curve.GetArc(1).GetStartPoint()};
  };
  const struct {
    VekFrFArc before, after;
    VekMathPoint meeting;
  } cases[] = {
      {Segment(0, 1, 4, 1), Segment(3, 0, 3, 3), {3, 1, 0}},  // they cross before their ends
      {Segment(0, 5, 2, 5), Segment(3, 4, 3, 8), {3, 5, 0}},  // the first falls short of the second
      {Segment(0, 7, 2, 7), Segment(3, 8, 3, 9), {3, 7, 0}},  // each falls short of the other
  };
  for (const auto& [before, after, meeting] : cases) {
    const auto chain = CreateCompositeCurve({before, after});
    // The second run gets ends that already meet and must leave them where they are.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(VekAutoIntersect(&factory, &top_data, chain.Get(), 10), nullptr);
      const auto [end, start] = junction(*chain);
      EXPECT_THAT(end, IsAt(meeting)) << "run " << run;
      EXPECT_THAT(start, IsAt(meeting)) << "run " << run;
      // Joining may move the two ends at the junction but not the outer ends of the chain.
      EXPECT_THAT(chain->GetStartPoint(), IsAt(before.GetStartPoint()));
      EXPECT_THAT(chain->GetEndPoint(), IsAt(after.GetEndPoint()));
    }
  }

  const auto apart = CreateCompositeCurve({Segment(0, 1, 1, 1), Segment(5, 1, 6, 1)});
  // The ends are 4 apart with a limit of 1. That is no error: the call returns null and leaves the
  // gap.
  EXPECT_EQ(VekAutoIntersect(&factory, &top_data, apart.Get(), 1), nullptr);
  EXPECT_THAT(junction(*apart).first, IsAt({1, 1, 0})) << "too far to be joined";
  EXPECT_THAT(junction(*apart).second, IsAt({5, 1, 0}));

  const auto single = CreateCompositeCurve({Segment(0, 0, 2, 2)});
  // One arc has no junction, so there is nothing to do. The missing arguments below are likewise
  // passed over without an error.
  EXPECT_EQ(VekAutoIntersect(&factory, &top_data, single.Get(), 10), nullptr);
  EXPECT_THAT(single->GetEndPoint(), IsAt({2, 2, 0}));
  EXPECT_EQ(VekAutoIntersect(nullptr, &top_data, single.Get(), 10), nullptr);
  EXPECT_EQ(VekAutoIntersect(&factory, nullptr, single.Get(), 10), nullptr);
  EXPECT_EQ(VekAutoIntersect(&factory, &top_data, nullptr, 10), nullptr);

  // The second curve would cross the first at (3, 1), but it is a line in space, which is reported
  // as a returned error and not thrown.
  const auto in_space = CreateCompositeCurve(
      {Segment(0, 1, 4, 1), VekFrFArc::Of(*factory.CreateLine(VekMathPoint{3, 0, 0}, VekMathPoint{3, 3, 0}))});
  const VekRef<VekError> error = VekAutoIntersect(&factory, &top_data, in_space.Get(), 10);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetId(), 0x20003u);
  EXPECT_EQ(error->GetParameters().at(0), "Crv is not a PCurve");
  EXPECT_THAT(junction(*in_space).first, IsAt({4, 1, 0})) << "nothing is changed";
}

TEST_F(FaceRelimiterTest, WithoutRelimitationCurvesStayWholeAndAGapPartsThem) {
  const auto chain = CreateCompositeCurve({Segment(-5, 5, 5, 5), Segment(5, 5, 20, 5), Segment(20, 6, 30, 6)});
  VekRelimiteurTopo relimiter(&factory, &top_data, nullptr, chain.Get());
  relimiter.SetRelimitOnFace(0);
  // The first two arcs touch and make one wire of 10 + 15; the step from y = 5 to y = 6 starts
  // another wire of 10. No face is needed, as trimming is switched off.
  EXPECT_THAT(Lengths(Run(relimiter)), ElementsAre(DoubleNear(25, 1e-9), DoubleNear(10, 1e-9)));
}

TEST_F(FaceRelimiterTest, CurveOnACylinderIsCutInAnyPeriod) {
  VekFace& half = *Revolve(Line({5, 0, 0}, {5, 0, 8})).GetFaces()[1];
  const VekSurLimits box = half.Get2DBoundingBox();
  // Moves the line by whole turns of the cylinder, away from the parameter range of the face.
  const VekSurParam turn{-10 * kPi, 0};
  VekRelimiteurTopo relimiter(
      &factory, &top_data, &half,
      factory.CreatePLine(*half.GetSurface(), box.At(-0.25, 0.5) + turn, box.At(1.25, 0.5) + turn));
  EXPECT_THAT(Lengths(Run(relimiter)), ElementsAre(DoubleNear(5 * kPi, 1e-6)));
}

TEST_F(FaceRelimiterTest, NothingKeptAndBadInputLeaveNothing) {
  // Both segments stay within 1 of the centre of the hole, so no part of them is on the face.
  const auto off = CreateCompositeCurve({Segment(4, 5, 5, 5), Segment(5, 5, 5, 6)});
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekRelimiteurTopo relimiter(&factory, &top_data, &face, off.Get());
    // Keeping nothing counts as success: Run returns 0 without a result body.
    EXPECT_EQ(relimiter.Run(), 0);
    EXPECT_EQ(relimiter.GetResult(), nullptr);
    EXPECT_EQ(relimiter.GetNumberOfWireCreated(), 0);
  }));
  VekRelimiteurTopo without_curve(&factory, &top_data, &face, static_cast<VekCurve*>(nullptr));
  // A missing curve is a refusal with its own return value, whereas the bad inputs further down
  // throw.
  EXPECT_EQ(without_curve.Run(), -999);
  ASSERT_NE(without_curve.GetRefusal(), nullptr);
  EXPECT_EQ(without_curve.GetRefusal()->GetMessage(), "there is no curve to relimit");

  VekRelimiteurTopo short_list(&factory, &top_data, &face, off.Get());
  short_list.SetJournal(&journal);
  // One origin edge is given for two arcs.
  short_list.ListOfEdges(face.GetEdges().data(), 1);
  EXPECT_THAT([&] { short_list.Run(); }, ThrowsId(0x20007));
  VekRelimiteurTopo in_space(&factory, &top_data, &face, factory.CreateLine(kOrigin, VekMathPoint(1, 1, 0)));
  EXPECT_THAT([&] { in_space.Run(); }, ThrowsId(0x20003));
}

TEST_F(FaceRelimiterTest, WireCreationReportsEndsOfOpenWiresOnly) {
  // A closed triangle gives one item for each of its three edges. The open wire adds two edges and
  // two end vertices, which makes seven.
  ReportWireCreation(&journal, &Polygon({kOrigin, {1, 0, 0}, {0, 1, 0}}), {&face});
  EXPECT_EQ(journal.GetItems().size(), 3u);
  const VekBody& open = Polyline({kOrigin, {1, 0, 0}, {0, 1, 0}});
  ReportWireCreation(&journal, &open, {&face});
  EXPECT_EQ(journal.GetItems().size(), 7u);
  EXPECT_EQ(journal.TrackObjectInfo(*open.GetSingleWire()->GetEndVertex()), VekNoxJournalInfo(2));
}

}  // namespace
