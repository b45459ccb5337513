#include "silhouette/oriented_wires.h"

#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <optional>

#include "kit/journal.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"
#include "silhouette/silhouette_test.h"

namespace {

using namespace korvex::silhouette;
using exact::SidePropagationRun;
using exact::VekSilhSidePropagation;

/// The orientation failed and left the side search the inversion refusal.
testing::AssertionResult RefusedAsAnInversion(VekStatus status, const VekSilhSidePropagation& sides) {
  if (status != kVekFail) return testing::AssertionFailure() << "the orientation did not fail";
  if (!sides.GetAttachedError()) return testing::AssertionFailure() << "no error attached";
  if (sides.GetAttachedError()->GetKey() != "TopOpInSilhouetteOperator_ERR_8301")
    return testing::AssertionFailure() << "refused with " << sides.GetAttachedError()->GetKey();
  return testing::AssertionSuccess();
}

class OrientedWires : public ScreenCellsTest {
 protected:
  OrientedWires() {
    run.factory = &factory;
    run.configuration = top_data.GetSoftwareConfiguration();
    run.resolution = factory.GetResolution();
    run.silhouette_level = 8;
  }

  /// Cuts a copy of the edge, so that the edge itself stays whole, as the hidden-line body's edges do.
  EdgeSplitter Splitter() {
    return
        [this](VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& body, std::vector<VekEdge*>& pieces) {
          VekEdge* alone = VekEdge::Create(*edge.GetCurve(), edge.GetStartParam(), edge.GetEndParam(),
                                           edge.GetStartVertex(), edge.GetEndVertex());
          pieces = VekTopologicalOperator(factory).SplitEdge(*alone, params);
          body = VekBody::Create(factory);
          VekCreateTopCreateDomains(*body, std::vector<VekCell*>(pieces.begin(), pieces.end()));
          body->Complete();
          return kVekOk;
        };
  }

  /// The step on the body, with the inversions removed.
  VekStatus Orient(const VekBody& body, int type_key, VekBody*& wires, std::vector<VekRef<VekEdge>>& dropped,
                   VekNoxJournalList* to = nullptr) {
    VekSilhSidePropagation sides(run);
    return CreateOrientedSilh3DWires(factory, body, sides, kKnownSilhTypes, type_key, Splitter(), true, wires, dropped,
                                     to);
  }

  /// The step on the body, with or without removing the inversions, where the edges that `end_on` names are seen
  /// end on.
  VekStatus OrientSeeing(const VekBody& body, bool remove, const std::vector<const VekEdge*>& end_on, VekBody*& wires,
                         std::vector<VekRef<VekEdge>>& dropped, VekSilhSidePropagation& sides) {
    const EndOnTest test = [end_on](const VekEdge& edge) {
      return std::find(end_on.begin(), end_on.end(), &edge) != end_on.end();
    };
    return CreateOrientedSilh3DWires(factory, body, sides, kKnownSilhTypes, 0, Splitter(), remove, wires, dropped,
                                     nullptr, test);
  }

  /// The edges of a polyline, each given a visible silhouette attribute with its side.
  std::vector<VekEdge*> SidedPolyline(const Points& points, const std::vector<int>& sides) {
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : Polyline(points).GetWires().front()->GetOrientedEdges())
      edges.push_back(oriented.cell);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      bool existed = false;
      VekSilh2DEdgeAttrib::Create(*edges[k], {}, sides[k], 0, existed);
    }
    return edges;
  }

  /// A body of wires on the edges.
  VekBody& WiresOf(const std::vector<VekEdge*>& edges) {
    VekBody& body = *VekBody::Create(factory);
    VekCreateTopCreateDomains(body, edges);
    body.Complete();
    return body;
  }

  /// A straight edge between two vertices that exist.
  VekEdge& Joining(VekVertex& start, VekVertex& end) {
    const VekEdge& line = *Line(start.GetPosition(), end.GetPosition()).GetEdges().front();
    return *VekEdge::Create(*line.GetCurve(), line.GetStartParam(), line.GetEndParam(), &start, &end);
  }

  static int BodyCount(const VekGeoFactory& factory) {
    const std::vector<VekGeometry*> objects = factory.GetObjects();
    return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](const VekGeometry* object) {
      return dynamic_cast<const VekBody*>(object) != nullptr;
    }));
  }

  SidePropagationRun run;
};

