/*
 * Runs the curve cleaner with a shell as guide: wires drawn on or near a shell are cleaned in one
 * of the hybrid modes, and the result is compared with both inputs. CleanOn sets the mode and the
 * shell but does not run the operator, so a test can still add options before Run or
 * RunsAndReplays. ExpectTraces then checks the link to the shell and the distance from it. The
 * tolerances depend on the mode and on how far the wire starts off the shell.
 */
#include <korvex/wire/wire_conversion.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>

#include "clean_fixture.h"

namespace {

class CleanCurveOnShellTest : public CleanFixture {
 protected:
  /// Straight in (u, v) through these fractions of the first face's box; not linked to the shell.
  VekBody& TraceOn(const VekBody& shell, const std::vector<VekSurParam>& fractions) {
    const VekFace& face = *shell.GetFaces().front();
    const VekSurLimits box = face.Get2DBoundingBox();
    std::vector<VekCurveSpan> spans;
    // Starts at 1 because each span joins a point to the one before it: three fractions give two
    // spans with one inner vertex.
    for (std::size_t i = 1; i < fractions.size(); ++i) {
      const VekSurParam start = box.At(fractions[i - 1].u, fractions[i - 1].v);
      spans.push_back(
          VekSpanOf(*factory.CreatePLine(*face.GetSurface(), start, box.At(fractions[i].u, fractions[i].v))));
    }
    return *VekCreateWire(factory, VekTopData(), spans);
  }

  // In fractions of the box the slope falls from 0.302 / 0.4 = 0.755 to 0.298 / 0.4 = 0.745, a
  // small kink at vertex 1.
  VekBody& KinkedOn(const VekBody& shell) { return TraceOn(shell, {{0.1, 0.2}, {0.5, 0.502}, {0.9, 0.8}}); }
  VekBody& Laid(const VekBody& wire, const VekBody& shell) {
    return Run(VekCreateTopPoseSur(factory, VekTopData(), wire, shell));
  }

  std::unique_ptr<Cleaner> CleanOn(VekBody& shell, VekBody& wire, int mode = Cleaner::kNoHybrid) {
    auto clean = Clean(wire);
    clean->SetHybridMode2D3D(mode);
    clean->SetShell(&shell);
    return clean;
  }

