/*
 * Turns wire bodies into composite curves and checks edge order, closure, part numbers, limits by
 * edge index, traces on a support, refusals and replay. The CreateKVXCompositeCurve overloads do
 * it in one call and give back the curve. Tests that need the refusal, the warnings or the
 * resulting wire drive a creator object instead, which takes its limits or support before Run. The
 * tests share the fixture's factory and top_data, so the one that lowers the software level does
 * so after its other checks.
 */
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/list_of_edges.h>
#include <vek/base/environment.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/modeling/laydown/lay_down.h>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

using testing::ElementsAre;
using Creator = VekAdvancedCompositeCurveCreator;

class CompositeCurveCreatorTest : public KernelTest {
 protected:
  // CurveOn refuses a wire that does not lie on its support, so tests bring the wire onto the
  // support through this call first.
  VekBody& LaidOn(const VekBody& wire, const VekBody& support) {
    return Run(VekCreateTopLayDown(factory, top_data, wire, support));
  }
  VekFrFCompositeCurveRef CurveOn(const VekBody& wire, const VekGeometry& support, bool hybrid = false) {
    return CreateKVXCompositeCurve(&factory, &top_data, &wire, &support, false, false, hybrid);
  }
  // Evaluates at the start of the arc with that zero-based index, so at a corner the normal is
  // that of the arc that begins there.
  static VekMathVector NormalOf(const VekFrFCompositeCurve& curve, int index) {
    return curve.EvalSupportNormal(curve.GetArcStart(index)).value();
  }
};

TEST_F(CompositeCurveCreatorTest, ARectangleAndItsFaceGiveAClosedCurve) {
  VekBody& rectangle = Rectangle(kOrigin, 10, 20);
  for (const VekBody* body : {&rectangle, &Face(rectangle)}) {
    // The curve lives inside the lambda and is released at its end, before the check for leftovers
    // is made.
    EXPECT_TRUE(LeavesNothingBehind([&] {
      const auto curve = CreateKVXCompositeCurve(&top_data, body);
      EXPECT_EQ(curve->GetNbCurves(), 4);
      EXPECT_TRUE(curve->IsClosed());
      EXPECT_NEAR(curve->GetLength(), 60, 1e-9);
    }));
  }
}

TEST_F(CompositeCurveCreatorTest, ARangeTakesItsEdgesInWireOrder) {
  // Reversing makes the order in the wire differ from the direction of the spline, so a creator
  // that ignored orientation would be caught.
  const VekBody& body = Reversed(Cut(SplineS(), 5));
  const VekWire& wire = *body.GetSingleWire();
  std::vector<VekEdge*> edges;
  // Limits count edges from zero and include both ends, while GetEdge counts from one: 1 to 2
  // means GetEdge(2) and GetEdge(3). Vertex k ends edge k, so the curve runs from vertex 1 to
  // vertex 3.
  const auto curve = CreateKVXCompositeCurve(&top_data, &body, edges, false, 1, 2);
  EXPECT_THAT(edges, ElementsAre(wire.GetEdge(2), wire.GetEdge(3)));
  EXPECT_THAT(curve->GetStartPoint(), IsAt(wire.GetVertex(1)->GetPosition()));
  EXPECT_THAT(curve->GetEndPoint(), IsAt(wire.GetVertex(3)->GetPosition()));
}

TEST_F(CompositeCurveCreatorTest, OnlyTheWholeOfAClosedWireIsClosed) {
  const VekBody& rectangle = Rectangle(kOrigin, 10, 20);
  // Edges 0 to 2 are three of the four sides and leave a gap; 0 to 3 is the whole outline and
  // closes.
  EXPECT_FALSE(CreateKVXCompositeCurve(&top_data, &rectangle, false, 0, 2)->IsClosed());
  EXPECT_TRUE(CreateKVXCompositeCurve(&top_data, &rectangle, false, 0, 3)->IsClosed());
}

TEST_F(CompositeCurveCreatorTest, SeveralWiresAreNumberedParts) {
  const VekBody& two = Group({Cut(SplineS(), 3), Point(kOrigin), Circle(kOrigin, kZ, 5)});
  const auto curve = CreateKVXCompositeCurve(&top_data, &two, true);
  std::vector<int> parts;
  for (const VekFrFArc& arc : curve->GetArcs()) parts.push_back(arc.domain);
  // The cut spline gives three arcs of part 1 and the circle two arcs of part 2. The point between
  // them has no edge and takes up no number.
  EXPECT_THAT(parts, ElementsAre(1, 1, 1, 2, 2));
  // The range 0 to 0 yields two edges here, so with several wires it is not an index into one
  // joined list.
  EXPECT_EQ(CreateKVXListOfEdges(&top_data, &two, true, 0, 0).size(), 2u);
}

