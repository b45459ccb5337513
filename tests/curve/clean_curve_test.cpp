/*
 * Tests the curve cleaner on wires in space, without a shell except where bad input is tried.
 * Small wires with a known defect, such as a kink, a gap, a tiny edge or a needless cut, are
 * cleaned, and the tests check which defects go, how far the curve moves and what becomes of each
 * cell. The fate of a cell is read in two ways that must agree: from the operator through
 * DescentOf, and from the journal. Later tests cover refusals, loading from a stream and the
 * bridge.
 */
#include <korvex/curve/clean_curve_bridge.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/topology/replay/loader.h>

#include <climits>
#include <functional>
#include <limits>

#include "clean_fixture.h"

VEK_LOADER(TopCleanCrv);

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class CleanCurveTest : public CleanFixture {
 protected:
  /// Two lines of 50.
  VekBody& Kinked(double angle) { return Polyline({{-50, 0, 0}, kOrigin, kOrigin + 50 * Heading(angle)}); }
  VekBody& Gapped(double gap) { return Chain({Line({-50, 0, 0}, kOrigin), Line({0, gap, 0}, {50, gap, 0})}); }

  using Descent = std::pair<int, const VekCell*>;
  // Asks for the fate of an input edge as a pair of kind and resulting edge. The query must return
  // 0, so this helper suits only edges of the input wire; -1 and null remain if the operator
  // writes nothing.
  static Descent DescentOf(Cleaner& clean, const VekEdge* edge) {
    int kind = -1;
    VekEdge* result = nullptr;
    EXPECT_EQ(clean.GetEdgeDescendance(edge, kind, result), 0);
    return {kind, result};
  }
  static Descent DescentOf(Cleaner& clean, const VekVertex* vertex) {
    int kind = -1;
    VekVertex* result = nullptr;
    EXPECT_EQ(clean.GetVertexDescendance(vertex, kind, result), 0);
    return {kind, result};
  }
};

TEST_F(CleanCurveTest, RoundsASmallKinkWithinTheDeformation) {
  VekBody& wire = Kinked(0.3_deg);
  const auto clean = Clean(wire);
  ASSERT_TRUE(RunsAndReplays(*clean));
  const VekBody& result = *clean->GetResult();

  EXPECT_THAT(result, IsValidWire());
  EXPECT_LT(KinkAt(result, 1), 0.01);
  const double reported = clean->GetMaxReachedDeformation();
  EXPECT_LE(ShapeDistance(wire, result, 200), reported + 1e-9);
  EXPECT_LE(reported, 0.1);
  std::vector<VekMathPoint> on_input, on_result;
  ASSERT_EQ(clean->GetImprovementPoints(on_input, on_result), 0);
  // The points belong to the place of greatest deformation, so their distance has to reproduce the
  // reported value to within a thousandth of it.
  EXPECT_NEAR(on_input.at(0).DistanceTo(on_result.at(0)), reported, 1e-3 * reported);  // an upper bound

  EXPECT_TRUE(AccountsFor(journal, result, {&wire}));
  for (int rank = 0; rank <= 2; ++rank) {
    EXPECT_THAT(journal.FindLasts(*WireOf(wire).GetVertex(rank)), ElementsAre(WireOf(result).GetVertex(rank)));
  }
  EXPECT_EQ(journal.TrackObjectInfo(*WireOf(result).GetStartVertex()), VekNoxJournalInfo(1));
  EXPECT_EQ(journal.TrackObjectInfo(*WireOf(result).GetEndVertex()), VekNoxJournalInfo(2));
}

// A defect is repaired only if it lies between a lower and an upper threshold. By default 30
// degrees is too much and is left as a real corner, while 0.3 is repaired until the lower
// threshold rises to 0.4, and 3 is repaired once the upper one is 5. Thresholds are in degrees,
// whereas Kinked takes radians.
TEST_F(CleanCurveTest, RepairsOnlyDefectsBetweenTheThresholds) {
  EXPECT_NEAR(KinkAt(Run(Clean(Kinked(30_deg))), 1), 30, 1e-9);

  const auto lenient = Clean(Kinked(0.3_deg));
  lenient->SetTangencyMinAngle(0.4);
  EXPECT_NEAR(KinkAt(Run(lenient), 1), 0.3, 1e-9);

  const auto eager = Clean(Kinked(3_deg));
  eager->SetTangencyAngle(5);
  EXPECT_LT(KinkAt(Run(eager), 1), 0.01);

  EXPECT_LT(WireOf(Run(Clean(Gapped(0.05)))).GetMaxGap(), 1e-6);
  // Has to exist before the run, whose warning about the gap it collects.
  const VekTraceCapture traces;
  EXPECT_NEAR(WireOf(Run(Clean(Gapped(0.5)))).GetMaxGap(), 0.5, 1e-9);
  EXPECT_THAT(traces.GetText(), HasSubstr("G0Gap On input Curve"));
}

