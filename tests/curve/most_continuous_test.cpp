/*
 * Checks the operator that joins neighbouring edges of a wire where they run on the same geometry,
 * without moving the path. The fixture supplies wires cut into pieces: Codes shows how the
 * classifier groups their edges into runs, MostContinuous creates the operator, and ExpectSamePath
 * compares its result with the input. The journal has to lead from the joined edges back to the
 * old ones. Input that the operator must refuse has to come back unchanged, with a status, a
 * refusal and an empty journal.
 */
#include <korvex/curve/most_continuous.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/wires/segmentation.h>

#include "curve/most_continuous/wire_edge_classifier.h"
#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

using korvex::curve::VekWireEdgeClassifier;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

class MostContinuousTest : public KernelTest {
 protected:
  template <class... Shells>
  auto MostContinuous(VekBody& wire, Shells*... shells) {
    return std::unique_ptr<VekTopMostContinuousGeoInWireOperator>(
        VekCreateTopMostContinuousGeoInWireOperator(&factory, &top_data, &wire, shells...));
  }

  // Gives one code per edge, in wire order. In the tests below a run on a curve of the shell reads
  // 12, 13, 11 for its first, inner and last edge, so a run of two reads 12, 11. A run along the
  // border of the shell reads 2, 3, 1, and 0 stands for an edge outside a run.
  std::vector<int> Codes(const VekBody& wire, const VekBody& shell, const VekBody* second_shell = nullptr) {
    VekWireEdgeClassifier classifier(&factory, top_data.GetSoftwareConfiguration(), true, &wire, &shell, second_shell);
    EXPECT_EQ(classifier.Run(), 0);
    std::vector<int> codes;
    for (const VekEdge* edge : wire.GetEdges()) codes.push_back(classifier.GetMatchCode(*edge));
    return codes;
  }

  /// A wire on a curve from stretch to stretch, each given from its start to its end.
  VekBody& Stretches(VekCurve& curve, const std::vector<std::pair<double, double>>& stretches) {
    std::vector<VekCurveSpan> spans;
    // A start larger than its end makes the edge run against the curve, as {45, 20} does.
    for (const auto& [start, end] : stretches) spans.push_back({&curve, start, end});
    return *VekCreateWire(factory, top_data.WithoutJournal(), spans);
  }

  /// Each edge in three, which keep all that their edge curve holds.
  VekBody& CutInThree(const VekBody& wire) {
    // Two points per edge, at 0.3 and 0.6 of its span, leave pieces of 30, 30 and 40 percent. They
    // are gathered first so that a single operation cuts the whole wire.
    Points cuts;
    for (const VekEdge* edge : wire.GetEdges()) {
      for (const double fraction : {0.3, 0.6}) cuts.push_back(edge->GetPoint(edge->GetSpan().At(fraction)));
    }
    return Run(VekCreateTopDisconnectWire(factory, top_data.WithoutJournal(), wire, PointSet(cuts)));
  }

  VekBody& OnX(const VekSurParam& from, const VekSurParam& to, int edge_count = 1) {
    return Wire(*factory.CreatePLine(surface, from, to), edge_count);
  }

  void SetLevel(int level) { top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level)); }

  // Length and shape distance do not tell which way a wire runs, so the start point and the start
  // tangent are compared as well. On a closed wire this also pins down where it starts.
  void ExpectSamePath(const VekBody& result, const VekBody& input) {
    EXPECT_THAT(result, IsValidWire());
    EXPECT_NEAR(Length(result), Length(input), 1e-4);
    EXPECT_LT(ShapeDistance(result, input), 1e-4);
    EXPECT_EQ(result.GetSingleWire()->IsClosed(), input.GetSingleWire()->IsClosed());
    EXPECT_THAT(result.GetSingleWire()->GetStartPoint(), IsAt(input.GetSingleWire()->GetStartPoint(), 1e-4));
    EXPECT_GT(result.GetSingleWire()->GetStartTangent().Dot(input.GetSingleWire()->GetStartTangent()), 0.999);
  }

  // Must stay declared before surface, which is initialized from it.
  VekBody& x = SkinX();
  VekSurface& surface = *x.GetFaces()[0]->GetSurface();
};