  /// Every edge has a p-curve on the shell that stays within `distance` of its reference curve.
  void ExpectTraces(const VekBody& wire, const VekBody& shell, double distance) {
    EXPECT_EQ(wire.GetRelationTo(shell), VekBodyRelation::kLyingOn);
    for (const VekEdge* edge : wire.GetEdges()) {
      EXPECT_TRUE(edge->GetPCurveOn(*edge->GetSupportFaces(shell).at(0)));
      EXPECT_LE(edge->GetGap(), distance);
    }
    // Converts the wire together with the shell into one curve and compares the lengths. The bound
    // is ten times wider because small offsets can add up along the wire.
    EXPECT_NEAR(VekFrFConvertWireToCCV(&factory, &top_data, &wire, &shell)->GetLength(), Length(wire), 10 * distance);
  }
};

TEST_F(CleanCurveOnShellTest, CleansTheLoopOfAFaceAtAPoleWithinTheMaximumDeformation) {
  struct Case {
    const char* model;
    int face;
  };
  // The loops have a side that collapses to within about 1e-6 of a point.
  for (const auto& [model, rank] : {Case{"Bottom.brep", 256}, Case{"shell1.brep", 36}}) {
    SCOPED_TRACE(rank);
    VekFace& face = *Model(model).GetFaces()[rank - 1];
    VekBody& shell = *VekBody::Create(face);
    VekBody& wire = *VekBody::Create(*VekWire::Create(factory, face.GetOrientedEdges()));
    const auto clean = CleanOn(shell, wire);
    clean->SetMaxDeformation(0.001);
    ASSERT_EQ(clean->Run(), 0);
    const VekBody& result = *clean->GetResult();
    EXPECT_THAT(result, IsValidWire());
    EXPECT_LE(clean->GetMaxReachedDeformation(), 0.001);
    // Measured both ways: a result that covered only half of the loop would still be close to the
    // wire, and only the opposite direction shows the uncovered half.
    EXPECT_LE(MaxDistance(result, wire, 30), 0.001);
    EXPECT_LE(MaxDistance(wire, result, 30), 0.001);
  }
}

TEST_F(CleanCurveOnShellTest, AKinkedWireComesOutSmoothAndOnTheShell) {
  VekBody& skin = SkinX();
  VekBody& wire = Laid(KinkedOn(skin), skin);
  // Guards against a fixture without a defect; with no kink to begin with, the smoothness check
  // below would prove nothing.
  ASSERT_GT(KinkAt(wire, 1), 0.1);
  for (const int mode : {Cleaner::kNoHybrid, Cleaner::kCleanOnSurfaces}) {
    const auto clean = CleanOn(skin, wire, mode);
    ASSERT_TRUE(RunsAndReplays(*clean));
    const VekBody& result = *clean->GetResult();

    EXPECT_THAT(result, IsValidWire());
    EXPECT_LT(WorstKink(result), 0.01);
    EXPECT_LT(MaxDistance(result, skin, 30), 1e-5);
    EXPECT_LE(ShapeDistance(wire, result, 100), clean->GetMaxReachedDeformation() + 1e-9);
    ExpectTraces(result, skin, 1e-5);
    EXPECT_TRUE(AccountsFor(journal, result, {&wire, &skin}));
    EXPECT_THAT(journal.FindLasts(*WireOf(wire).GetEdge(2)), testing::Contains(WireOf(result).GetEdge(2)));
    EXPECT_EQ(journal.TrackObjectInfo(*WireOf(result).GetEndVertex()), VekNoxJournalInfo(2));

    int kind = -1;
    VekEdge* image = nullptr;
    clean->GetEdgeDescendance(WireOf(wire).GetEdge(1), kind, image);
    EXPECT_EQ(image, WireOf(result).GetEdge(1));
  }
}

TEST_F(CleanCurveOnShellTest, ALostLinkIsRecoveredAndFixedVerticesFollow) {
  VekBody& skin = SkinX();
  VekBody& wire = KinkedOn(skin);
  const auto clean = Clean(wire);
  // The wire was drawn over the skin without a link to it, so the second argument asks for the
  // link to be found. For a wire that is off the shell the same call throws.
  ASSERT_EQ(clean->SetShell(&skin, true), 0);
  // Vertex 0 is the start, so rank 1 is the kink itself: the smoothing must happen around a point
  // that may not move.
  clean->SetFixedElements({WireOf(wire).GetVertex(1)});
  const VekBody& result = Run(clean);
  EXPECT_LT(WorstKink(result), 0.01);
  EXPECT_THAT(WireOf(result).GetVertex(1)->GetPosition(), IsAt(WireOf(wire).GetVertex(1)->GetPosition()));
  ExpectTraces(result, skin, 1e-5);
  EXPECT_TRUE(AccountsFor(journal, result, {&wire, &skin}));
}

TEST_F(CleanCurveOnShellTest, AKinkOnTheBorderOfTwoSurfacesIsRounded) {
  // A plane that runs on tangentially into a cylinder, at x = 0.
  VekBody& profile = Chain({Line({-30, 0, 0}, kOrigin), ArcThrough(kOrigin, {6, 2, 0}, {10, 10, 0})});
  VekBody& skin = Extrude(profile, 20 * kZ);
  // The line climbs 0.1 over 25, about 0.23 degrees, and the arc runs level, so a kink of more
  // than 0.2 lies exactly on the border. The points (6, 2) and (8, 4) are both 10 away from the
  // cylinder's axis at (0, 10).
  VekBody& wire = Laid(Chain({Line({-25, 0, 9.9}, {0, 0, 10}), ArcThrough({0, 0, 10}, {6, 2, 10}, {8, 4, 10})}), skin);
  ASSERT_GT(KinkAt(wire, 1), 0.2);
  for (const int mode : {Cleaner::kNoHybrid, Cleaner::kCleanOnSurfaces, Cleaner::kLayDownAndClean}) {
    SCOPED_TRACE(mode);
    const VekBody& result = Run(CleanOn(skin, wire, mode));
    EXPECT_EQ(WireOf(result).GetNbEdges(), 2);
    EXPECT_LT(WorstKink(result), 0.01);
    EXPECT_LT(ShapeDistance(wire, result, 50), 0.1);
    // With kLayDownAndClean the curve in space may end up off the surface, so its gap is held to
    // 0.1 only.
    ExpectTraces(result, skin, mode == Cleaner::kLayDownAndClean ? 0.1 : 1e-5);
  }
}

// The wire of border, crease and border is 20 + height + 20 long. A crease of 0.05 counts as a
// plug and is consumed, which leaves 40; one of 10 is a real edge and the length stays 50.
TEST_F(CleanCurveOnShellTest, OnlyAShortEdgeOfTheShellIsTakenForAPlug) {
  for (const double height : {0.05, 10.0}) {
    VekBody& skin = Extrude(Polyline({{-20, 0, 0}, kOrigin, {0, 20, 0}}), height * kZ);
    VekFace &first = *skin.GetFaces()[0], &second = *skin.GetFaces()[1];
    VekEdge& crease = *first.GetCommonEdges(second).at(0);
    const auto border_at = [&](const VekVertex& vertex, const VekFace& face) {
      const std::vector<VekEdge*> edges = face.GetEdges();
      // The crease touches the vertex too, so it is excluded; the lookup relies on the face having
      // another edge there.
      return *std::ranges::find_if(edges, [&](VekEdge* edge) { return edge != &crease && edge->Includes(vertex); });
    };
    VekEdge *before = border_at(*crease.GetStartVertex(), first), *after = border_at(*crease.GetEndVertex(), second);
    // The wire must enter the crease at its start and leave it at its end. The side of the shared
    // vertex therefore orients the last edge directly, and the first edge with the opposite sign.
    const VekOrientedEdge edges[] = {
        {before, static_cast<VekOrientation>(-before->GetSideOf(*crease.GetStartVertex()))},
        {&crease, 1},
        {after, after->GetSideOf(*crease.GetEndVertex())}};
    const VekBody& result = Run(CleanOn(skin, *VekBody::Create(*VekWire::Create(factory, edges))));
    EXPECT_EQ(journal.IsConsumed(crease), height < 1);
    EXPECT_NEAR(Length(result), height < 1 ? 40 : 50, 0.01);
    EXPECT_LT(WireOf(result).GetMaxGap(), 1e-5);
  }
}

TEST_F(CleanCurveOnShellTest, LayingDownOnlyCutsTheCurveInSpaceAtFaceBorders) {
  VekBody& tube = Extrude(Circle(kOrigin, kZ, 10), 20 * kZ);
  // Radius 10.02 around a tube of radius 10 puts the curve 0.02 off the surface, which the bounds
  // 0.021 and 0.03 below just allow.
  VekBody& arc = Arc(VekMathPlane({0, 0, 5}, kX, kY), 10.02, 100_deg, 400_deg);
  VekBody& ring = Moved(Circle({0, 0, 5}, kZ, 10.02), VekMathTransformation::Rotation({kOrigin, kZ}, 40_deg));
  for (const auto& [wire, edge_count] : {std::pair{&arc, 3}, {&Reversed(arc), 3}, {&ring, 4}}) {
    const auto clean = CleanOn(tube, *wire, Cleaner::kLayDownOnly);
    ASSERT_TRUE(RunsAndReplays(*clean));
    const VekBody& result = *clean->GetResult();

    EXPECT_THAT(result, IsValidWire(0.03));
    EXPECT_EQ(WireOf(result).GetNbEdges(), edge_count);
    EXPECT_EQ(WireOf(result).IsClosed(), wire == &ring);
    EXPECT_LT(ShapeDistance(*wire, result), 1e-6);
    // This includes the reversed arc, so the result follows the direction of the wire, whichever
    // way that runs round the tube.
    EXPECT_THAT(WireOf(result).GetStartTangent(), IsAt(VekMathPoint(WireOf(*wire).GetStartTangent())));
    ExpectTraces(result, tube, 0.021);
    EXPECT_TRUE(AccountsFor(journal, result, {wire, &tube}));
    EXPECT_EQ(clean->GetContinuityLevel(), Cleaner::kPoint);
  }
}

TEST_F(CleanCurveOnShellTest, TheHybridCleanSmoothsBothCurvesOfEachEdge) {
  VekBody& skin = SkinX();
  VekBody& wire = Moved(Cut(KinkedOn(skin), 2), 0.01 * kY);
  const auto clean = CleanOn(skin, wire, Cleaner::kLayDownAndClean);
  ASSERT_TRUE(RunsAndReplays(*clean));
  const VekBody& result = *clean->GetResult();

  ASSERT_EQ(WireOf(result).GetNbEdges(), 1);
  EXPECT_LE(ShapeDistance(wire, result, 100), clean->GetMaxReachedDeformation() + 1e-9);
  EXPECT_THAT(WireOf(result).GetStartPoint(), IsAt(WireOf(wire).GetStartPoint()));
  ExpectTraces(result, skin, 0.1);
  EXPECT_TRUE(AccountsFor(journal, result, {&wire, &skin}));
  EXPECT_THAT(journal.SearchReportsAbout(wire), testing::SizeIs(1));  // its copy, and none of the stages
  EXPECT_THAT(journal.FindFirsts<VekEdge>(*WireOf(result).GetEdge(1)), testing::IsSupersetOf(wire.GetEdges()));
  EXPECT_EQ(journal.TrackObjectInfo(*WireOf(result).GetStartVertex()), VekNoxJournalInfo(1));
}

// Seen from above the roof is a straight line, so its p-curve has no corner. In space it rises
// 0.05 over a length of 2 and falls again, a turn of about 2.9 degrees, which stays as a vertex.
// The gap at the ridge may therefore reach 0.05.
TEST_F(CleanCurveOnShellTest, ACornerThatOnlyShowsInSpaceCutsTheCurveOnTheShell) {
  VekBody& plate = Face(Rectangle({-10, -10, 0}, 20, 20));
  VekBody& roof = Polyline({{-2, 0, 0}, {0, 0, 0.05}, {2, 0, 0}});
  const VekBody& result = Run(CleanOn(plate, roof, Cleaner::kLayDownAndClean));
  ASSERT_EQ(WireOf(result).GetNbEdges(), 2);
  EXPECT_LT(ShapeDistance(roof, result), 1e-9);
  ExpectTraces(result, plate, 0.051);
  EXPECT_THAT(journal.FindFirsts(*WireOf(result).GetVertex(1)), testing::ElementsAre(WireOf(roof).GetVertex(1)));
}

TEST_F(CleanCurveOnShellTest, AClosedWireMayBecomeOneCurveInEitherHalf) {
  VekBody& plate = Face(Rectangle({-20, -20, 0}, 40, 40));
  VekBody& drum = Extrude(Chain({Arc(kOrigin, 10, 1), Arc(VekMathPlane(kOrigin, kX, kY), 10, 1, 4),
                                 Arc(VekMathPlane(kOrigin, kX, kY), 10, 4, 2 * kPi)}),
                          20 * kZ);
  VekBody& ring = Cut(Circle({0, 0, 5}, kZ, 10), 3);
  // Seen from above this is one circle, but in space it has corners.
  const auto plane = [](double tilt) { return VekMathPlane(kOrigin, Heading(1), Heading(1 + kPi / 2) + tilt * kZ); };
  // The middle arc is tilted by 0.02, about 1.1 degrees, and rises by about 0.04 at radius 2.
  // Angles count from heading 1, so the wire starts at heading 0 and its corners lie at headings 1
  // and 1 + pi, away from the closure.
  VekBody& folded = Chain({Arc(plane(0), 2, -1, 0), Arc(plane(0.02), 2, 0, kPi), Arc(plane(0), 2, kPi, 2 * kPi - 1)});
  for (const auto& [shell, wire] : {std::pair{&drum, &ring}, {&plate, &folded}}) {
    const auto clean = CleanOn(*shell, *wire, Cleaner::kLayDownAndClean);
    const VekBody& result = Run(clean);
    EXPECT_TRUE(WireOf(result).IsClosed());
    EXPECT_EQ(WireOf(result).GetNbEdges(), 4);  // three of one half, and the middle of the other's single curve
    EXPECT_NEAR(Length(result), Length(*wire), 1e-3);
    ExpectTraces(result, *shell, 0.051);
    EXPECT_TRUE(AccountsFor(journal, result, {wire, shell}));
  }
}

// The line leaves the plate at x = 10, halfway along. The failure must leave nothing in the
// journal.
TEST_F(CleanCurveOnShellTest, AWireThatLeavesTheShellCannotBeLaidDown) {
  VekBody &plate = Face(Rectangle(kOrigin, 10, 10)), &wire = Line({5, 5, 0}, {15, 5, 0});
  EXPECT_TRUE(FailsCleanly([&] { CleanOn(plate, wire, Cleaner::kLayDownOnly)->Run(); }, "TopObInIncomplete"));
  EXPECT_TRUE(journal.IsEmpty());
}

}  // namespace