TEST_F(CleanCurveTest, MergesACutSplineInEitherDirection) {
  VekBody& forward = Cut(SplineS(), 4);
  for (VekBody* wire : {&forward, &Reversed(forward)}) {
    const auto clean = Clean(*wire);
    clean->SetCellReduction(true);
    ASSERT_TRUE(RunsAndReplays(*clean));
    const VekWire &input = WireOf(*wire), &result = WireOf(*clean->GetResult());

    ASSERT_EQ(result.GetNbEdges(), 1);
    EXPECT_NEAR(result.GetLength(), input.GetLength(), 1e-6);
    EXPECT_THAT(result.GetStartPoint(), IsAt(input.GetStartPoint()));
    for (const VekEdge* edge : input.GetEdges()) {
      EXPECT_EQ(DescentOf(*clean, edge), Descent(Cleaner::kMerged, result.GetEdge(1)));
    }
    // Vertex 2 lay between two edges that are now one, so nothing is left of it, whereas the edges
    // around it count as merged.
    EXPECT_EQ(DescentOf(*clean, input.GetVertex(2)), Descent(Cleaner::kDisappeared, nullptr));
    EXPECT_EQ(DescentOf(*clean, input.GetEndVertex()), Descent(Cleaner::kAlone, result.GetEndVertex()));
    EXPECT_THAT(journal.FindFirsts<VekEdge>(*result.GetEdge(1)), testing::UnorderedElementsAreArray(input.GetEdges()));

    int kind = -1;
    VekEdge* image = nullptr;
    // The query knows input cells only: an edge of the result is answered with 1, which is why
    // DescentOf is not used here.
    EXPECT_EQ(clean->GetEdgeDescendance(result.GetEdge(1), kind, image), 1);
  }
}

TEST_F(CleanCurveTest, DropsSmallEdgesAndPlugs) {
  // The middle edge of 0.005 goes because it is small. The one of 0.15 goes only because it is
  // marked as a plug; closing the gap it leaves moves each side by 0.075 if shared evenly, within
  // the maximum of 0.1.
  VekBody& small = Polyline({{-50, 0, 0}, kOrigin, {0, 0.005, 0}, {50, 0.005, 0}});
  VekBody& plugged = Polyline({{-50, 0, 0}, kOrigin, {0, 0.15, 0}, {50, 0.15, 0}});
  WireOf(plugged).GetEdge(2)->SetJunctionStatus(VekJunctionStatus::kPlugsGap);
  for (VekBody* wire : {&small, &plugged}) {
    const auto clean = Clean(*wire);
    const VekBody& body = Run(clean);
    const VekWire &input = WireOf(*wire), &result = WireOf(body);
    ASSERT_EQ(result.GetNbEdges(), 2);
    EXPECT_LT(result.GetMaxGap(), 1e-6);
    EXPECT_EQ(DescentOf(*clean, input.GetEdge(2)), Descent(Cleaner::kDisappeared, nullptr));
    EXPECT_EQ(DescentOf(*clean, input.GetEdge(3)), Descent(Cleaner::kAlone, result.GetEdge(2)));
    // The dropped edge has no image, but both of its vertices do: they fall together in the one
    // vertex that is left between the neighbours.
    for (const int rank : {1, 2}) {
      EXPECT_EQ(DescentOf(*clean, input.GetVertex(rank)), Descent(Cleaner::kMerged, result.GetVertex(1)));
    }
    EXPECT_TRUE(journal.IsConsumed(*input.GetEdge(2)));
    EXPECT_TRUE(AccountsFor(journal, body, {wire}));
  }

  const auto blind = Clean(plugged);
  // With -1 the mark of a plug is ignored, so all three edges stay.
  blind->SetForceFillEdgeTreatment(-1);
  EXPECT_EQ(WireOf(Run(blind)).GetNbEdges(), 3);
}