TEST_F(MostContinuousTest, OnePCurveCutInThreeIsOneEdgeEitherWayRound) {
  VekBody& forward = OnX({10, 5}, {90, 30}, 3);
  for (VekBody* wire : {&forward, &Reversed(forward)}) {
    EXPECT_THAT(Codes(*wire, x), ElementsAre(12, 13, 11));
    // The journal outlives the pass, and without this the second wire would be checked against
    // entries of the first.
    journal.Clear();
    const VekBody& result = Run(MostContinuous(*wire, &x));
    ASSERT_EQ(result.GetEdges().size(), 1);
    ExpectSamePath(result, *wire);
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*result.GetEdges()[0]), UnorderedElementsAreArray(wire->GetEdges()));
    // The info belongs to the end of the wire as it runs, so it is expected on the end vertex of
    // the reversed wire too.
    EXPECT_EQ(journal.TrackObjectInfo(*result.GetSingleWire()->GetEndVertex()), VekNoxJournalInfo(2));
    EXPECT_TRUE(AccountsFor(journal, result, {wire}));
  }
}

TEST_F(MostContinuousTest, EdgesOutsideRunsKeepTheirCurveAndAPlugEndsARun) {
  VekBody& wire = Chain({OnX({5, 5}, {10, 20}), OnX({10, 20}, {60, 20}, 5), OnX({60, 20}, {70, 5})});
  const std::vector<VekEdge*> edges = wire.GetEdges();
  // Edges 1 to 5 lie on one line. The plug at 4 leaves 1 to 3 as a run and 5 alone on the far
  // side, so 5 gets the code 0 although it shares their curve.
  edges[4]->SetJunctionStatus(VekJunctionStatus::kPlugsGap);
  EXPECT_THAT(Codes(wire, x), ElementsAre(0, 12, 13, 11, 0, 0, 0));

  // With no journal set while the operator is created and run, the entries read below come from
  // the GetResult call that is handed one.
  top_data.SetJournal(nullptr);
  const auto op = MostContinuous(wire, &x);
  ASSERT_EQ(op->Run(), 0);
  const VekBody& result = *op->GetResult(&journal);
  // Seven edges, of which three become one: result edge 1 stands for the old 1 to 3, and result
  // edges 2, 3 and 4 for the old 4, 5 and 6.
  ASSERT_EQ(result.GetEdges().size(), 5);
  ExpectSamePath(result, wire);
  EXPECT_EQ(result.GetEdges()[0]->GetCurve(), edges[0]->GetCurve());
  EXPECT_EQ(result.GetEdges()[2]->GetJunctionStatus(), VekJunctionStatus::kPlugsGap);
  EXPECT_THAT(journal.FindFirsts<VekEdge>(*result.GetEdges()[1]), UnorderedElementsAreArray(&edges[1], 3));
  EXPECT_THAT(journal.FindFirsts<VekEdge>(*result.GetEdges()[4]), ElementsAre(edges[6]));
}

TEST_F(MostContinuousTest, RunsFollowTheBorderOfTheShellFromALevelOn) {
  VekBody& wire = CutInThree(*VekBody::Create(*x.GetEdges()[0]));
  EXPECT_THAT(Codes(wire, x), ElementsAre(2, 3, 1));
  EXPECT_EQ(Run(MostContinuous(wire, &x)).GetEdges().size(), 1);
  // One level below the threshold the border no longer makes a run. With nothing to join, the
  // result is the input body itself, not a copy, which is why addresses are compared.
  SetLevel(VekNoxVersionLevel_MostContinuous_SameGeoThanLoop - 1);
  EXPECT_THAT(Codes(wire, x), ElementsAre(0, 0, 0));
  EXPECT_EQ(&Run(MostContinuous(wire, &x)), &wire);
}