TEST_F(OrientedWires, CutsAnEdgeIntoTheRunsOfItsCutPoints) {
  // The silhouette edge runs along x from 0 to 30. Two projected edges are the images of its stretches [0, 10] and
  // [20, 30]: each carries a typed attribute that derives from the edge's, with the side and types found for that
  // stretch. Nothing is the image of [10, 20]: that piece has no side and is left out.
  struct Case {
    const char* name;
    int first_side, last_side;  // of the typed images
    bool reversed;              // the images run against the edge
  };
  const Case cases[] = {
      {"matter on the left all along", 1, 1, false},
      {"matter on the right all along", -1, -1, false},
      {"a side for each stretch", 1, -1, false},
      {"images against the edge", 1, -1, true},
  };
  const VekBody& face = Face(Rectangle({0, -5, 0}, 30, 10));
  VekCell* origin = face.GetFaces().front();
  const int type_key = VekGiveUniqueAttributeKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& silhouette = Line({0, 0, 5}, {30, 0, 5});
    VekEdge& edge = *silhouette.GetEdges().front();
    bool existed = false;
    VekSilh2DEdgeAttrib& attribute = VekSilh2DEdgeAttrib::Create(edge, {origin}, 0, 0, existed);
    // The images, with the side of the matter along each image's own direction.
    const auto image = [&](double from, double to, int side, int types) -> VekEdge& {
      VekEdge& made =
          *(c.reversed ? Line({to, 0, 0}, {from, 0, 0}) : Line({from, 0, 0}, {to, 0, 0})).GetEdges().front();
      VekSilhTypedEdgeAttrib::Create(made, {origin}, c.reversed ? -side : side, &attribute).SetTypesAll(types);
      return made;
    };
    VekEdge& first = image(0, 10, c.first_side, VekExternalSilhType);
    VekEdge& last = image(20, 30, c.last_side, VekInnerSilhType);
    const auto ends = [&](VekEdge& other) -> std::array<VekCell*, 2> {
      return c.reversed ? std::array<VekCell*, 2>{other.GetEndVertex(), other.GetStartVertex()}
                        : std::array<VekCell*, 2>{other.GetStartVertex(), other.GetEndVertex()};
    };
    const int orientation = c.reversed ? -1 : 1;
    ASSERT_EQ(attribute.AddCrossing(first, orientation, {0, 10}, {kAtStart, kInside}, ends(first), {0, 0}, true),
              kVekOk);
    ASSERT_EQ(attribute.AddCrossing(last, orientation, {20, 30}, {kInside, kAtEnd}, ends(last), {0, 0}, true), kVekOk);

    const int bodies = BodyCount(factory);
    VekNoxJournalList to;
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    ASSERT_EQ(Orient(silhouette, type_key, wires, dropped, &to), kVekOk);
    ASSERT_NE(wires, nullptr);
    EXPECT_EQ(BodyCount(factory), bodies + 1);  // the cut body went, its kept pieces stay in the result
    EXPECT_EQ(VekBodyGetName(wires), "OcclusionPostProcessResultBody");
    ASSERT_EQ(wires->GetWires().size(), 2u);
    // Each kept piece is its stretch, oriented by its side, with its types.
    for (const VekWire* wire : wires->GetWires()) {
      ASSERT_EQ(wire->GetOrientedEdges().size(), 1u);
      const VekOrientedEdge piece = wire->GetOrientedEdges().front();
      EXPECT_NE(piece.cell, &edge);
      EXPECT_NEAR(piece.cell->GetLength(), 10, 1e-9);
      const double middle = (piece.cell->GetStartPoint().x + piece.cell->GetEndPoint().x) / 2;
      const bool is_first = middle < 15;
      EXPECT_NEAR(middle, is_first ? 5 : 25, 1e-9);
      EXPECT_EQ(static_cast<int>(piece.orientation), is_first ? c.first_side : c.last_side);
      EXPECT_EQ(piece.cell->GetValue<int>(type_key), is_first ? VekExternalSilhType : VekInnerSilhType);
      // Made from the silhouette edge's origins.
      const std::vector<const VekNoxJournalItem*> reports = ReportsOf(to, *piece.cell);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports.front()->GetType(), VekJournalItemType::kCreation);
      EXPECT_EQ(reports.front()->GetFirstObjects(), std::vector<VekGeometry*>{origin});
    }
    // The middle piece is left out for want of a side; the edge's end sides are those of its end pieces.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_NEAR(dropped.front()->GetStartPoint().x + dropped.front()->GetEndPoint().x, 30, 1e-9);
    EXPECT_EQ(attribute.end_sides, (std::array<int, 2>{c.first_side, c.last_side}));
    factory.Remove(wires);
  }
}

