// Gaps just under and over each tolerance of the stitching, several free points on one edge or near one place, and the
// wires that the rescue and the simplification must leave valid.

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <map>
#include <set>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "silhouette/repair/projection_stitching.h"
#include "silhouette/repair/screen_wire_simplification.h"
#include "silhouette/repair/silhouette_rescue.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"
#include "silhouette/silhouette_test.h"

namespace {

using namespace korvex::silhouette;

class StitchingEdgeCases : public ScreenCellsTest {
 protected:
  VekSurface& screen = ScreenPlane();
  const VekBody& screen_skin = Skin(screen);
  /// Ten resolutions, as the silhouette projects with: gaps from 0.00011 to 0.002 land on edges, ends within 0.02
  /// are joined to each other, and ends within 0.001 become one.
  const double tolerance = 10 * factory.GetResolution();

  /// Laid on the screen, with matter on the left of every edge, and open to edits as the run's own bodies are.
  VekBody& Projected(const VekBody& wires) { return LaidOnScreen(wires, screen_skin, {}, true); }
  VekSilhProjectionStitching Make() {
    return {screen, top_data.GetSoftwareConfiguration(), tolerance, ViewSetup::Along(kZ), 100};
  }

  /// What the stitching of the ends of a body's wires leaves.
  struct Outcome {
    std::size_t split = 0;
    std::vector<const VekEdge*> stitches;  ///< created, and in no wire of the body
    int free_ends = 0;                     ///< vertices that end one edge only, of the body and the stitches
  };
  Outcome Stitch(const VekBody& body) {
    VekSilhProjectionStitching stitching = Make();
    stitching.SetProjectedBody(&body, true);
    EXPECT_EQ(stitching.Run(), kVekOk);
    std::vector<VekCell*> created, split;
    EXPECT_EQ(stitching.GetResults(created, split), kVekOk);
    Outcome outcome;
    outcome.split = split.size();
    std::set<const VekEdge*> edges;
    for (const VekEdge* edge : body.GetEdges()) edges.insert(edge);
    for (const VekCell* cell : created) {
      const auto& edge = dynamic_cast<const VekEdge&>(*cell);
      if (edges.insert(&edge).second) outcome.stitches.push_back(&edge);
    }
    std::map<const VekVertex*, int> uses;
    for (const VekEdge* edge : edges)
      for (const VekVertex* vertex : edge->GetVertices()) ++uses[vertex];
    for (const auto& [vertex, count] : uses) outcome.free_ends += count == 1;
    return outcome;
  }
  static double TotalLength(const std::vector<const VekEdge*>& edges) {
    double length = 0;
    for (const VekEdge* edge : edges) length += edge->GetLength();
    return length;
  }
};

TEST_F(StitchingEdgeCases, LandsAnEndOnAnEdgeOnlyBetweenTheGapBounds) {
  // An upright over the middle of a base line: only gaps between a ninetieth and a fifth of the tolerance land on it,
  // by a split whose vertex the upright then starts from.
  for (const auto& [gap, lands] : {std::pair(0.0001, false), {0.00012, true}, {0.0019, true}, {0.0021, false}}) {
    SCOPED_TRACE(gap);
    const VekBody& body = Projected(Group({Line({0, 0, 0}, {20, 0, 0}), Line({10, gap, 0}, {10, 5, 0})}));
    const Outcome outcome = Stitch(body);
    EXPECT_EQ(outcome.split, lands ? 1u : 0u);
    EXPECT_TRUE(outcome.stitches.empty());
    EXPECT_EQ(outcome.free_ends, lands ? 3 : 4);
    if (lands) {
      const VekVertex* foot = body.GetWires()[1]->GetEdge(1)->GetStartVertex();
      EXPECT_EQ(foot->GetIncidentEdges().size(), 3u);
      EXPECT_THAT(foot->GetPosition(), IsAt({10, 0, 0}, 1e-9));
    }
  }
}

TEST_F(StitchingEdgeCases, JoinsEndsToEachOtherWithinTheTolerance) {
  // Two stretches of one line: ends within the resolution become one vertex, farther ones are joined by an edge up to
  // the tolerance; beyond it the nearer end lands on the other's edge farther than the tolerance, and nothing is
  // joined.
  struct Case {
    double gap;
    int free_ends;
    std::size_t stitches;
  };
  for (const Case& c : {Case{0.0005, 2, 0}, {0.0019, 2, 1}, {0.0099, 2, 1}, {0.0101, 4, 0}, {0.0199, 4, 0}}) {
    SCOPED_TRACE(c.gap);
    const Outcome outcome =
        Stitch(Projected(Group({Line({0, 0, 0}, {10, 0, 0}), Line({10 + c.gap, 0, 0}, {20, 0, 0})})));
    EXPECT_EQ(outcome.free_ends, c.free_ends);
    ASSERT_EQ(outcome.stitches.size(), c.stitches);
    if (c.stitches) {
      EXPECT_NEAR(TotalLength(outcome.stitches), c.gap, 1e-9);
    }
  }
}

TEST_F(StitchingEdgeCases, LeavesEveryEdgeInOnePieceOfTheBody) {
  // Several free points on one edge, or an edge split by the first pass that the second lands on: each edge is split
  // once for all, and every stitch joins two ends of the body.
  struct Case {
    const char* name;
    std::vector<std::pair<VekMathPoint, VekMathPoint>> uprights;  // besides the base from (0, 0) to (10, 0)
    int base_edges;
    std::size_t stitches;
  };
  const Case cases[] = {
      {"near either end", {{{0.005, 5, 0}, {0.005, 0.004, 0}}, {{9.995, 0.004, 0}, {9.995, 5, 0}}}, 3, 2},
      {"a gap in the middle, a landing near the end",
       {{{5, 0.0015, 0}, {5, 5, 0}}, {{9.995, 0.004, 0}, {9.995, 5, 0}}},
       3,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modeler::Bodies wires = {Line({0, 0, 0}, {10, 0, 0})};
    for (const auto& [from, to] : c.uprights) wires.push_back(Line(from, to));
    const VekBody& body = Projected(Group(wires));
    const Outcome outcome = Stitch(body);
    EXPECT_EQ(body.GetWires()[0]->GetNbEdges(), c.base_edges);
    ASSERT_EQ(outcome.stitches.size(), c.stitches);
    EXPECT_NEAR(TotalLength(outcome.stitches), 0.004 * static_cast<double>(c.stitches), 1e-9);
    // The base's two ends and the uprights' far ends.
    EXPECT_EQ(outcome.free_ends, 4);
  }
}

TEST_F(StitchingEdgeCases, MergesAnEndIntoASplitVertexOfBothPieces) {
  // An end a tenth of the resolution off a base line, near the base's free end: it lands there and becomes the split
  // vertex of both pieces.
  const VekBody& body = Projected(Group({Line({0, 0, 0}, {10, 0, 0}), Line({9.99, 0.0001, 0}, {9.99, 5, 0})}));
  const Outcome outcome = Stitch(body);
  EXPECT_EQ(outcome.split, 1u);
  EXPECT_TRUE(outcome.stitches.empty());
  EXPECT_EQ(outcome.free_ends, 3);
  const VekWire& base = *body.GetWires()[0];
  ASSERT_EQ(base.GetNbEdges(), 2);
  EXPECT_EQ(base.GetEdge(1)->GetEndVertex(), base.GetEdge(2)->GetStartVertex());
  EXPECT_EQ(base.GetEdge(1)->GetEndVertex(), body.GetWires()[1]->GetEdge(1)->GetStartVertex());
}

TEST_F(StitchingEdgeCases, ClosesTheGapsOfSomeOutlines) {
  struct Case {
    const char* name;
    std::vector<std::pair<VekMathPoint, VekMathPoint>> lines;
    int free_ends;
  };
  const Case cases[] = {
      // The points within the resolution become one, the others are joined: one open wire.
      {"a chain of gaps",
       {{{0, 0, 0}, {10, 0, 0}},
        {{10.001, 0, 0}, {20, 0, 0}},
        {{20.004, 0, 0}, {30, 0, 0}},
        {{30.0005, 0, 0}, {40, 0, 0}}},
       2},
      // Three ends about one place: each joined to the others as far as they lie on opposite sides.
      {"three ends close together",
       {{{0, 0, 0}, {10, 0, 0}}, {{10.003, 0.001, 0}, {20, 0, 0}}, {{10.001, 0.004, 0}, {10, 10, 0}}},
       3},
      // About as near to two edges: which one is meant is unknown, so neither.
      {"an end between two edges",
       {{{0, 0, 0}, {20, 0, 0}}, {{0, 0.002, 0}, {20, 0.002, 0}}, {{10, 0.001, 0}, {10, 5, 0}}},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modeler::Bodies wires;
    for (const auto& [from, to] : c.lines) wires.push_back(Line(from, to));
    const Outcome outcome = Stitch(Projected(Group(wires)));
    EXPECT_EQ(outcome.free_ends, c.free_ends);
    for (const VekEdge* stitch : outcome.stitches) EXPECT_LT(stitch->GetLength(), tolerance);
  }
}

TEST_F(StitchingEdgeCases, JoinsWhereASidedStretchEndsInsideAWire) {
  // Without ends of wires as free points, a free point is where a wire's sided stretch ends: here at (10, 0), between
  // the sided middle of a wire and its last edge, whose side is not kept. Another wire's sided start lies near it.
  for (const auto& [gap, merged] : {std::pair(0.0005, true), {0.005, false}}) {
    SCOPED_TRACE(gap);
    VekBody& wire = Run(VekCreateTopLayDown(factory, top_data.WithoutJournal(),
                                            Polyline({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}}), screen_skin));
    wire.Unfreeze();
    const VekWire& stretch = *wire.GetSingleWire();
    VekSilhTypedEdgeAttrib::Create(*stretch.GetEdge(2), {}, 1, nullptr).persistent = true;
    VekSilhTypedEdgeAttrib::Create(*stretch.GetEdge(3), {}, 1, nullptr).persistent = false;
    VekBody& body = Group({wire, Projected(Line({10 + gap, 0, 0}, {20, 5, 0}))});
    body.Unfreeze();
    VekSilhProjectionStitching stitching = Make();
    stitching.SetProjectedBody(&body, false);
    ASSERT_EQ(stitching.Run(), kVekOk);
    std::vector<VekCell*> created, split;
    ASSERT_EQ(stitching.GetResults(created, split), kVekOk);
    const VekVertex* end = stretch.GetEdge(3)->GetStartVertex();
    EXPECT_EQ(stretch.GetEdge(2)->GetEndVertex(), end);  // the wire stays whole
    if (merged) {
      EXPECT_TRUE(created.empty());
      EXPECT_EQ(body.GetWires()[1]->GetEdge(1)->GetStartVertex(), end);
    } else {
      ASSERT_EQ(created.size(), 1u);
      EXPECT_NEAR(dynamic_cast<const VekEdge&>(*created[0]).GetLength(), gap, 1e-9);
    }
  }
}

TEST_F(StitchingEdgeCases, LinksWireEndsOnlyToVerticesAGapAway) {
  // A free end at the target itself, or within the resolution of it, has no gap to close, and is not taken to the
  // next target, 0.005 off.
  for (const auto& [gap, linked] :
       {std::pair(0.0, false), {0.0005, false}, {0.002, true}, {0.0099, true}, {0.0101, false}}) {
    SCOPED_TRACE(gap);
    const VekBody& target_wire = Projected(Line({0, 0, 0}, {10, 0, 0}));
    const VekBody& next_wire = Projected(Line({10, 0.005, 0}, {10, 10, 0}));
    const VekBody& free_wire = Projected(Line({10 + gap, 0, 0}, {20, 5, 0}));
    VekSilhProjectionStitching stitching = Make();
    stitching.SetFreeWires({free_wire.GetSingleWire()}, {1}, 1);
    stitching.SetTargetVertices(
        {target_wire.GetEdges().front()->GetEndVertex(), next_wire.GetEdges().front()->GetStartVertex()});
    ASSERT_EQ(stitching.Run(), kVekOk);
    std::vector<VekCell*> created, split;
    ASSERT_EQ(stitching.GetResults(created, split), kVekOk);
    ASSERT_EQ(created.size(), linked ? 1u : 0u);
    if (linked) {
      EXPECT_NEAR(dynamic_cast<const VekEdge&>(*created[0]).GetLength(), gap, 1e-9);
    }
  }
}

TEST_F(StitchingEdgeCases, ARescueThatClosesNothingFailsAndLeavesTheFactory) {
  // The second stretch stops 0.05 short of the first: farther than any stitch reaches.
  const VekBody& box = Box({0, 0, 5}, {20, 10, 6});
  const VekBody& wires = Projected(Group({Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 20, 0}}),
                                          Polyline({{10.03, 10.04, 0}, {0, 10, 0}, {0, 5, 0}})}));
  VekSilhShadowDisconnector disconnector(
      VekSilhShadowView{ViewSetup::Along({0, 0, -1}), {&box}, top_data.GetSoftwareConfiguration(), &factory},
      factory.GetTolerance());
  disconnector.SetViewLineHalfLength(1000);
  ASSERT_EQ(disconnector.DisconnectWires(wires, false, screen, 1, kKnownSilhTypes), kVekFail);
  const std::size_t objects = factory.GetObjects().size();
  VekBody* rescued = nullptr;
  EXPECT_EQ(RescueSilhouette2D(
                disconnector, wires, false, screen, 1,
                {top_data.GetSoftwareConfiguration(), tolerance, ViewSetup::Along({0, 0, -1}), 100, kKnownSilhTypes},
                rescued),
            kVekFail);
  EXPECT_EQ(rescued, nullptr);
  EXPECT_EQ(factory.GetObjects().size(), objects);
}

