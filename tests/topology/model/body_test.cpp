/*
 * Checks what bodies answer when they share domains and cells, and how edits made through one of
 * them show in the others. The tests build small shapes with the HandBuilt helpers, keep pointers
 * to their cells, edit a shell, wire or edge, and then query bodies, domains and cells. Order
 * matters in many of them: completing a body freezes its cells against edits, and removing that
 * body lifts the freeze.
 */
#include "hand_built.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class BodyTest : public HandBuilt {};

TEST_F(BodyTest, SharedDomainOutlivesItsFirstBodyAndGoesWithTheLast) {
  VekBody& first = Cube();
  // The second body takes the same shell, not a copy, so removing the first must leave the 8
  // vertices, 12 edges and 6 faces in place.
  VekBody& second = *VekBody::Create(*first.GetDomain(1));
  factory.Remove(&first);
  EXPECT_THAT(second.GetCellCounts(), ElementsAre(8, 12, 6, 0));
  EXPECT_EQ(second.GetBoundingBox(), VekMathBox({0, 0, 0}, {10, 10, 10}));
  factory.Remove(&second);
  EXPECT_EQ(factory.GetObjectCount(), 0u);
}

TEST_F(BodyTest, BuildingOnSharedCellsLeavesNothingOnThem) {
  VekBody& input = Polyline({{0, 0, 0}, {1, 0, 0}});
  const std::size_t before = factory.GetObjectCount();
  {
    // What is created while the scope lives is gone when it ends. The new edge starts at a vertex
    // of the input, so that vertex must also forget it and keep its single incident edge.
    const VekFactoryScope scope(factory);
    VekBody::Create(
        *VekEdge::Create(*factory.CreateLine(VekMathO, VekMathPoint(0, 1, 0)), 0, 1, input.GetVertices()[0]));
  }
  EXPECT_EQ(factory.GetObjectCount(), before);
  EXPECT_EQ(input.GetVertices()[0]->GetIncidentEdges().size(), 1u);
}

TEST_F(BodyTest, AdjacencyIsAskedWithinABodyAndFollowsEditsOfASharedShell) {
  VekBody& cube = Cube();
  VekShell& shell = *cube.GetSingleShell();
  VekBody& twin = *VekBody::Create(shell);
  VekFace& top = *shell.GetFace(2);
  VekBody& lid = *VekBody::Create(top);
  const VekEdge& rim = *top.GetEdges().front();
  // The same edge has two faces in the twin but one in the lid, since neighbours are counted only
  // within the body that is passed in.
  EXPECT_THAT(rim.GetFaces(twin), ElementsAre(&top, shell.GetFace(3)));
  EXPECT_THAT(rim.GetFaces(lid), ElementsAre(&top));
  EXPECT_TRUE(shell.IsClosed());

  // The twin is never edited itself; it loses the face because it holds the same shell. Face 3
  // moves up to rank 2, and the four edges of the hole form a single border.
  shell.RemoveCell(top);
  EXPECT_FALSE(twin.Contains(top));
  EXPECT_EQ(twin.GetFreeEdges().size(), 4u);
  EXPECT_EQ(shell.GetRank(*rim.GetFaces(twin).front()), 2);
  const auto borders = shell.GetFreeBorders();
  ASSERT_EQ(borders.size(), 1u);
  const VekWire& border = *VekWire::Create(factory, borders[0]);
  EXPECT_TRUE(border.IsClosed() && border.IsConnected());
  EXPECT_EQ(border.GetNbEdges(), 4);
}