TEST_F(OrientedWires, JournalsAnEdgeKeptWholeAsItselfOrAsMadeFromItsOrigins) {
  // A visible edge of one side: where it bounds a single input face it is its own origin and is reported kept;
  // where it lies across a face it is reported made from that face. Edges that the step leaves out are not named.
  const VekBody& face = Face(Rectangle({0, -5, 0}, 30, 10));
  VekCell* across = face.GetFaces().front();
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own);
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
    const int sides[] = {1, 1, 0};
    for (std::size_t k = 0; k < edges.size(); ++k) {
      bool existed = false;
      VekSilh2DEdgeAttrib::Create(*edges[k], {own ? static_cast<VekCell*>(edges[k]) : across}, sides[k], 0, existed);
    }
    VekNoxJournalList to;
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    ASSERT_EQ(Orient(wire, 0, wires, dropped, &to), kVekOk);
    ASSERT_EQ(wires->GetEdges().size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      ASSERT_TRUE(wires->Contains(*edges[k]));  // the same edge, not a copy
      const std::vector<const VekNoxJournalItem*> reports = ReportsOf(to, *edges[k]);
      ASSERT_EQ(reports.size(), 1u);
      if (own) {
        EXPECT_EQ(reports.front()->GetType(), VekJournalItemType::kKeeping);
      } else {
        EXPECT_EQ(reports.front()->GetType(), VekJournalItemType::kCreation);
        EXPECT_EQ(reports.front()->GetFirstObjects(), std::vector<VekGeometry*>{across});
      }
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped.front().Get(), edges[2]);
    EXPECT_TRUE(to.SearchReportsAbout(*edges[2]).empty());
    factory.Remove(wires);
  }
  {
    // An inversion removed at the middle vertex leaves one edge: the two it drops are not reported.
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
    const int sides[] = {1, -1, -1};
    for (std::size_t k = 0; k < edges.size(); ++k) {
      bool existed = false;
      VekSilh2DEdgeAttrib::Create(*edges[k], {across}, sides[k], 0, existed);
    }
    VekNoxJournalList to;
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    ASSERT_EQ(Orient(wire, 0, wires, dropped, &to), kVekOk);
    ASSERT_EQ(wires->GetEdges(), std::vector<VekEdge*>{edges[2]});
    EXPECT_EQ(ReportsOf(to, *edges[2]).size(), 1u);
    EXPECT_TRUE(to.SearchReportsAbout(*edges[0]).empty());
    EXPECT_TRUE(to.SearchReportsAbout(*edges[1]).empty());
    factory.Remove(wires);
  }
  {
    // Nothing kept: no result, nothing reported.
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}});
    bool existed = false;
    VekSilh2DEdgeAttrib::Create(*wire.GetEdges().front(), {across}, 0, 0, existed);
    VekNoxJournalList to;
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    EXPECT_EQ(Orient(wire, 0, wires, dropped, &to), kVekFail);
    EXPECT_EQ(wires, nullptr);
    EXPECT_TRUE(to.IsEmpty());
  }
}