TEST_F(StitchingEdgeCases, AFailedRunTakesItsStitchesAway) {
  // The gap pass fails on an image whose view is unknown; the other pass stitches two ends elsewhere and succeeds. The
  // run reports no cells, so its stitching edges must not stay behind; the split of the projection does, in it.
  bool existed = false;
  VekEdge& above = *Line({0, 0, 5}, {20, 0, 5}).GetEdges().front();
  VekSilh2DEdgeAttrib& origin = VekSilh2DEdgeAttrib::Create(above, {&above}, 1, 0, existed);
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "view known" : "no view");
    VekBody& laid = Projected(Group({Line({0, 0, 0}, {20, 0, 0}), Line({10, 0.0015, 0}, {10, 5, 0}),
                                     Line({30, 0, 0}, {40, 0, 0}), Line({40.005, 0, 0}, {50, 0, 0})}));
    for (VekEdge* edge : laid.GetEdges()) VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, &origin);
    const std::vector<VekGeometry*> objects = factory.GetObjects();
    const std::set<const VekGeometry*> before(objects.begin(), objects.end());
    std::vector<VekCell*> created, split;
    {
      VekSilhProjectionStitching stitching(screen, top_data.GetSoftwareConfiguration(), tolerance,
                                           known ? ViewSetup::Along(kZ) : ViewSetup{}, 100);
      stitching.SetProjectedBody(&laid, true);
      EXPECT_EQ(stitching.Run(), known ? kVekOk : kVekFail);
      stitching.GetResults(created, split);
    }
    EXPECT_EQ(created.size(), known ? 3u : 0u);  // two pieces and a stitch
    const std::vector<VekEdge*> body_edges = laid.GetEdges();
    int left = 0;
    for (const VekGeometry* object : factory.GetObjects()) {
      const auto* edge = dynamic_cast<const VekEdge*>(object);
      if (!edge || before.count(edge) || std::find(body_edges.begin(), body_edges.end(), edge) != body_edges.end())
        continue;
      ++left;
      EXPECT_NEAR(edge->GetLength(), 0.005, 1e-9);
    }
    EXPECT_EQ(left, known ? 1 : 0);
  }
}