TEST_F(BodyTest, EdgesRoundAVertexTurnCounterClockwiseFromFreeEdgeToFreeEdge) {
  // The faces are listed out of turning order on purpose: they cover 45 to 90, 90 to 180 and 0 to
  // 45 degrees. Going round the hub from the free edge at 0 must therefore give faces 3, 1, 2.
  VekBody& fan =
      Polyhedron({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 2, 3}, {0, 3, 4}, {0, 1, 2}});
  VekShell& shell = *fan.GetSingleShell();
  const VekVertex& hub = *fan.GetVertices().front();
  const auto angles = [&] {
    std::vector<double> found;
    for (const VekEdge* edge : hub.GetEdges(fan))
      found.push_back(std::round(VekMathI.AngleTo(edge->GetStartTangent())));
    return found;
  };
  EXPECT_THAT(angles(), ElementsAre(0, 45, 90, 180));
  EXPECT_THAT(hub.GetFaces(fan), ElementsAre(shell.GetFace(3), shell.GetFace(1), shell.GetFace(2)));
  // Reversing the shell turns its normal over, so the same edges come in the opposite order.
  shell.Reverse();
  EXPECT_THAT(angles(), ElementsAre(180, 90, 45, 0));
}

TEST_F(BodyTest, BordersThatTouchAtAVertexStayApart) {
  // The two triangles share only vertex 0, where four free edges meet. The walk along the border
  // must stay in its own triangle and give two loops of three, not one of six.
  VekBody& bow = Polyhedron({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{1, 2, 0}, {3, 4, 0}});
  EXPECT_THAT(bow.GetSingleShell()->GetFreeBorders(), ElementsAre(testing::SizeIs(3), testing::SizeIs(3)));
}

TEST_F(BodyTest, ClosedWireIsReversedAndRestartedInPlace) {
  // The last point repeats the first, which closes the wire: three edges of length 3, 4 and 5 and
  // only three vertices.
  VekWire& wire = *Polyline({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 0, 0}}).GetSingleWire();
  const std::vector<VekEdge*> edges = wire.GetEdges();
  const std::vector<VekVertex*> vertices = wire.GetVertices();
  EXPECT_THAT(vertices[0]->GetEdges(wire), ElementsAre(edges[2], edges[0]));
  wire.Reverse();
  EXPECT_THAT(wire.GetVertices(), ElementsAre(vertices[0], vertices[2], vertices[1]));
  // After the reversal the edges run 2, 1, 0 from vertex 0. Starting at vertex 1 rotates them to
  // 0, 2, 1, so edge 1 is third. Edge indices count from 1, vertex indices from 0.
  wire.SetStartVertex(*vertices[1]);
  EXPECT_THAT(wire.GetEdges(), ElementsAre(edges[0], edges[2], edges[1]));
  EXPECT_EQ(wire.GetIndexOfEdge(*edges[1]), 3);
  EXPECT_EQ(wire.GetIndexOfVertex(*vertices[1]), 0);
  EXPECT_EQ(wire.GetIndexOfVertex(*vertices[2]), 2);
  EXPECT_EQ(wire.GetStartTangent(), VekMathVector(-1, 0, 0));
  EXPECT_TRUE(wire.IsClosed() && wire.IsConnected());
  EXPECT_NEAR(wire.GetLength(), 12, 1e-9);
}

TEST_F(BodyTest, FrozenBodyRefusesEditsThroughAnyOtherBody) {
  VekBody& cube = Cube();
  cube.Complete();
  VekShell& shell = *cube.GetSingleShell();
  // This body is not frozen, yet it keeps the shell alive, so the shell can still be reversed once
  // the frozen cube is removed.
  VekBody::Create(shell);
  VekEdge& edge = *cube.GetEdges().front();
  EXPECT_THAT([&] { cube.RemoveDomain(shell); }, ThrowsKey("TopObInFrozen"));
  EXPECT_THAT([&] { shell.Reverse(); }, ThrowsKey("TopObInFrozen"));
  EXPECT_THAT([&] { shell.GetFace(1)->Reverse(); }, ThrowsKey("TopObInFrozen"));
  EXPECT_THAT([&] { edge.SetVertex(1, *edge.GetEndVertex()); }, ThrowsKey("TopObInFrozen"));
  factory.Remove(&cube);
  EXPECT_NO_THROW(shell.Reverse());
}