TEST_F(CompositeCurveCreatorTest, RefusesWhatItCannotList) {
  const VekBody& line = Line(kOrigin, {10, 0, 0});
  const VekBody& two = Group({line, SplineS()});
  // The outer boundary and the hole are two wires, so this single face is refused with the same
  // key as a group of two wires.
  const VekBody& holed = Face(Rectangle(kOrigin, 10, 10), {Circle({5, 5, 0}, kZ, 2)});
  const VekBody& point = Point(kOrigin);
  const std::pair<const VekBody*, const char*> cases[] = {{nullptr, "TopOpInNull"},
                                                          {&two, "TopOpInSweepNonConnexElement_ERR_7002"},
                                                          {&holed, "TopOpInSweepNonConnexElement_ERR_7002"},
                                                          {&point, "TopOpInSweepInvalidProfile_ERR_7006"}};
  for (const auto& refused : cases) {
    EXPECT_TRUE(FailsCleanly([&] { CreateKVXCompositeCurve(&top_data, refused.first); }, refused.second));
  }
  EXPECT_TRUE(FailsCleanly([&] { CreateKVXCompositeCurve(nullptr, &line); }, "TopOpInNull"));
  // The line has index 0 alone. The three ranges end past it, start before it, and end before they
  // start.
  for (const auto& range : {std::pair{0, 1}, {-1, 0}, {0, -1}}) {
    EXPECT_THAT([&] { CreateKVXCompositeCurve(&top_data, &line, false, range.first, range.second); },
                ThrowsId(0x20001));
  }
}

TEST_F(CompositeCurveCreatorTest, LimitsWithASupportBuildNothing) {
  const VekBody& rectangle = Rectangle(kOrigin, 10, 20);
  Creator creator(&factory, &top_data, &rectangle);
  creator.SetLimits(0, 1);
  creator.SetSupport(&Face(rectangle));
  // This conflict does not throw: Run returns 1, the curve stays empty, and the reason is read
  // from the refusal.
  EXPECT_EQ(creator.Run(), 1);
  EXPECT_FALSE(creator.GetCompositeCurve());
  ASSERT_NE(creator.GetRefusal(), nullptr);
  EXPECT_EQ(creator.GetRefusal()->GetMessage(), "limits by edge index and a support do not go together");
}

TEST_F(CompositeCurveCreatorTest, OnASupportArcsAreTracesWithOutwardNormals) {
  // The reversed face has its normal along -z, which the curve must follow rather than the normal
  // of the plane beneath.
  const VekBody& support = Reversed(Face(Rectangle(kOrigin, 10, 10)));
  const VekBody& wire = Reversed(LaidOn(Polyline({{1, 1, 0}, {8, 1, 0}, {8, 6, 0}}), support));
  for (const bool hybrid : {false, true}) {
    const auto curve = CurveOn(wire, support, hybrid);
    ASSERT_EQ(curve->GetNbCurves(), 2);
    // Without hybrid mode the arcs are curves on the surface; with it the cast to VekPCurve gives
    // null.
    EXPECT_EQ(curve->GetCurve(0).As<VekPCurve>() == nullptr, hybrid);
    EXPECT_THAT(curve->GetStartPoint(), IsAt({8, 6, 0}));
    EXPECT_THAT(curve->GetEndPoint(), IsAt({1, 1, 0}));
    EXPECT_THAT(NormalOf(*curve, 1), IsAt({0, 0, -1}));
  }
  // A bare face serves as support as well as a body does. The legs measure 7 and 5, hence 12.
  EXPECT_TRUE(LeavesNothingBehind([&] { EXPECT_NEAR(CurveOn(wire, *support.GetFaces()[0])->GetLength(), 12, 1e-6); }));
}

TEST_F(CompositeCurveCreatorTest, RefusesAWireOffItsSupport) {
  const VekBody& support = Face(Rectangle(kOrigin, 10, 10));
  const VekBody& wire = Line({1, 1, 5}, {8, 1, 5});
  EXPECT_TRUE(FailsCleanly([&] { CurveOn(wire, support); }, "TopOpInNotLyingOn_ERR_7040"));
  // The wire has no face to lie on, so it fails as its own support with the same key as a wire 5
  // above the face.
  EXPECT_TRUE(FailsCleanly([&] { CurveOn(wire, wire); }, "TopOpInNotLyingOn_ERR_7040"));
  // An edge as support is turned down with a different key from that of a wire that misses its
  // support.
  EXPECT_TRUE(FailsCleanly([&] { CurveOn(wire, *wire.GetEdges()[0]); }, "TopOpInSweepInvalidReference_ERR_7001"));
  // A face body stands in for its boundary when there is no support, but together with a support
  // it throws.
  EXPECT_THAT([&] { CurveOn(support, support); }, ThrowsId(0x20003));
}

