/*
 * Checks the edits that change how cells hang together: splitting, merging and destroying edges,
 * merging vertices, and adding p-curves to an edge. The topological operator works on the body it
 * is given and can report to a journal; without a body it only returns the pieces. The tests
 * compare cell counts, closure, gaps and lengths after an edit, and also see that a refused edit
 * leaves things as they were. Frozen bodies matter here, because cells may be shared between the
 * edited body and another one.
 */
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/topological_operator.h>

#include "hand_built.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pair;

class EditingTest : public HandBuilt {
 protected:
  /// The position and the length of each piece of a segment that is split by a face.
  std::vector<std::pair<VekFacePosition, double>> Split(const VekFace& face, VekSurParam from, VekSurParam to) {
    std::vector<std::pair<VekFacePosition, double>> found;
    for (const VekEdgePiece& piece :
         VekTopologicalOperator(factory).SplitEdge(Segment(*face.GetSurface(), from, to), face)) {
      found.emplace_back(piece.position, piece.edge->GetLength());
      // Pieces inside the face or on its border get a support link, those outside get none.
      EXPECT_EQ(piece.edge->GetSupports().empty(), piece.position == VekFacePosition::kOutside);
    }
    return found;
  }

  VekNoxJournalList journal;
};

auto Piece(VekFacePosition position, double length) { return Pair(position, DoubleNear(length, 1e-6)); }

TEST_F(EditingTest, SplitReachesBothFacesOfAnEdgeButNoOtherBody) {
  VekBody& cube = Cube();
  VekEdge& edge = *cube.GetEdges().front();
  VekBody& other = *VekBody::Create(edge);
  // This body holds the same edge and is frozen. The split must replace the edge in the cube only,
  // and this body keeps it whole.
  other.Freeze();
  // The parameters are unsorted on purpose. 2.0001 is too close to 2, 9.9999 too close to the end
  // at 10, and 11 lies beyond it, so the cuts at 2 and 7 remain and give lengths 2, 5 and 3.
  const std::vector<VekEdge*> pieces =
      VekTopologicalOperator(factory, &cube, &journal).SplitEdge(edge, std::array{7.0, 2.0, 2.0001, 9.9999, 11.0});
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_NEAR(pieces[1]->GetLength(), 5, 1e-9);
  EXPECT_EQ(pieces[1]->GetCurve(), edge.GetCurve());
  // Two cuts add two vertices and two edges to the cube's 8 and 12. The shell stays closed only if
  // both faces of the edge receive the pieces.
  EXPECT_THAT(cube.GetCellCounts(), ElementsAre(10, 14, 6, 0));
  EXPECT_TRUE(cube.GetSingleShell()->IsClosed());
  EXPECT_NO_THROW(cube.Complete());
  EXPECT_THAT(other.GetEdges(), ElementsAre(&edge));
  EXPECT_EQ(journal.FindLasts<VekEdge>(edge), pieces);
}

TEST_F(EditingTest, FaceSplitsAnEdgeWhereItCrossesTheBorder) {
  using enum VekFacePosition;
  const VekFace& washer = Washer();
  // The segment runs from x = -1 to 12 across the square from 0 to 10 and its hole from 3 to 7,
  // which gives 1, 3, 4, 3 and 2.
  EXPECT_THAT(Split(washer, {-1, 5}, {12, 5}), ElementsAre(Piece(kOutside, 1), Piece(kInside, 3), Piece(kOutside, 4),
                                                           Piece(kInside, 3), Piece(kOutside, 2)));
  // At y = 7 the segment only touches the hole, so it is not cut there.
  EXPECT_THAT(Split(washer, {0, 7}, {10, 7}), ElementsAre(Piece(kInside, 10)));
  EXPECT_THAT(Split(washer, {4, 0}, {13, 0}), ElementsAre(Piece(kOnBorder, 6), Piece(kOutside, 3)));
  // This segment meets the square at the corner (0, 0) alone, and touching a corner does not cut
  // it either.
  EXPECT_THAT(Split(washer, {-3, 4}, {3, -4}), ElementsAre(Piece(kOutside, 10)));
  // The lengths are about 0.717, 1.283 and 1, which add up to the 3 between the two parameters.
  EXPECT_THAT(Split(*Ball(5).GetFaces()[1], {-2, 0}, {1, 0}),
              ElementsAre(Piece(kOutside, 7 - Vek2PI), Piece(kInside, Vek2PI - 5), Piece(kOutside, 1)));
}

TEST_F(EditingTest, VerticesMergeBeforeTheirEdgesAreInAWire) {
  VekPlane& plane = *factory.CreatePlane({});
  VekEdge& first = Segment(plane, {0, 0}, {1, 0});
  VekEdge& second = Segment(plane, {1.05, 0}, {2, 0});
  VekBody& body = *VekBody::Create(factory);
  // The wire below is connected only because its edges share a vertex by then; the 0.05 between
  // their ends stays as a gap.
  VekTopologicalOperator(factory, &body).MergeVertices(*first.GetEndVertex(), *second.GetStartVertex());
  const VekWire& wire = *VekWire::Create(factory, std::vector<VekOrientedEdge>{{&first}, {&second}});
  EXPECT_TRUE(wire.IsConnected());
  EXPECT_NEAR(wire.GetVertex(1)->GetGap(wire), 0.05, 1e-12);
}