TEST_F(BodyTest, UnfinishedOrUnsoundCellsAreRefused) {
  VekEdge& edge = *VekEdge::Create(factory);
  VekBody& body = *VekBody::Create(edge);
  VekLine& line = *factory.CreateLine(VekMathO, VekMathPoint(1, 0, 0));
  // An edge without curve or vertices already counts as a cell; only Complete insists on the rest.
  EXPECT_THAT(body.GetCellCounts(), ElementsAre(0, 1, 0, 0));
  EXPECT_THAT([&] { body.Complete(); }, ThrowsKey("TopObInIncomplete"));
  EXPECT_THAT([&] { edge.SetCurve(line, 1, 1); }, ThrowsKey("TopObInInvalid"));
  EXPECT_THAT([&] { edge.SetCurve(line, 0, NAN); }, ThrowsKey("TopObInInvalid"));
  EXPECT_THAT([&] { body.GetDomain(1)->AddCell(*VekVertex::Create(factory, {})); }, ThrowsKey("TopObInInvalid"));
  // Limits may run downwards: from 1 to 0 the edge goes against its line, so it starts at (1, 0,
  // 0) with tangent (-1, 0, 0).
  edge.SetCurve(line, 1, 0);
  edge.CreateBorder(1);
  edge.CreateBorder(-1);
  body.Complete();
  EXPECT_EQ(edge.GetStartVertex()->GetPosition(), VekMathPoint(1, 0, 0));
  EXPECT_EQ(edge.GetStartTangent(), VekMathVector(-1, 0, 0));
}

TEST_F(BodyTest, GapsAreKeptAndMeasured) {
  VekBody& body = Polyline({{0, 0, 0}, {10, 0, 0}});
  VekWire& wire = *body.GetSingleWire();
  // The new edge begins at x = 10.05 but takes the vertex at x = 10 as its start, and the 0.05
  // between them is kept as a gap.
  wire.AddCell(
      *VekEdge::Create(*factory.CreateLine({10.05, 0, 0}, VekMathPoint(20, 0, 0)), 0, 9.95, wire.GetEndVertex()));
  EXPECT_NEAR(wire.GetVertex(1)->GetGap(body), 0.05, 1e-12);
  EXPECT_NEAR(wire.GetMaxGap(), 0.05, 1e-12);
  // A second curve 0.2 above the first gives the edge a gap of its own. At the shared vertex the
  // ends (10, 0, 0.2) and (10.05, 0, 0) are then hypot(0.2, 0.05), about 0.206, apart.
  wire.GetEdge(1)->GetCurve()->AddCurve(*factory.CreateLine({0, 0, 0.2}, VekMathPoint(10, 0, 0.2)));
  EXPECT_NEAR(wire.GetEdge(1)->GetGap(), 0.2, 1e-12);
  EXPECT_NEAR(body.GetMaxGap(), std::hypot(0.2, 0.05), 1e-12);
}

TEST_F(BodyTest, LyingOnFollowsLinksAndForgetsWhatIsGone) {
  VekBody& cube = Cube();
  VekBody& wire = Polyline({{1, 1, 0}, {5, 5, 0}, {9, 1, 0}});
  VekFace& bottom = *cube.GetFaces().front();
  // The wire lies in the plane of the bottom face from the start, but the relation is read from
  // support links, not from geometry.
  EXPECT_EQ(wire.GetRelationTo(cube), VekBodyRelation::kApart);
  wire.GetEdges()[0]->AddSupport(bottom);
  EXPECT_EQ(wire.GetRelationTo(cube), VekBodyRelation::kPartlyLyingOn);
  wire.GetEdges()[1]->AddSupport(bottom);
  EXPECT_EQ(wire.GetRelationTo(cube), VekBodyRelation::kLyingOn);
  EXPECT_EQ(bottom.GetSupport(cube), &bottom);

  VekVertex& point = *VekVertex::Create(factory, {2, 2, 0});
  // The point reaches the face in two steps, through the edge, so cutting the edge's link to the
  // cube leaves the point without support there too.
  point.AddSupport(*wire.GetEdges()[0]);
  EXPECT_THAT(point.GetSupportFaces(cube), ElementsAre(&bottom));
  wire.GetEdges()[0]->UnsetCutting(cube);
  EXPECT_EQ(point.GetSupport(cube), nullptr);
  factory.Remove(&cube);
  EXPECT_THAT(wire.GetEdges()[1]->GetSupports(), IsEmpty());
}

}  // namespace