TEST_F(CompositeCurveCreatorTest, IgnoredPartsLeaveAnOpenCurveAndItsOwnEdges) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  VekFace& face = *box.GetFaces()[0];
  VekFace& neighbour = *face.GetNeighbours(box)[0];
  // The outline reuses the box's own edges, so those shared with the neighbour lie on both faces
  // and can be recognised as the same objects.
  const VekBody& outline = *VekBody::Create(*VekWire::Create(factory, face.GetOrientedEdges()));
  std::vector<VekEdge*> edges;
  // With the last flag set, edges off the neighbour are left out instead of refused. What remains
  // of the outline is open, and `edges` receives the box's edges, not copies.
  const auto curve = CreateKVXCompositeCurve(&factory, &top_data, &outline, &neighbour, edges, false, true);
  EXPECT_EQ(edges, face.GetCommonEdges(neighbour));
  EXPECT_FALSE(curve->IsClosed());
}

TEST_F(CompositeCurveCreatorTest, OnASharpEdgeTheFaceFollowsTheNeighbourAndTheCallerIsWarned) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  // Both paths run along the edge between the top and the front, and come from one of these two faces.
  const std::pair<VekMathPoint, VekMathVector> cases[] = {{{2, 5, 10}, kZ}, {{2, 0, 5}, -kY}};
  for (const auto& [inside, normal] : cases) {
    const VekBody& path = LaidOn(Polyline({inside, {2, 0, 10}, {8, 0, 10}}), box);
    // Arc 1 runs on the sharp edge, where both faces are candidates. It takes the normal of the
    // face that the first leg crossed: +z from the top, -y from the front.
    EXPECT_THAT(NormalOf(*CurveOn(path, box), 1), IsAt(VekMathPoint(normal)));
    // Reversed, the path begins on the sharp edge, so the neighbour that decides comes after it
    // and the arc to look at is arc 0.
    EXPECT_THAT(NormalOf(*CurveOn(Reversed(path), box), 0), IsAt(VekMathPoint(normal)));

    // This creator has no body and is not run; it serves as the caller that receives the warnings
    // of the calls below.
    Creator caller(&factory, &top_data, nullptr);
    CreateKVXCompositeCurve(&factory, &top_data, &path, &box, false, false, false, &caller);
    // With its warning mode not yet switched on, the caller gets nothing from the same call that
    // warns it below.
    EXPECT_FALSE(caller.GetWarning());
    caller.SetWarningMode(VekNoxWarning::kOn);
    CreateKVXCompositeCurve(&factory, &top_data, &path, &box, false, false, false, &caller);
    ASSERT_EQ(caller.GetWarnings().size(), 1u);
    const VekNoxDiagnosis& warning = *caller.GetWarnings()[0];
    EXPECT_EQ(warning.GetKey(), "TopOpInSweepEdgeLyingOnSharpEdge_ERR_7060");
    EXPECT_EQ(VekBodyGetName(warning.GetLocation().at(0)), "SharpEdge");
    EXPECT_EQ(warning.GetContext().size(), 2u);
  }

  // The level stays lowered in the shared top_data, so this part must follow the checks above.
  top_data.GetSoftwareConfiguration()->SetLevel(VekNoxVersionLevel_Sweep_NormalChoiceOnSharpEdgeV1 - 1);
  const auto normal_from = [&](const VekMathPoint& inside) {
    return VekMathPoint(NormalOf(*CurveOn(LaidOn(Polyline({inside, {2, 0, 10}, {8, 0, 10}}), box), box), 1));
  };
  // Below that level the first leg has no say: both paths get one and the same normal on the sharp
  // edge.
  EXPECT_THAT(normal_from({2, 5, 10}), IsAt(normal_from({2, 0, 5})));
}

TEST_F(CompositeCurveCreatorTest, ReplaysAsAWire) {
  Creator ranged(&factory, &top_data, &Cut(SplineS(), 5));
  ranged.SetLimits(1, 2);
  ranged.Run();
  // A plain Run leaves no result body. After RunsAndReplays the same creator holds a wire of the
  // two edges 1 and 2.
  EXPECT_EQ(ranged.GetResult(), nullptr);
  EXPECT_TRUE(RunsAndReplays(ranged));
  EXPECT_EQ(ranged.GetResult()->GetEdges().size(), 2u);

  const VekBody& skin = SkinX();
  Creator supported(&factory, &top_data, &LaidOn(Moved(SplineS(), 10 * kZ), skin));
  supported.SetSupport(&skin);
  supported.SetHybrid3D2DMode(true);
  EXPECT_TRUE(RunsAndReplays(supported));
  // The scope lasts to the end of the test, so the supported case is replayed both outside and
  // inside it, and the failing case inside it.
  const VekNoxIsUnderQHT::Scope harness;
  EXPECT_TRUE(RunsAndReplays(supported));

  Creator failing(&factory, &top_data, &Group({SplineS(), SplineS()}));
  // A recorded failure has to fail again on replay, and with the same error.
  EXPECT_THAT(VekReplay(RecordRun(failing)).message,
              testing::StartsWith("both runs ended with the error TopOpInSweep"));
}

}  // namespace