TEST_F(OrientedWires, NamesItsLeftOutPiecesOnFailureOnlyWhenTheyLackedSides) {
  // Both fail. Without sides the pieces are named, for the caller to locate the fault at; pieces dropped where the
  // sides flip had sides, and are not.
  struct Case {
    const char* name;
    std::vector<int> sides;
    std::size_t dropped;
  };
  const Case cases[] = {{"no side", {0, 0}, 2}, {"a flip that leaves nothing", {1, -1}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      bool existed = false;
      VekSilh2DEdgeAttrib::Create(*edges[k], {}, c.sides[k], 0, existed);
    }
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    EXPECT_EQ(Orient(wire, 0, wires, dropped), kVekFail);
    EXPECT_EQ(wires, nullptr);
    EXPECT_EQ(dropped.size(), c.dropped);
  }
}

TEST_F(OrientedWires, LeavesNoTypesOnTheEdgesOfAFailedOutline) {
  // Two typed edges of one wire whose sides flip at their common vertex: reported, not removed, so the step fails
  // after it has typed both.
  const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  const int type_key = VekGiveUniqueAttributeKey();
  std::vector<VekEdge*> edges;
  for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
  const int sides[] = {1, -1};
  for (std::size_t k = 0; k < edges.size(); ++k) {
    bool existed = false;
    VekSilh2DEdgeAttrib& attribute = VekSilh2DEdgeAttrib::Create(*edges[k], {}, 0, 0, existed);
    VekEdge& image = *Line({10.0 * k, 0, -5}, {10.0 * k + 10, 0, -5}).GetEdges().front();
    VekSilhTypedEdgeAttrib::Create(image, {}, sides[k], &attribute).SetTypesAll(VekExternalSilhType);
    ASSERT_EQ(attribute.AddCrossing(image, 1, {edges[k]->GetStartParam(), edges[k]->GetEndParam()}, {kAtStart, kAtEnd},
                                    {image.GetStartVertex(), image.GetEndVertex()}, {0, 0}, true),
              kVekOk);
  }
  VekSilhSidePropagation propagation(run);
  VekBody* wires = nullptr;
  std::vector<VekRef<VekEdge>> dropped;
  EXPECT_EQ(CreateOrientedSilh3DWires(factory, wire, propagation, kKnownSilhTypes, type_key, Splitter(), false, wires,
                                      dropped),
            kVekFail);
  ASSERT_NE(propagation.GetAttachedError(), nullptr);
  EXPECT_EQ(propagation.GetAttachedError()->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
  EXPECT_TRUE(dropped.empty());
  for (const VekEdge* edge : edges) EXPECT_FALSE(edge->GetRawAttribute(type_key).has_value());
}

TEST_F(OrientedWires, TakesSidesThatTurnOverAtAPinchOnlyWhereThePiecesBalance) {
  // Two chains cross an edge seen end on at its two ends, V and W, which are one point of the image. Each chain's side
  // flips where it meets the edge. Oriented by their sides, the pieces of a pinch run out of V and into W, as many in
  // as out: the outline of an image that pinches there. Any other flip leaves more in than out or more out than in,
  // and is still an inversion: the pieces that meet it are left out.
  struct Case {
    const char* name;
    std::vector<int> at_v, at_w;  // the sides of the chains through V and through W
    std::size_t kept;             // 0: the step fails, nothing being left
  };
  const Case cases[] = {
      {"a pinch", {-1, 1}, {1, -1}, 4},
      {"both out", {-1, 1}, {-1, 1}, 0},
      {"one flip only", {-1, 1}, {1, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VekEdge*> edges = SidedPolyline({{-10, 0, 0}, {0, 0, 0}, {10, 0, 0}}, c.at_v);
    const std::vector<VekEdge*> across = SidedPolyline({{-10, 0, 10}, {0, 0, 10}, {10, 0, 10}}, c.at_w);
    edges.insert(edges.end(), across.begin(), across.end());
    const VekEdge& end_on = Joining(*edges[0]->GetEndVertex(), *edges[2]->GetEndVertex());
    VekSilhSidePropagation sides(run);
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    const VekStatus status = OrientSeeing(WiresOf(edges), true, {&end_on}, wires, dropped, sides);
    if (c.kept == 0) {
      EXPECT_EQ(status, kVekFail);
      continue;
    }
    ASSERT_EQ(status, kVekOk);
    ASSERT_EQ(wires->GetEdges().size(), c.kept);
    EXPECT_EQ(dropped.size(), 4 - c.kept);
    for (const VekWire* wire : wires->GetWires()) {
      for (const VekOrientedEdge& piece : wire->GetOrientedEdges()) {
        const auto at = std::find(edges.begin(), edges.end(), piece.cell);
        ASSERT_NE(at, edges.end());
        const std::size_t k = static_cast<std::size_t>(at - edges.begin());
        EXPECT_EQ(static_cast<int>(piece.orientation), k < 2 ? c.at_v[k] : c.at_w[k - 2]);
      }
    }
    factory.Remove(wires);
  }
}

TEST_F(OrientedWires, StillTakesAWrongSideBesideAnEdgeSeenEndOnForAnInversion) {
  // The chain's sides flip at its second vertex, where an edge seen end on, hidden, also ends: both pieces that meet
  // there run into it. The flip is reported below the level that removes inversions, and removed from it on.
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    const std::vector<VekEdge*> edges = SidedPolyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {1, -1, -1});
    VekVertex& middle = *edges[0]->GetEndVertex();
    const VekEdge& end_on = Joining(middle, *Line(middle.GetPosition(), {10, 0, 5}).GetEdges().front()->GetEndVertex());
    VekSilhSidePropagation sides(run);
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    const VekStatus status = OrientSeeing(WiresOf(edges), remove, {&end_on}, wires, dropped, sides);
    if (!remove) {
      EXPECT_TRUE(RefusedAsAnInversion(status, sides));
      continue;
    }
    ASSERT_EQ(status, kVekOk);
    EXPECT_EQ(wires->GetEdges(), std::vector<VekEdge*>{edges[2]});
    ASSERT_EQ(dropped.size(), 2u);
    factory.Remove(wires);
  }
}

TEST_F(OrientedWires, TakesAWrongSideOfALoopFromALineSeenEndOnBackToItForAnInversion) {
  // A loop whose fold runs from a point of a line seen end on back to another point of it: V and W are one point of
  // the image, and the loop P counts once into the cluster and once out of it whichever way it runs. Its side is wrong
  // here: A runs into V, B out of W, and P from W to V. The balance cannot see that, so the flips at V and W are
  // inversions: reported below the level that removes them, and the pieces that meet them dropped from it on.
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    std::vector<VekEdge*> edges = SidedPolyline({{-10, 0, 0}, {0, 0, 0}, {0, 0, 10}, {-10, 0, 10}}, {1, -1, 1});
    const std::vector<VekEdge*> apart = SidedPolyline({{50, 0, 0}, {60, 0, 0}}, {1});
    edges.push_back(apart.front());
    VekVertex& v = *edges[0]->GetEndVertex();
    VekVertex& w = *edges[1]->GetEndVertex();
    VekVertex& between = *Line(v.GetPosition(), {0, 5, 5}).GetEdges().front()->GetEndVertex();
    const VekEdge& v_to = Joining(v, between);
    const VekEdge& to_w = Joining(between, w);
    VekSilhSidePropagation sides(run);
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    const VekStatus status = OrientSeeing(WiresOf(edges), remove, {&v_to, &to_w}, wires, dropped, sides);
    if (!remove) {
      EXPECT_TRUE(RefusedAsAnInversion(status, sides));
      continue;
    }
    ASSERT_EQ(status, kVekOk);
    EXPECT_EQ(wires->GetEdges(), std::vector<VekEdge*>{apart.front()});
    std::vector<const VekEdge*> left_out;
    left_out.reserve(dropped.size());
    for (const VekRef<VekEdge>& edge : dropped) left_out.push_back(edge.Get());
    std::sort(left_out.begin(), left_out.end());
    std::vector<const VekEdge*> loop(edges.begin(), edges.begin() + 3);
    std::sort(loop.begin(), loop.end());
    EXPECT_EQ(left_out, loop);
    factory.Remove(wires);
  }
}