TEST_F(MostContinuousTest, AClosedCurveKeepsTwoEdgesThatBothComeFromAll) {
  VekBody& wire = Wire(*factory.CreatePCircle(surface, {50, 20}, 10), 5);
  const VekBody& result = Run(MostContinuous(wire, &x));
  // A closed wire is not reduced to a single edge. Neither of the two remaining edges matches a
  // fixed part of the five old ones, so both trace back to all five.
  ASSERT_EQ(result.GetEdges().size(), 2);
  ExpectSamePath(result, wire);
  for (const VekEdge* edge : result.GetEdges()) EXPECT_EQ(journal.FindFirsts<VekEdge>(*edge).size(), 5);
}

TEST_F(MostContinuousTest, APCurveGivenForOneEdgeIsNotStretchedOverTheNext) {
  VekEdgeCurve& curve = *factory.CreateSimCurve(*factory.CreateLine(kOrigin, VekMathPoint(0, 0, 30)));
  // The three lines on the surface cover 0 to 10, 10 to 20 and 20 to 30 of the same edge curve.
  // Only the edges 10 to 15 and 15 to 20 share one of them, so the run stops at 10 and at 20 even
  // though the edge curve goes on.
  for (const double low : {0.0, 10.0, 20.0}) curve.AddCurve(*factory.CreatePLine(surface, {}, {0, 1}, {low, low + 10}));
  VekBody& wire = Stretches(curve, {{0, 10}, {10, 15}, {15, 20}, {20, 30}});
  EXPECT_THAT(Codes(wire, x), ElementsAre(0, 12, 11, 0));
}

TEST_F(MostContinuousTest, AWireOnTwoShellsKeepsAPCurveOnEach) {
  VekBody& slope = Face(Polygon({{-10, -50, 5}, {110, -50, 30}, {110, 50, 30}, {-10, 50, 5}}));
  VekBody& crossing = Run(VekCreateTopIntersect(factory, top_data.WithoutJournal(), x, slope));
  ASSERT_EQ(crossing.GetEdges().size(), 1);
  // The pieces keep the edge curve of the crossing, with its curves on both shells, so they can be
  // joined again on either one.
  VekBody& cut = CutInThree(crossing);
  for (VekBody* wire : {&cut, &Reversed(cut)}) {
    EXPECT_THAT(Codes(*wire, x, &slope), ElementsAre(12, 13, 11));
    const VekBody& result = Run(MostContinuous(*wire, &x, &slope));
    ASSERT_EQ(result.GetEdges().size(), 1);
    ExpectSamePath(result, *wire);
    const VekEdge& edge = *result.GetEdges()[0];
    EXPECT_TRUE(edge.GetPCurveOn(surface) && edge.GetPCurveOn(*slope.GetFaces()[0]));
    EXPECT_LT(edge.GetGap(), 1e-3);
    // The intersection gives its edge an intersection curve, and the run is rebuilt on it.
    EXPECT_EQ(edge.GetCurve(), crossing.GetEdges()[0]->GetCurve());
    EXPECT_TRUE(edge.GetCurve()->As<VekIntCurve>());
  }
}