TEST_F(StitchingEdgeCases, ASimplifiedClosedWireKeepsTwoEdges) {
  // Four images of one silhouette edge round a circle: merged, they would make one edge that closes on itself.
  bool existed = false;
  VekEdge& above = *Line({0, 0, 1}, {1, 0, 1}).GetEdges().front();
  VekSilh2DEdgeAttrib& origin = VekSilh2DEdgeAttrib::Create(above, {&above}, 1, 0, existed);
  VekBody& circle = Cut(Circle(kOrigin, kZ, 5), 2);
  ASSERT_EQ(circle.GetEdges().size(), 4u);
  for (VekEdge* edge : circle.GetEdges())
    VekSilhTypedEdgeAttrib::Create(*edge, {}, 1, &origin).types = VekExternalSilhType;
  VekBody* result = SimplifyWiresOnScreen(&screen_skin, circle);
  ASSERT_NE(result, &circle);
  EXPECT_THAT(*result, IsValidWire());
  EXPECT_EQ(result->GetEdges().size(), 2u);
  EXPECT_NEAR(Length(*result), 10 * kPi, 1e-9);
  // The type they all have, external.
  for (const VekEdge* edge : result->GetEdges()) {
    ASSERT_NE(VekSilhTypedEdgeAttrib::Next(*edge, nullptr), nullptr);
    EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(*edge, nullptr)->types, VekExternalSilhType);
  }
}

class CleanShadows : public SilhouetteTest {};

TEST_F(CleanShadows, StitchNothingOnAnOutlineWithoutGaps) {
  // The stitching runs on each, and finds no two free ends near each other.
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const VekBody& sphere = Sphere({1, 2, 3}, 10);
  const VekBody& torus = Torus(kOrigin, kZ, 30, 10);
  struct Case {
    const char* name;
    const VekBody* body;
    VekMathVector normal;
    double area;
  };
  for (const Case& c : {Case{"box", &box, {1, 1, 1}, 1100 / std::sqrt(3.0)},
                        {"sphere", &sphere, {1, 2, 3}, 100 * kPi},
                        {"torus", &torus, kZ, 1200 * kPi}}) {
    SCOPED_TRACE(c.name);
    const Operator op = Silhouette({c.body});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, c.normal), 0, 0);
    const VekTraceCapture capture;
    const VekBody& shadow = Run(op);
    EXPECT_NEAR(Area(shadow), c.area, 1e-6 * c.area);
    const std::string text = capture.GetText();
    EXPECT_NE(text.find("StitchFreePtsToEachOthers StichingTimer"), std::string::npos);
    EXPECT_EQ(text.find(" Poec Search "), std::string::npos);
  }
}

}  // namespace