// The second edge has a merged curve made from the first edge's curve and continues it from 10 to
// 20, starting at the shared vertex. The two become one edge even though cell reduction is not
// switched on.
TEST_F(CleanCurveTest, AnEdgeThatBundlesItsNeighboursCurveJoinsIt) {
  VekCurve& line = *factory.CreateLine(kOrigin, VekMathPoint{20, 0, 0});
  VekEdge& first = *VekEdge::Create(line, 0, 10);
  VekEdge& second = *VekEdge::Create(*factory.CreateMergedCurve(*first.GetCurve()), 10, 20, first.GetEndVertex());
  second.AddSupport(*WireOf(Wire(line)).GetEdge(1));
  const VekOrientedEdge edges[] = {{&first, 1}, {&second, 1}};
  VekBody& wire = *VekBody::Create(*VekWire::Create(factory, edges));

  const VekBody& result = Run(Clean(wire));
  EXPECT_EQ(WireOf(result).GetNbEdges(), 1);
  EXPECT_NEAR(Length(result), 20, 1e-9);
}

// All edges lie on one circle, yet the reduction stops at two. Edge 3 of the input ends up in the
// second of them.
TEST_F(CleanCurveTest, AClosedWireOfOneCurveKeepsTwoEdges) {
  VekBody& wire = Cut(Circle(kOrigin, kZ, 10), 2);
  const auto clean = Clean(wire);
  clean->SetCellReduction(true);
  const VekBody& result = Run(clean);
  ASSERT_EQ(WireOf(result).GetNbEdges(), 2);
  EXPECT_TRUE(WireOf(result).IsClosed());
  EXPECT_NEAR(Length(result), 20 * kPi, 1e-6);
  EXPECT_EQ(DescentOf(*clean, WireOf(wire).GetEdge(3)), Descent(Cleaner::kMerged, WireOf(result).GetEdge(2)));
  EXPECT_TRUE(AccountsFor(journal, result, {&wire}));
}