TEST_F(MostContinuousTest, ARunOnAnIntersectionCurveStaysOnIt) {
  VekPlane& plane = *factory.CreatePlane(VekMathPlane(kOrigin, kX, kY), {{-20, 20}, {-20, 20}});
  VekCylinder& cylinder = *factory.CreateCylinder(VekMathAxis(kOrigin, kX, kY, kZ), 10, {-5, 5});
  VekBody &floor = Skin(plane), &tube = Skin(cylinder);
  const double turn = 20 * kPi;
  // One full turn at radius 10 is 20 * pi, about 62.83, long, and both curves are laid out over
  // that length. The parameters 0 and turn therefore give the same point, where the circle closes.
  VekIntCurve& circle = *factory.CreateIntCurve(*factory.CreatePCircle(plane, {0, 0}, 10),
                                                *factory.CreatePLine(cylinder, {0, 0}, {turn, 0}), {}, 0);
  // The last one is closed, and starts inside the curve.
  for (VekBody* wire :
       {&Stretches(circle, {{1, 9}, {9, 20}, {20, 45}}), &Stretches(circle, {{45, 20}, {20, 9}, {9, 1}}),
        &Stretches(circle, {{20, 0}, {turn, 40}, {40, 20}})}) {
    const VekBody& result = Run(MostContinuous(*wire, &floor, &tube));
    // The third wire goes down from 20 to 0, continues from turn to 40 and ends at 20, so it
    // passes the point where the circle closes and keeps two edges. The other two wires are open
    // and become one.
    EXPECT_EQ(result.GetEdges().size(), wire->GetSingleWire()->IsClosed() ? 2 : 1);
    EXPECT_EQ(result.GetEdges()[0]->GetCurve(), &circle);
    EXPECT_NEAR(Length(result), Length(*wire), 1e-6);
    EXPECT_EQ(result.GetEdges()[0]->GetSense(), wire->GetEdges()[0]->GetSense());
  }

  // This wire passes the same point but is open, as nothing covers 20 to 40. It is refused with
  // status 10. The capture has to exist before Run() to receive the trace.
  const VekTraceCapture trace;
  EXPECT_EQ(MostContinuous(Stretches(circle, {{20, 0}, {turn, 50}, {50, 40}}), &floor, &tube)->Run(), 10);
  EXPECT_THAT(trace.GetText(), testing::HasSubstr("WireEdgesLogicalReduction : 927"));
}

TEST_F(MostContinuousTest, AFailureGivesTheInputBackAndReportsNothing) {
  VekBody& wire = OnX({10, 5}, {90, 30}, 3);
  VekBody& two_wires = Group({wire, SplineS()});
  // The second edge goes back over 20 to 50, which the first has already covered, so no single
  // span can describe the two.
  VekBody& doubles_back = Stretches(CurveOf(wire), {{10, 50}, {50, 20}});
  struct Case {
    VekBody *wire, *shell;
    int status;
    const char* key;  // of the reason that comes with the status
  };
  // A null key means that only the presence of a refusal with a message is checked, not its
  // reason.
  for (const auto [input, shell, status, key] :
       {Case{&two_wires, &x, 1, "TopOpInMostContinuousInvalidBody"},
        Case{&wire, nullptr, 2, "TopOpInMostContinuousInvalidBody"}, Case{&wire, &wire, 10, nullptr},
        Case{&x, &x, 10, nullptr}, Case{&doubles_back, &x, 10, "TopOpIntMostContinuousReduction"}}) {
    // The init captures are needed because structured bindings cannot be captured by a default
    // capture before C++20.
    EXPECT_TRUE(LeavesNothingBehind([&, input = input, shell = shell, status = status, key = key] {
      const auto op = MostContinuous(*input, shell);
      EXPECT_EQ(op->Run(), status);
      // The journal is handed over even after a failure, so the check after the lambda proves that
      // nothing was written to it.
      EXPECT_EQ(op->GetResult(&journal), input);
      ASSERT_NE(op->GetRefusal(), nullptr);
      EXPECT_FALSE(op->GetRefusal()->GetMessage().empty());
      if (key) {
        EXPECT_EQ(op->GetRefusal()->GetKey(), key) << op->GetRefusal()->GetMessage();
      }
    }));
    EXPECT_TRUE(journal.IsEmpty());
  }
}