TEST_F(EditingTest, MergedEdgeBoundsBothFacesAndCarriesBothPCurves) {
  VekBody& body = Square();
  VekShell& shell = *body.GetSingleShell();
  // The wall's loop starts from (10, 10, 0) to (10, 0, 0), against the edge of the square that it
  // will be merged with.
  VekBody& wall = Polyhedron({{10, 10, 0}, {10, 0, 0}, {10, 0, 5}, {10, 10, 5}}, {{0, 1, 2, 3}});
  VekEdge& kept = *body.GetEdges()[1];
  VekEdge& absorbed = *wall.GetEdges()[0];
  // The wall's face is now in both bodies. That is why freezing the wall blocks the merge, and why
  // the face survives when the wall is removed.
  shell.AddCell(*wall.GetFaces()[0]);
  VekTopologicalOperator editor(factory, &body);
  wall.Freeze();
  EXPECT_THAT([&] { editor.MergeEdges(kept, absorbed, true); }, ThrowsKey("TopObInFrozen"));
  // The refused merge must not have changed anything: two separate squares still have 8 vertices
  // and 8 edges.
  EXPECT_THAT(body.GetCellCounts(), ElementsAre(8, 8, 2, 0));

  factory.Remove(&wall);
  editor.MergeEdges(kept, absorbed, true);
  // The merge joins two pairs of vertices and one pair of edges: 8 and 8 become 6 and 7.
  EXPECT_THAT(body.GetCellCounts(), ElementsAre(6, 7, 2, 0));
  EXPECT_EQ(shell.GetFace(1)->GetSideOf(kept), -shell.GetFace(2)->GetSideOf(kept));
  // The p-curve taken over from the absorbed edge must follow the kept edge's direction and
  // parameter: 3 along it is (10, 3, 0) on the wall too.
  EXPECT_LT(shell.GetFace(2)->GetPoint(shell.GetFace(2)->GetParamOn(kept, 3)).DistanceTo({10, 3, 0}), 1e-9);
  EXPECT_LT(body.GetMaxGap(), 1e-9);
  EXPECT_NO_THROW(body.Complete());
}

TEST_F(EditingTest, DestroyingEdgesOpensPartsAndEmptiesAWire) {
  VekBody& body = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  const std::vector<VekEdge*> edges = body.GetEdges();
  VekTopologicalOperator editor(factory, &body);
  // A closed wire opens at the gap, so it now starts with the edge after the destroyed one.
  editor.DestroyEdge(*edges[1]);
  EXPECT_THAT(body.GetSingleWire()->GetEdges(), ElementsAre(edges[2], edges[3], edges[0]));
  // Edge 3 was in the middle of the open wire, so the rest falls into two domains, edge 2 and edge
  // 0.
  editor.DestroyEdge(*edges[3]);
  EXPECT_EQ(body.GetNbDomains(), 2);
  // The wire of edge 2 is now empty and has to go with it, or GetSingleWire would not find just
  // one.
  editor.DestroyEdge(*edges[2]);
  EXPECT_THAT(body.GetSingleWire()->GetEdges(), ElementsAre(edges[0]));
  editor.RemoveBody(&body);
  EXPECT_EQ(factory.GetObjectCount(), 0u);
  EXPECT_THAT([&] { editor.DestroyEdge(*Square().GetEdges()[0]); }, ThrowsKey("TopObInInvalid"));
}

}  // namespace

namespace {

TEST_F(EditingTest, AddedPCurveFollowsTheEdgeAndAStrayOneIsRefused) {
  const VekMathPlane ground = *VekMathPlane::Through({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  VekPlane& plane = *factory.CreatePlane(ground);
  const VekMathPoint from{1, 2, 0}, to{7, 10, 0};  // 10 long
  const double resolution = factory.GetResolution();
  const struct {
    VekMathPoint start, end;
    VekOrientation orientation;
    bool holds;
  } cases[] = {
      {from, to, kVekPositive, true},
      {to, from, kVekNegative, true},
      {to, from, kVekPositive, false},                                        // the right line, run the wrong way
      {from, to + VekMathVector(0, 2 * resolution, 0), kVekPositive, false},  // ends beside the edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holds);
    VekBody& wire = Polyline({from, to});
    wire.Freeze();  // the edge keeps its shape, so a frozen body takes the p-curve
    VekEdge& edge = *wire.GetEdges().front();
    VekPLine& pcurve = *factory.CreatePLine(plane, plane.GetParam(c.start), plane.GetParam(c.end));
    if (!c.holds) {
      EXPECT_THAT([&] { edge.AddPCurve(pcurve, c.orientation); }, ThrowsKey("TopObInInvalid"));
      // A refused p-curve must leave no trace on the edge.
      EXPECT_FALSE(edge.GetPCurveOn(plane));
      continue;
    }
    edge.AddPCurve(pcurve, c.orientation);
    const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(plane);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->curve, &pcurve);
    // The fraction runs along the edge, so for the reversed p-curve At(0) has to give the far end
    // of the curve. At 0.3 both accepted cases must give (2.8, 4.4, 0).
    for (const double fraction : {0.0, 0.3, 0.5, 1.0}) {
      const VekMathPoint expected = from + fraction * (to - from);
      EXPECT_LT(span->curve->EvalPoint(span->At(fraction)).DistanceTo(expected), 1e-9);
    }
  }
  // Between the ends of a half circle of radius 5 the chord strays by 5 in the middle.
  VekCircle& circle = *factory.CreateCircle(ground, 5, 0, VekPI);
  VekEdge& arc = *VekEdge::Create(circle, circle.GetLimits().low, circle.GetLimits().high);
  // The chord is built from the arc's own end points, so a comparison of the ends alone would
  // accept it.
  VekPLine& chord = *factory.CreatePLine(plane, plane.GetParam(arc.GetStartPoint()), plane.GetParam(arc.GetEndPoint()));
  EXPECT_THAT([&] { arc.AddPCurve(chord, kVekPositive); }, ThrowsKey("TopObInInvalid"));
  EXPECT_FALSE(arc.GetPCurveOn(plane));
}

}  // namespace