// The wire starts at (5, 0), in the middle of the lower side, so that side is split by the
// closure. Plain cell reduction keeps the five edges; smart closure joins the last to the first
// and gives four. The same square serves both rounds, so the input may not be changed.
TEST_F(CleanCurveTest, SmartClosureMergesAcrossTheStartAndLeavesTheInputAlone) {
  VekBody& square = Polygon({{5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, kOrigin});
  for (const bool is_smart : {false, true}) {
    const auto clean = Clean(square);
    clean->SetCellReduction(true);
    if (is_smart) clean->SetSmartClosure();
    const VekBody& result = Run(clean);
    EXPECT_EQ(WireOf(result).GetNbEdges(), is_smart ? 4 : 5);
    EXPECT_NEAR(Length(result), 40, 1e-9);
    EXPECT_EQ(DescentOf(*clean, WireOf(square).GetEdge(1)).first, is_smart ? Cleaner::kMerged : Cleaner::kAlone);
    EXPECT_THAT(WireOf(square).GetStartPoint(), IsAt({5, 0, 0}));
  }
}

TEST_F(CleanCurveTest, FixedElementsStay) {
  VekBody& kinked = Kinked(0.3_deg);
  const auto pinned = Clean(kinked);
  // With the vertex and the first edge both fixed, only the second edge can bend to remove the
  // kink. The first must keep the very same curve object, not merely an equal one.
  pinned->SetFixedElements({WireOf(kinked).GetVertex(1), WireOf(kinked).GetEdge(1)});
  ASSERT_TRUE(RunsAndReplays(*pinned));
  const VekBody& result = *pinned->GetResult();
  EXPECT_LT(KinkAt(result, 1), 0.01);
  EXPECT_THAT(WireOf(result).GetVertex(1)->GetPosition(), IsAt(kOrigin));
  EXPECT_EQ(&CurveOf(result), &CurveOf(kinked));

  // Only the fixed edge is kept apart, though all five are on one curve.
  VekBody& cut = Cut(SplineS(), 5);
  const auto merged = Clean(cut);
  merged->SetCellReduction(true);
  // The fixed edge separates its neighbours: 1 and 2 merge, 3 stays alone, 4 and 5 merge, which
  // makes three.
  merged->SetFixedElements({WireOf(cut).GetEdge(3)});
  EXPECT_EQ(WireOf(Run(merged)).GetNbEdges(), 3);

  // An element of another wire is refused when it is set, not at the next run.
  EXPECT_THAT([&] { merged->SetFixedElements({WireOf(kinked).GetVertex(0)}); },
              ThrowsKey("TopOpInCleanCrvInvalidFixedElement_ERR_6501"));
}

TEST_F(CleanCurveTest, C3ModeCutsWhereTheRateOfCurvatureJumps) {
  // y = x^3 / 600 leaves the line without a jump of curvature.
  VekBody& cubic = Bezier({kOrigin, {10 / 3.0, 0, 0}, {20 / 3.0, 0, 0}, {10, 10 / 6.0, 0}});
  // The second derivative of x^3 / 600 is x / 100, which is 0 at the origin and fits the line, but
  // the third jumps there from 0 to 0.01. Of the five edges two remain, divided at that jump.
  VekBody& wire = Chain({Cut(Line({-10, 0, 0}, kOrigin), 2), Cut(cubic, 3)});
  const auto clean = Clean(wire);
  clean->SetC3Mode(true);
  const VekBody& result = Run(clean);
  ASSERT_EQ(WireOf(result).GetNbEdges(), 2);
  EXPECT_THAT(WireOf(result).GetVertex(1)->GetPosition(), IsAt(kOrigin));
  // Here the query succeeds but names no descendant; the journal still accounts for the result.
  EXPECT_EQ(DescentOf(*clean, WireOf(wire).GetEdge(1)), Descent(-1, nullptr));
  EXPECT_TRUE(AccountsFor(journal, result, {&wire}));
}

// Closing a gap of 0.05 moves each side by 0.025, far above the maximum of 0.001. Under
// kDeformationFirst that throws and leaves no result; under kContinuityFirst the same operator
// closes the gap and reports the 0.025.
TEST_F(CleanCurveTest, TooMuchDeformationIsAnErrorOnlyWhenItHasPriority) {
  VekBody& wire = Gapped(0.05);
  EXPECT_TRUE(
      FailsCleanly([&] { Clean(wire, 0.001)->Run(); }, "TopOpInCleanCrvDeformationConstraintNotReached_ERR_6500"));
  EXPECT_TRUE(journal.IsEmpty());

  const auto clean = Clean(wire, 0.001);
  EXPECT_EQ(VekCatch([&] { clean->Run(); })->GetDiagnoses().size(), 1u);
  EXPECT_EQ(clean->GetResult(), nullptr);
  clean->SetPriorityMode(Cleaner::kContinuityFirst);
  EXPECT_LT(WireOf(Run(clean)).GetMaxGap(), 1e-6);
  EXPECT_NEAR(clean->GetMaxReachedDeformation(), 0.025, 1e-4);
}

TEST_F(CleanCurveTest, RefusesBadInput) {
  VekBody &wire = Kinked(0.3_deg), &skin = SkinX();
  EXPECT_EQ(VekCreateTopCleanCrvOperator(&factory, &top_data, nullptr), nullptr);
  EXPECT_THAT([&] { Clean(skin); }, ThrowsKey("TopOpInNonWireBody_ERR_5009"));
  EXPECT_THAT([&] { Clean(wire)->SetShell(&wire); }, ThrowsKey("TopOpInInvalidDimension"));
  EXPECT_THAT([&] { Clean(wire)->SetShell(&Group({skin, SkinX()})); }, ThrowsKey("TopOpInInvalidBodySize"));
  EXPECT_THAT([&] { Clean(wire)->SetShell(&skin, true); }, ThrowsKey("TopOpInNotLyingOn"));

  const auto clean = Clean(wire);
  clean->SetContinuityLevel(3);
  EXPECT_EQ(clean->GetContinuityLevel(), Cleaner::kTangency);

  // The dump stands for the operator's settings, so equal texts before and after show that a
  // refused value has changed none of the printed ones.
  const auto dump = [&] {
    std::string text;
    VekNoxOutput output(text);
    clean->Dump(output);
    return text;
  };
  const std::string before = dump();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN(), kInfinity = std::numeric_limits<double>::infinity();
  for (const std::function<void()>& set : std::initializer_list<std::function<void()>>{
           [&] { clean->SetConnexityGap(kNaN); }, [&] { clean->SetTangencyAngle(kInfinity); },
           [&] { clean->SetCurvatureRatio(kNaN); }, [&] { clean->SetConnexityMinGap(-kInfinity); },
           [&] { clean->SetTangencyMinAngle(kNaN); }, [&] { clean->SetMaxDeformation(kNaN); },
           [&] { clean->SetMaxDeformation(-0.01); }, [&] { clean->SetMinimumEdgeLength(kNaN, false); }}) {
    EXPECT_THAT(set, ThrowsKey("TopOpInInvalidInput"));
  }
  EXPECT_EQ(dump(), before);
  clean->SetHybridMode2D3D(Cleaner::kCleanOnSurfaces);
  EXPECT_EQ(clean->Run(), Cleaner::kNoShell);
  clean->SetShell(&skin);
  // Without the second argument SetShell accepts a skin that the wire does not lie on, and the
  // mismatch only appears as a return code of Run. Which code it is depends on the hybrid mode.
  EXPECT_EQ(clean->Run(), Cleaner::kHybridWireOffShell);
  clean->SetHybridMode2D3D(Cleaner::kNoHybrid);
  EXPECT_EQ(clean->Run(), Cleaner::kWireOffShell);
  ASSERT_NE(clean->GetRefusal(), nullptr);
  EXPECT_EQ(clean->GetRefusal()->GetKey(), "TopOpInCleanCurveWireOffShell");
  EXPECT_THAT(clean->GetRefusal()->GetMessage(), testing::HasSubstr("does not lie on the shell"));

  const auto stopped = Clean(wire);
  stopped->SetForceFillEdgeTreatment(13);
  EXPECT_EQ(stopped->Run(), Cleaner::kPassFailed);
  ASSERT_NE(stopped->GetRefusal(), nullptr);
  EXPECT_EQ(stopped->GetRefusal()->GetMessage(), "a cleaning pass failed (step code 0)");
  // Unlike an exceeded deformation limit, a failed pass still leaves a result to fetch, yet
  // nothing is entered in the journal.
  EXPECT_NE(stopped->GetResult(), nullptr);
  EXPECT_TRUE(journal.IsEmpty());
}

// The result belongs to the operator until it is taken. Asking for it with another journal list
// fills that list, but the body must still vanish when the operator is destroyed.
TEST_F(CleanCurveTest, AResultThatIsNotTakenGoesWithTheOperator) {
  VekBody& wire = Kinked(0.3_deg);
  EXPECT_TRUE(LeavesNothingBehind([&] {
    const auto clean = Clean(wire);
    ASSERT_EQ(clean->Run(), 0);
    VekNoxJournalList other;
    EXPECT_TRUE(AccountsFor(other, *clean->GetResult(&other), {&wire}));
  }));
}

TEST_F(CleanCurveTest, LoadsAStreamOfVersion1AndChecksItsCounts) {
  const auto clean = Clean(Kinked(0.3_deg));
  const auto load = [&](int fixed_vertices, int fixed_edges) {
    VekNoxStream stream;
    // The qualified call writes the base class's part only. The operator's own data follows by
    // hand, in exactly the order in which the loader reads it.
    clean->VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    stream.WriteShort(1);
    for (const bool is_set : {true, false}) stream.WriteBoolean(is_set);
    stream.WriteLong(0);
    stream.WriteDouble(0.02);
    stream.WriteBoolean(true);
    for (const double threshold : {0.0, 2.0, 0.0, -1.0, -1.0}) stream.WriteDouble(threshold);
    stream.WriteShort(0);
    stream.WriteDouble(0.1);
    stream.WriteLong(2);
    for (const bool is_set : {true, false}) stream.WriteBoolean(is_set);
    for (const int value : {0, 0, 0, -1, -1, fixed_vertices, fixed_edges}) stream.WriteLong(value);
    stream.CloseWriteStreamHeader();
    // A second stream over the same bytes lets the loader read from the beginning.
    VekNoxStream written(stream.GetBytes());
    return std::unique_ptr<VekNoxOperator>(VekLoadTopCleanCrv(written, 1, 1));
  };

  const auto loaded = load(0, 0);
  ASSERT_TRUE(loaded);
  std::string dump;
  VekNoxOutput output(dump);
  loaded->Dump(output);
  for (const char* line : {"ContinuityLevel To Improve: Curvature\n", "Connexity Gap : 0 - 0.1\n",
                           "Tangency Threshold : 0 - 2\n", "CellReduction : 1\n", "C1ToC2Management: 1\n"}) {
    EXPECT_THAT(dump, HasSubstr(line));
  }
  // No elements follow the counts, so a count of 1 cannot be met. The pair -1 and 1 adds up to 0
  // and would pass a check of the sum alone, and twice INT_MAX does not fit in an int. Each case
  // must give a null operator.
  EXPECT_FALSE(load(1, 0));
  EXPECT_FALSE(load(-1, 1));
  EXPECT_FALSE(load(INT_MAX, INT_MAX));
}

TEST_F(CleanCurveTest, TheBridgeDrivesTheOperator) {
  using Bridge = std::unique_ptr<VekTopCleanCrvOperatorBridge>;
  const Bridge bridge(VekKorvexCleanCrvOperatorCreate(&factory, &top_data, &Cut(SplineS(), 4)));
  bridge->SetCellReduction(true);
  ASSERT_EQ(bridge->Run(), 0);
  EXPECT_EQ(WireOf(*bridge->GetResult()).GetNbEdges(), 1);

  const Bridge empty(VekKorvexCleanCrvOperatorCreate(&factory, &top_data, nullptr));
  // For a missing wire the bridge is still created and reports the failure from Run, whereas the
  // operator's own create function returns null.
  EXPECT_NE(empty->Run(), 0);
  EXPECT_EQ(empty->GetResult(), nullptr);
}

}  // namespace