TEST_F(MostContinuousTest, WithoutAShellAPolylineKeepsItsShapeAndItsGaps) {
  // The bend at x = 50 is slight: a straight line from the first point to the third would pass 0.1
  // away from it. The limit of 1e-6 below therefore shows that it is not smoothed out, and that
  // the last edge, 0.005 long, is not dropped.
  VekBody& polyline = Polyline({{0, 0, 0}, {50, 0, 0}, {100, 0.2, 0}, {100, 30, 0}, {100, 30, 0.005}});
  VekBody& gapped = Chain({Cut(SplineS(), 3), Line({100, 0.05, 0}, {120, 0, 0}), Line({120, 0, 0}, {120, 9, 0})});
  for (VekBody* wire : {&polyline, &gapped}) {
    journal.Clear();
    const auto op = MostContinuous(*wire);
    const VekBody& result = Run(op);
    EXPECT_LT(ShapeDistance(result, *wire), 1e-6);
    EXPECT_NEAR(Length(result), Length(*wire), 1e-6);
    EXPECT_TRUE(AccountsForBorders(journal, result, {wire}));
    // If GetDeviations left these untouched they would add up to -4 and the check would fail.
    double g0 = -1, g1 = -1, g2 = -1, merged_gap = -1;
    op->GetDeviations(g0, g1, g2, merged_gap);
    EXPECT_NEAR(g0 + g1 + g2 + merged_gap, 0, 1e-6);
  }
}

TEST_F(MostContinuousTest, ACleanThatOpensAGapIsRejectedWithItsJournal) {
  // The second edge lies on another edge, and its curve bundles that of the first, onto which the clean moves it.
  // That leaves a gap as wide as the offset, and about as wide as its vertices were apart.
  const auto make_wire = [&](double offset) -> VekBody& {
    VekEdgeCurve& first = *factory.CreateSimCurve(CurveOf(Line(kOrigin, {20, 0, 0})));
    VekEdgeCurve& second = *factory.CreateSimCurve(CurveOf(Line({0, offset, 0}, {20, offset, 0})));
    second.AddCurve(first, {}, offset);
    VekCurve& third = CurveOf(Line({10.01, offset, 0}, {20, 10, 0}));
    VekCurve& beyond_a_gap = CurveOf(Line({21, 10, 0}, {30, 10, 0}));
    VekBody& wire = *VekCreateWire(factory, top_data.WithoutJournal(),
                                   {{&first, 0, 10}, {&second, 10, 10.01}, VekSpanOf(third), VekSpanOf(beyond_a_gap)});
    // This support is the line at y = 0, while the edge itself lies at y = offset.
    wire.GetEdges()[1]->AddSupport(*Line(kOrigin, {20, 0, 0}).GetEdges()[0]);
    return wire;
  };
  // The second edge runs from (10, 0.05) to (10.01, 0.05). Moved down to y = 0 it meets the first
  // edge but leaves the third, which starts at (10.01, 0.05), and that is the merged gap of 0.05
  // expected below.
  VekBody& apart = make_wire(0.05);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto op = MostContinuous(apart);
    EXPECT_EQ(op->Run(), 4);
    EXPECT_EQ(op->GetResult(&journal), &apart);
    ASSERT_NE(op->GetRefusal(), nullptr);
    EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpIntMostContinuousDegraded");
    double g0 = 0, g1 = 0, g2 = 0, merged_gap = 0;
    EXPECT_EQ(op->GetDeviations(g0, g1, g2, merged_gap), 1);
    EXPECT_NEAR(merged_gap, 0.05, 1e-6);
  }));
  EXPECT_TRUE(journal.IsEmpty());
  // With no offset the first two edges lie on one line and join without a gap, so four edges
  // become three. The gap of 1 before the last edge stays.
  EXPECT_EQ(Run(MostContinuous(make_wire(0))).GetEdges().size(), 3);
}

TEST_F(MostContinuousTest, AnOldLevelCleansOnTheShell) {
  // The last level before the threshold, so the older treatment is the one under test. The number
  // of edges is left open here: what counts is that the path stays and that the edges still have a
  // curve on the surface.
  SetLevel(VekNoxVersionLevel_MostContinuous_RealTreatment_2 - 1);
  VekBody& wire = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(), OnX({10, 5}, {90, 30}, 3), x));
  const VekBody& result = Run(MostContinuous(wire, &x));
  ExpectSamePath(result, wire);
  for (const VekEdge* edge : result.GetEdges()) EXPECT_TRUE(edge->GetPCurveOn(surface));
}

}  // namespace