TEST_F(OrientedWires, ComparesTheSidesOnEitherSideOfPiecesSeenEndOn) {
  // A chain sided, seen end on twice, sided: the pieces seen end on are one point of the image, and the sides before
  // and after them must agree there. Where they disagree, both sided pieces run out of that point (or both in): an
  // inversion, reported below the level that removes them, and from it on the pieces at the vertex where the sides
  // meet are dropped.
  struct Case {
    const char* name;
    int last_side;
    bool remove;
    std::size_t kept;  // 0: the step fails with 8301
  };
  const Case cases[] = {
      {"agreeing", -1, false, 4},
      {"agreeing, removing", -1, true, 4},
      {"disagreeing", 1, false, 0},
      {"disagreeing, removing", 1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VekEdge*> edges =
        SidedPolyline({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {10, 0, 10}, {20, 0, 10}}, {-1, 0, 0, c.last_side});
    VekSilhSidePropagation sides(run);
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    const VekStatus status = OrientSeeing(WiresOf(edges), c.remove, {edges[1], edges[2]}, wires, dropped, sides);
    if (c.kept == 0) {
      EXPECT_TRUE(RefusedAsAnInversion(status, sides));
      continue;
    }
    ASSERT_EQ(status, kVekOk);
    ASSERT_EQ(wires->GetWires().size(), 1u);
    const auto pieces = wires->GetWires().front()->GetOrientedEdges();
    ASSERT_EQ(pieces.size(), c.kept);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].cell, edges[pieces.size() - 1 - k]);  // all run back along the chain
      EXPECT_EQ(static_cast<int>(pieces[k].orientation), -1);
    }
    EXPECT_EQ(dropped.size(), 4 - c.kept);
    factory.Remove(wires);
  }
}

