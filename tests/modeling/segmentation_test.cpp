/*
 * Checks the cutting of wires at points: plain cutting, trimming to the outer cuts, opening a
 * closed wire between two limits, and moving the closure of a closed wire. The inputs are small
 * enough to list the resulting edges by hand. Where cells are compared by address, the test is
 * about sharing: what no cut touches stays the same cell.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/points.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/wires/segmentation.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

using SegmentationTest = KernelTest;

TEST_F(SegmentationTest, CutsOnceAtEachPlaceAndSharesTheRest) {
  // Reversed, the wire runs from (10, 10) by (10, 0) to the origin. The cuts at 7 and 3 split its
  // second edge in three, while (10, 0) is already a vertex.
  const VekBody& wire = Reversed(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  const VekBody& points = PointSet({{3, 0, 0}, {7, 0.01, 0}, {3.0005, 0, 0}, {10, 0, 0}});
  const auto disconnect = VekCreateTopDisconnectWire(factory, top_data, wire, points);
  const VekBody& result = Run(disconnect);

  const VekWire& cut = *result.GetSingleWire();
  EXPECT_THAT(result, IsValidWire());
  ASSERT_EQ(cut.GetNbEdges(), 4);
  EXPECT_EQ(cut.GetEdge(1), wire.GetEdges()[0]);
  EXPECT_EQ(cut.GetEdge(3)->GetCurve(), wire.GetEdges()[1]->GetCurve());
  EXPECT_THAT(cut.GetVertex(2)->GetPosition(), IsAt({7, 0, 0}));
  // The rank of the vertex that each point falls on, in the order of the points: the first and
  // third are 0.0005 apart and share one.
  const int ranks[] = {3, 2, 3, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(disconnect->GetCorrespondingCell(*points.GetVertices()[i]), cut.GetVertex(ranks[i]));
  EXPECT_EQ(journal.FindLasts<VekEdge>(*wire.GetEdges()[1]).size(), 3u);
  EXPECT_TRUE(AccountsFor(journal, result, {&wire, &points}));
}

TEST_F(SegmentationTest, TrimsToTheOutermostCuts) {
  const VekBody& wire = Cut(Line({0, 0, 0}, {100, 0, 0}), 10);
  const auto trim = [&](const VekBody& points) -> VekBody& {
    return Run(CreateHybSegmentation(factory, top_data, wire, {&points, nullptr}, VekHybSegmentationMode::kCutAndTrim));
  };
  // Given out of order. From 25 to 80 there are the joints at 30, 40, 50, 60 and 70 and the cut at
  // 55, hence seven edges.
  const VekBody& points = PointSet({{80, 0, 0}, {25, 0, 0}, {55, 0, 0}});
  const VekBody& trimmed = trim(points);
  EXPECT_EQ(trimmed.GetEdges().size(), 7u);
  EXPECT_THAT(trimmed.GetSingleWire()->GetStartPoint(), IsAt({25, 0, 0}));
  EXPECT_NEAR(Length(trimmed), 55, 1e-9);
  EXPECT_TRUE(AccountsFor(journal, trimmed, {&wire, &points}));

  // Two cuts at one place leave no length between them.
  const VekBody& together = PointSet({{5, 0, 0}, {5, 0, 0}});
  const VekBody& away = Point({5, 1, 0});
  EXPECT_TRUE(FailsCleanly([&] { trim(together); }, "TopOpInHybOpNullWireComputed_ERR_7562"));
  EXPECT_TRUE(FailsCleanly([&] { trim(away); }, "TopOpInNotLyingOn"));
}

TEST_F(SegmentationTest, OpensAClosedWireAcrossItsClosure) {
  const VekBody& points = PointSet({{0, -1, 0}, {0, 1, 0}});
  const auto segmentation = CreateHybSegmentation(factory, top_data, Circle(kOrigin, kZ, 1), {&points});
  segmentation->SetClosedWireLimits(*points.GetVertices()[0], *points.GetVertices()[1]);
  // The centroid of a half circle is 2 / pi from its centre; the positive x tells which half was
  // kept.
  EXPECT_THAT(Center(Run(segmentation)), IsAt({2 / kPi, 0, 0}));
}

TEST_F(SegmentationTest, APointOnTheCurveChoosesThePassOfAWireThatCrossesItself) {
  const VekBody& wire = Polyline({{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 4, 0}});
  const VekEdge& last = *wire.GetEdges().back();
  // The first and last edges cross at (2, 2), so the position alone fits both. The point is made
  // on the last edge's curve, and that is the edge to be cut.
  const VekBody& point =
      *VekCreateVertex(factory, {}, *factory.CreatePointOnEdgeCurve(*last.GetCurve(), last.GetLimits().Middle()));
  EXPECT_FALSE(Run(VekCreateTopDisconnectWire(factory, top_data, wire, point)).Contains(last));
}

TEST_F(SegmentationTest, RestartsAClosedWire) {
  const VekBody& square = Rectangle(kOrigin, 10, 10);
  // A start inside an edge splits it, giving five edges; one at a corner leaves four.
  for (const auto& [start, edge_count] : {std::pair{VekMathPoint(10, 4, 0), 5}, {{0, 10, 0}, 4}}) {
    const VekWire& wire = *VekTopInsertClosureVertex(factory, top_data, square, Point(start))->GetSingleWire();
    EXPECT_TRUE(wire.IsClosed());
    EXPECT_EQ(wire.GetNbEdges(), edge_count);
    EXPECT_THAT(wire.GetStartPoint(), IsAt(start));
  }
  // The square itself keeps its start, as the result is another body.
  EXPECT_THAT(square.GetSingleWire()->GetStartPoint(), IsAt(kOrigin));
  EXPECT_EQ(VekTopInsertClosureVertex(factory, top_data, SplineS(), Point(kOrigin)), nullptr);
}

}  // namespace