TEST_F(OrientedWires, OrientsAPieceSeenEndOnWithoutASideByThePiecesItJoins) {
  // A visible piece seen end on whose side could not be found runs on between the sided pieces it joins, along a
  // chain of such pieces; one that joins no sided piece is left out for want of a side.
  const std::vector<VekEdge*> edges =
      SidedPolyline({{0, 0, 0}, {10, 0, 0}, {10, 0, 5}, {10, 0, 10}, {20, 0, 10}}, {-1, 0, 0, -1});
  const std::vector<VekEdge*> alone = SidedPolyline({{50, 0, 0}, {50, 0, 5}}, {0});
  std::vector<VekEdge*> all = edges;
  all.push_back(alone.front());
  VekSilhSidePropagation sides(run);
  VekBody* wires = nullptr;
  std::vector<VekRef<VekEdge>> dropped;
  ASSERT_EQ(OrientSeeing(WiresOf(all), true, {edges[1], edges[2], alone.front()}, wires, dropped, sides), kVekOk);
  ASSERT_EQ(wires->GetWires().size(), 1u);
  const auto pieces = wires->GetWires().front()->GetOrientedEdges();
  ASSERT_EQ(pieces.size(), 4u);
  for (const VekOrientedEdge& piece : pieces) EXPECT_EQ(static_cast<int>(piece.orientation), -1);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped.front().Get(), alone.front());
  factory.Remove(wires);
}

class OrientedWiresRun : public SilhouetteTest {
 protected:
  static double Length(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetEdges()) length += edge->GetLength();
    return length;
  }
};

TEST_F(OrientedWiresRun, JournalsEachOutlineEdgeFromWhatItLiesOn) {
  // A sphere's outline lies across its faces; the outline of a rectangle seen askew is its own border; the outlines
  // of two spheres that overlap on the screen are assembled into one wire, whose edges still lead to their own body.
  const VekBody& sphere = Sphere(kOrigin, 10);
  const VekBody& rectangle = Face(Rectangle(kOrigin, 10, 20));
  const VekBody& left = Sphere({-6, 0, 0}, 10);
  const VekBody& right = Sphere({6, 0, 0}, 10);
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    VekMathVector view;
    double length;
    bool borders;  // whether the edges come from edges of the input, else from its faces
  };
  const Case cases[] = {
      {"a sphere", {&sphere}, {1, 2, 3}, 20 * kPi, false},
      {"a rectangle", {&rectangle}, {1, 2, 3}, 60, true},
      {"two spheres", {&left, &right}, {0, 0, -1}, 2 * (20 * kPi - 20 * std::acos(0.6)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.Clear();
    const Operator op = Silhouette(c.bodies);
    op->SetViewDirection(c.view);
    const VekBody& outline = Run(op);
    EXPECT_NEAR(Length(outline), c.length, 1e-6 * c.length);
    EXPECT_TRUE(AccountsForBorders(journal, outline, {c.bodies.begin(), c.bodies.end()}));
    for (const VekEdge* edge : outline.GetEdges()) {
      const std::vector<VekGeometry*> firsts = journal.FindFirsts(*edge);
      ASSERT_FALSE(firsts.empty());
      const auto in = [&](const VekCell& cell) {
        return std::count_if(c.bodies.begin(), c.bodies.end(),
                             [&](const VekBody* body) { return body->Contains(cell); });
      };
      for (const VekGeometry* first : firsts) {
        if (c.borders) {
          const auto* border = dynamic_cast<const VekEdge*>(first);
          ASSERT_NE(border, nullptr);
          EXPECT_EQ(in(*border), 1);
          EXPECT_NEAR(border->GetLength(), edge->GetLength(), 1e-9);
        } else {
          const auto* face = dynamic_cast<const VekFace*>(first);
          ASSERT_NE(face, nullptr);
          EXPECT_EQ(in(*face), 1);
        }
      }
    }
  }
}

TEST_F(OrientedWiresRun, GivesTheOutlineOfATorusSeenAskewWithWhatLiesInsideIt) {
  // Seen along z, the torus tilted by 60 or 70 degrees about x casts the discs of radius 10 about the image of its
  // centre circle, the ellipse of half axes 30 and 30 cos(tilt). Its outline is the ellipse's offset by 10: each point
  // lies at 10 from a point of the ellipse along its normal there, and the tube's section, toward that point, is the
  // matter on the left of the oriented edge. Inside, the offset turns back at cusps and crosses itself where the hole
  // begins; the stretches between are seen over the far half and keep the side of the rest. The external outline is
  // one closed wire outside the ellipse, the rest lies inside it, every selection of types is served, and selecting
  // every known type adds the rest to the external outline. Where a selection takes only part of a silhouette edge,
  // the edge is cut: every edge still leads back to the torus.
  for (const int tilt : {60, 70}) {
    SCOPED_TRACE(tilt);
    const double angle = tilt * kPi / 180, minor = 30 * std::cos(angle);
    const auto ellipse = [&](double t) { return VekMathPoint(30 * std::cos(t), minor * std::sin(t), 0); };
    const auto along = [&](double t) { return VekMathVector(-30 * std::sin(t), minor * std::cos(t), 0); };
    // The nearest point of the offsets of the ellipse by 10 to p, as the distance and the way from p to its foot on
    // the ellipse.
    const auto foot = [&](const VekMathPoint& p) {
      const VekMathPoint flat(p.x, p.y, 0);
      const auto offset = [&](double t, double sense) {
        const VekMathVector d = along(t);
        return ellipse(t) + sense * 10 / d.Norm() * VekMathVector(d.y, -d.x, 0);
      };
      constexpr int kSteps = 1440;
      double best = 1e9, at = 0;
      for (const double sense : {-1.0, 1.0}) {
        const auto gap = [&](double t) { return flat.DistanceTo(offset(t, sense)); };
        for (int k = 0; k < kSteps; ++k) {
          const double t = 2 * kPi * k / kSteps;
          if (gap(t) >= std::min(gap(t - 2 * kPi / kSteps), gap(t + 2 * kPi / kSteps))) continue;
          double a = t - 2 * kPi / kSteps, b = t + 2 * kPi / kSteps;
          for (int i = 0; i < 80; ++i) {
            const double x = a + (b - a) / 3, y = b - (b - a) / 3;
            (gap(x) < gap(y) ? b : a) = gap(x) < gap(y) ? y : x;
          }
          if (gap(a) < best) best = gap(a), at = a;
        }
      }
      return std::make_pair(best, ellipse(at) - flat);
    };
    const VekBody& tilted = Torus({0, 0, 20}, {0, std::sin(angle), std::cos(angle)}, 30, 10);
    double lengths[8] = {};
    for (const int types : {1, 2, 3, 4, 7}) {
      SCOPED_TRACE(types);
      const Operator op = Silhouette({&tilted});
      op->SetViewDirection({0, 0, -1});
      op->SetSilhouetteSelectionMode(types, 1);
      journal.Clear();
      const VekBody& wires = Run(op);
      lengths[types] = Length(wires);
      EXPECT_GT(lengths[types], 1);
      EXPECT_TRUE(AccountsForBorders(journal, wires, {&tilted}));
      int external = 0;
      for (const VekWire* wire : wires.GetWires()) {
        int type = 0;
        op->GetOutputDomainType(wire, type);
        if (type == 1) {
          ++external;
          EXPECT_TRUE(wire->IsClosed());
        }
        for (const VekOrientedEdge& oriented : wire->GetOrientedEdges()) {
          const VekEdge& edge = *oriented.cell;
          const double first = edge.GetStartParam(), step = (edge.GetEndParam() - first) / 8;
          for (int i = 0; i <= 8; ++i) {
            const VekMathPoint p = edge.GetPoint(first + step * i);
            const auto [distance, toward] = foot(p);
            EXPECT_NEAR(distance, 0, 2e-3) << p.x << " " << p.y << " " << p.z;
            EXPECT_EQ(std::hypot(p.x / 30, p.y / minor) > 1, type == 1) << type;
            if (i == 0 || i == 8) continue;  // an end may be a cusp, where the image stops
            const VekMathVector tangent =
                edge.GetPoint(first + step * (i + 0.01)) - edge.GetPoint(first + step * (i - 0.01));
            const double left = tangent.x * toward.y - tangent.y * toward.x;
            EXPECT_EQ(left > 0 ? 1 : -1, static_cast<int>(oriented.orientation)) << p.x << " " << p.y << " " << p.z;
          }
        }
      }
      EXPECT_EQ(external, types & 1 ? 1 : 0);
    }
    EXPECT_GE(lengths[3], lengths[1] - 1e-9);
    EXPECT_GT(lengths[7], lengths[1] + 1);
  }
}

TEST_F(OrientedWiresRun, FailsWhereNoVisiblePieceHasASide) {
  // A rectangle seen edge-on: its borders are visible, with matter on neither side. Below the silhouette level that
  // asks the screen for missing sides, they reach the outline without one.
  const VekBody& rectangle = Face(Rectangle(kOrigin, 10, 20));
  const VekRef<VekSoftwareConfiguration> configuration =
      GetNoxSoftwareConfiguration(short(VekNoxVersionLevel_Silhouette_Level6 - 1));
  top_data.SetSoftwareConfiguration(configuration.Get());
  const Operator op = Silhouette({&rectangle});
  op->SetViewDirection({1, 0, 0});
  const VekRef<VekError> error = VekCatch([&] { op->Run(); });
  top_data.SetSoftwareConfiguration(nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetKey(), "TopOpInSilhouetteOperator_ERR_8302");
  EXPECT_EQ(op->GetResult(), nullptr);
  // Located at the pieces left out: the front border and the two seen end-on; the back border lies right behind the
  // front one, which draws it already.
  ASSERT_EQ(error->GetDiagnoses().size(), 1u);
  const VekNoxDiagnosis& diagnosis = *error->GetDiagnoses().front();
  EXPECT_EQ(diagnosis.GetKey(), "TopOpInSilhouetteOperator_ERR_8302");
  ASSERT_EQ(diagnosis.GetLocation().size(), 1u);
  EXPECT_NEAR(Length(*diagnosis.GetLocation().front()), 40, 1e-9);
}

}  // namespace
