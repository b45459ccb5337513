/*
 * Exercises the screen operations of the silhouette code: making a screen from a plane, finding
 * the observer's side, measuring the scene, selecting and projecting edges, and filling journals
 * and types. The tests mostly fill a context, build a SilhouetteScreens on it and compare what
 * comes back with hand-computed geometry. Where edges matter as silhouettes, an attribute laid on
 * them beforehand carries the side, the types and the origin cells that selection, reports and
 * domain types are read from. Results arrive in two ways, as bodies, which the test removes
 * through the factory, and as journal reports about their cells. Failing calls are checked for
 * their outputs too, which must be cleared and not left as they were.
 */
#include <vek/base/text.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "kit/fixtures.h"
#include "silhouette/screen/screens.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;

// Adds a default context, edge typing and a reader of single reports to the shared cell fixture.
// The test framework builds a new object for each test, so neither the journal nor the factory
// setup carries over from one test to the next.
class ScreenOperations : public ScreenCellsTest {
 protected:
  /// Seen along -z, so that the observer is above the screen z = 0.
  SilhouetteScreenContext Context() {
    // The screen body, level, selection and type key keep their defaults here; a test that depends
    // on one of them sets it on its own copy.
    SilhouetteScreenContext context;
    context.factory = &factory;
    context.view = ViewSetup::Along({0, 0, -1});
    return context;
  }

  /// Gives the edge a first typed attribute.
  static void Type(VekEdge& edge, int side, int types, const Cells& origins = {}) {
    // A side of 1 or -1 is relative to the edge's own direction, and 0 means the edge has no side.
    // The types are a bit set, so values can be joined with |.
    VekSilhTypedEdgeAttrib::Create(edge, origins, side, nullptr).types = types;
  }

  /// The one report of the object as a result: its kind and its origins.
  static std::pair<VekJournalItemType, std::vector<VekGeometry*>> OnlyReportOf(const VekNoxJournalList& list,
                                                                               const VekGeometry& object) {
    const std::vector<const VekNoxJournalItem*> found = ReportsOf(list, object);
    // This check must not be fatal, because a fatal one cannot be used in a function that returns
    // a value. The test therefore runs on, and the next line keeps front() off an empty list.
    EXPECT_EQ(found.size(), 1u);
    if (found.empty()) return {};
    return {found.front()->GetType(), found.front()->GetFirstObjects()};
  }

  // Shared by the calls of one test; a test that needs to see an empty journal after earlier
  // reports uses a list of its own.
  VekNoxJournalList result_journal;
};

TEST_F(ScreenOperations, ViewFromAScreenPlaneLooksAtItsNormalSide) {
  // The vector (0, 3, 4) has length 5, so the unit normal is (0, 0.6, 0.8). Side 1 puts the
  // observer where the normal points and the view runs against it, giving (0, -0.6, -0.8); side -1
  // gives the opposite direction.
  const VekMathPlane plane({1, 2, 3}, VekMathVector(0, 3, 4));
  const ViewSetup front = SilhouetteScreens::SetViewFromScreenPlane(plane, 1);
  EXPECT_EQ(front.mode, ViewMode::kCylindrical);
  EXPECT_THAT(front.direction, IsAt({0, -0.6, -0.8}));
  EXPECT_THAT(SilhouetteScreens::SetViewFromScreenPlane(plane, -1).direction, IsAt({0, 0.6, 0.8}));
}

TEST_F(ScreenOperations, ScreenFromAPlaneIsTheInfinitePlaneAlongAView) {
  SilhouetteScreens screens(Context());
  VekRef<VekSurface> surface;
  VekBody* screen = nullptr;
  ASSERT_EQ(screens.CreateScreenFromPlane(VekMathPlane({0, 0, -4}, kZ), surface, screen), kVekOk);
  ASSERT_NE(screen, nullptr);
  const VekPlane* plane = VekTopBodyTools::GetInfinitePlanarBodySurface(*screen);
  ASSERT_NE(plane, nullptr);
  // The surface handed back must be the very one under the face, not an equal copy.
  EXPECT_EQ(plane, surface.Get());
  // The origin lies 4 above the plane z = -4, and the positive sign shows that the normal still
  // points up.
  EXPECT_NEAR(plane->GetMathPlane().SignedDistanceTo(kOrigin), 4, 1e-12);
  // Both start at 0, a value that neither check below accepts, so the 1s can only come from the
  // call.
  int orientation = 0, side = 0;
  EXPECT_EQ(screens.GetScreenSurface(*screen, &orientation, &side), plane);
  EXPECT_EQ(orientation, 1);
  EXPECT_EQ(side, 1);  // the view runs down onto a screen facing up
  factory.Remove(screen);
}

// For a view from an eye the screen is a sphere round the eye that touches the plane. Its radius
// is the distance from the eye to the plane, here 12 - 2 = 10.
TEST_F(ScreenOperations, ScreenFromAPlaneSeenFromAnEyeIsTheHalfSphereThatFacesIt) {
  SilhouetteScreenContext context = Context();
  context.view = ViewSetup::FromEye({3, 4, 12});
  SilhouetteScreens screens(context);
  VekRef<VekSurface> surface;
  VekBody* screen = nullptr;
  ASSERT_EQ(screens.CreateScreenFromPlane(VekMathPlane({0, 0, 2}, kZ), surface, screen), kVekOk);
  const auto* sphere = surface->As<VekSphere>();
  ASSERT_NE(sphere, nullptr);
  EXPECT_NEAR(sphere->GetRadius(), 10, 1e-12);
  EXPECT_THAT(sphere->GetCenter(), IsAt({3, 4, 12}));
  // Half of the sphere, and the half toward the plane: its middle is the foot of the eye on the plane.
  EXPECT_NEAR(Area(*screen), 2 * kPi * 100, 1e-6);
  // The area alone would also fit the half turned away from the plane. The middle of the limits
  // tells them apart: it must be (3, 4, 2), straight below the eye, and not (3, 4, 22).
  const VekSurLimits& limits = sphere->GetLimits();
  EXPECT_THAT(sphere->EvalPoint({limits.u.Middle(), limits.v.Middle()}), IsAt({3, 4, 2}, 1e-9));
  // The sphere's normal points away from the eye at its centre.
  int side = 0;
  EXPECT_EQ(screens.GetScreenSurface(*screen, nullptr, &side), sphere);
  EXPECT_EQ(side, -1);
  factory.Remove(screen);
  // An eye on the plane sees no half sphere; without a factory nothing is made.
  screens.Context().view.eye = {3, 4, 2};
  EXPECT_TRUE(LeavesNothingBehind([&] {
    EXPECT_EQ(screens.CreateScreenFromPlane(VekMathPlane({0, 0, 2}, kZ), surface, screen), kVekFail);
  }));
  // Both outputs still held the first screen's values before the failing call, and the body had
  // already been removed. Clearing them keeps a caller from using a dead pointer.
  EXPECT_EQ(screen, nullptr);
  EXPECT_EQ(surface, nullptr);
  screens.Context().factory = nullptr;
  EXPECT_EQ(screens.CreateScreenFromPlane(VekMathPlane({0, 0, 2}, kZ), surface, screen), kVekFail);
}

TEST_F(ScreenOperations, ScreenSurfaceAndObserverSide) {
  VekBody& screen = Skin(ScreenPlane());
  struct Case {
    VekMathDirection view;
    int side;
  };
  // The side is the opposite of the sign of view times normal. With the normal (0, 0, 1), the view
  // (0, 1, -3) gives -3 and so side 1, while (1, 0, 1) gives 1 and so side -1; the parts along the
  // plane do not count.
  for (const Case& c : {Case{{0, 0, -1}, 1}, Case{{1, 0, 1}, -1}, Case{{0, 1, -3}, 1}}) {
    SilhouetteScreenContext context = Context();
    context.view.direction = c.view;
    // Both outputs are optional: a caller that wants only the surface passes null for them.
    EXPECT_EQ(SilhouetteScreens(context).GetScreenSurface(screen, nullptr, nullptr),
              screen.GetFaces()[0]->GetSurface());
    int side = 0;
    SilhouetteScreens(context).GetScreenSurface(screen, nullptr, &side);
    EXPECT_EQ(side, c.side) << c.view.z;
  }
  // From an eye: the side of the plane that the eye is on.
  for (const auto& [eye, expected] : {std::pair{VekMathPoint(30, -4, 2), 1}, std::pair{VekMathPoint(0, 0, -1), -1}}) {
    SilhouetteScreenContext context = Context();
    context.view = ViewSetup::FromEye(eye);
    int side = 0;
    SilhouetteScreens(context).GetScreenSurface(screen, nullptr, &side);
    EXPECT_EQ(side, expected);
  }
  // The hidden-line step's screen plane overrides the view; a reversed screen turns the orientation.
  SilhouetteScreenContext context = Context();
  const VekMathPlane below(kOrigin, -kZ);
  // The context keeps only the address, so the plane has to live as long as the context is used.
  context.hlr_screen_plane = &below;
  int orientation = 0, side = 0;
  SilhouetteScreens(context).GetScreenSurface(Reversed(screen), &orientation, &side);
  EXPECT_EQ(orientation, -1);
  EXPECT_EQ(side, -1);
  // No single face: nothing, and no side.
  VekBody& two = Group({screen, Skin(*factory.CreatePlane(VekMathPlane({0, 0, 5}, kZ), {{0, 1}, {0, 1}}))});
  // A value that no side can have, so that the 0 expected below proves the failing call writes its
  // outputs. The orientation still holds -1 from the reversed screen and must be reset as well.
  side = 7;
  EXPECT_EQ(SilhouetteScreens(Context()).GetScreenSurface(two, &orientation, &side), nullptr);
  EXPECT_EQ(SilhouetteScreens::GetSingleFace(two, nullptr), nullptr);
  EXPECT_EQ(side, 0);
  EXPECT_EQ(orientation, 0);
}

// The size is the diagonal of the input box once it is stretched to the reference point's foot on
// the screen. The foot of (5, 5, 20) on z = -10 is (5, 5, -10), so the box grows to 10 by 10 by
// 20. The reference point itself is not taken in; that would make the height 30.
TEST_F(ScreenOperations, SceneSizeTakesInTheFootOfTheReferencePoint) {
  SilhouetteScreenContext context = Context();
  context.input_box = VekMathBox({0, 0, 0}, {10, 10, 10});
  context.reference_point = {5, 5, 20};
  SilhouetteScreens screens(context);
  VekSurface& screen = *factory.CreatePlane(VekMathPlane({0, 0, -10}, kZ));
  double size = -1;
  ASSERT_EQ(screens.ComputeSceneSize(&screen, size), kVekOk);
  EXPECT_NEAR(size, std::sqrt(10 * 10 + 10 * 10 + 20 * 20), 1e-9);
  // Without a screen there is no foot to compute; the call fails and sets the size to 0, so the
  // earlier result cannot be mistaken for a new one.
  EXPECT_EQ(screens.ComputeSceneSize(nullptr, size), kVekFail);
  EXPECT_EQ(size, 0);
  // A default box holds no points, so there is no scene to measure even though the screen is valid
  // again.
  screens.Context().input_box = VekMathBox();
  EXPECT_EQ(screens.ComputeSceneSize(&screen, size), kVekFail);
}

TEST_F(ScreenOperations, SelectionTakesTheSidedEdgesOfTheSelectedTypes) {
  // Five lines: sided external, internal the other way, inner, unknown; and an external one without a side.
  const VekBody& lines = Group({Line({0, 0, 0}, {1, 0, 0}), Line({0, 1, 0}, {1, 1, 0}), Line({0, 2, 0}, {1, 2, 0}),
                                Line({0, 3, 0}, {1, 3, 0}), Line({0, 4, 0}, {1, 4, 0})});
  const std::vector<VekEdge*> edges = lines.GetEdges();
  Type(*edges[0], 1, VekExternalSilhType);
  Type(*edges[1], -1, VekInternalSilhType);
  Type(*edges[2], 1, VekInnerSilhType);
  Type(*edges[3], 1, VekUnknownSilhType);
  Type(*edges[4], 0, VekExternalSilhType);
  struct Case {
    int selection;
    std::vector<int> taken;
  };
  for (const Case& c : {Case{1, {0}}, Case{2, {1}}, Case{4, {2}}, Case{8, {3}}, Case{3, {0, 1}}, Case{7, {0, 1, 2, 3}},
                        Case{5, {0, 2}}}) {
    SilhouetteScreenContext context = Context();
    context.selection_types = c.selection;
    VekBody* selected = SilhouetteScreens(context).ExtractSelectedSilhouettes(&lines);
    ASSERT_NE(selected, nullptr) << c.selection;
    EXPECT_EQ(VekBodyGetName(selected), "SpecSilhBody");
    std::vector<int> taken;
    for (const VekWire* wire : selected->GetWires()) {
      for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) {
        // Edges are matched by address, so the selection must hold the original cells. A copied
        // edge would not be found, would get the index 5 and would fail the comparison below.
        const int index = static_cast<int>(std::find(edges.begin(), edges.end(), edge.cell) - edges.begin());
        taken.push_back(index);
        EXPECT_EQ(edge.orientation, index == 1 ? -1 : 1) << c.selection;
      }
    }
    EXPECT_EQ(taken, c.taken) << c.selection;
    // The same five edges are selected again in the next round, so removing the selected body must
    // leave them alive.
    factory.Remove(selected);
  }
  SilhouetteScreenContext none = Context();
  none.selection_types = 0;
  // An empty selection gives null and not a body without wires, so callers have to test for it.
  // The same holds below when the only edge has no side.
  EXPECT_EQ(SilhouetteScreens(none).ExtractSelectedSilhouettes(&lines), nullptr);
  const VekBody& unsided = Line({0, 9, 0}, {1, 9, 0});
  Type(*unsided.GetEdges()[0], 0, VekExternalSilhType);
  EXPECT_EQ(SilhouetteScreens(Context()).ExtractSelectedSilhouettes(&unsided), nullptr);
}

TEST_F(ScreenOperations, SelectedEdgesChainOnlyWhereTheirSidesAgree) {
  // The outline of a square, sided the way it turns, is one closed wire; a side the other way turns its edge round
  // and leaves it alone.
  const VekBody& square = Rectangle(kOrigin, 10, 10);
  const std::vector<VekEdge*> edges = square.GetEdges();
  for (const std::vector<int>& sides : {std::vector<int>{1, 1, 1, 1}, std::vector<int>{1, -1, 1, 1}}) {
    for (std::size_t k = 0; k < edges.size(); ++k) {
      // The four edges are typed once per round, so the attribute of the round before has to go
      // before a new one is created.
      VekSilhEdgeBasicAttrib::Remove(*edges[k]);
      Type(*edges[k], sides[k], VekExternalSilhType);
    }
    VekBody* selected = SilhouetteScreens(Context()).ExtractSelectedSilhouettes(&square);
    ASSERT_NE(selected, nullptr);
    std::vector<std::vector<std::pair<int, int>>> wires;
    for (const VekWire* wire : selected->GetWires()) {
      std::vector<std::pair<int, int>>& chain = wires.emplace_back();
      for (const VekOrientedEdge& edge : wire->GetOrientedEdges())
        chain.emplace_back(std::find(edges.begin(), edges.end(), edge.cell) - edges.begin(), edge.orientation);
    }
    if (sides[1] > 0) {
      // All edges run the same way round, so each one ends where the next begins and they form a
      // single chain from edge 0 to edge 3.
      EXPECT_EQ(wires, (std::vector<std::vector<std::pair<int, int>>>{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}}));
      EXPECT_TRUE(selected->GetSingleWire()->IsClosed());
    } else {
      // Turned round, edge 1 runs from the start of edge 2 to the end of edge 0. Two edges then
      // leave one corner and two arrive at the other, so neither joint can be passed. What remains
      // is the open chain 2, 3, 0, listed from its free start, and edge 1 alone with orientation
      // -1.
      EXPECT_EQ(wires, (std::vector<std::vector<std::pair<int, int>>>{{{2, 1}, {3, 1}, {0, 1}}, {{1, -1}}}));
    }
    factory.Remove(selected);
  }
}

TEST_F(ScreenOperations, JournalOfWiresTellsKeptAndCreatedEdgesAndTheEnds) {
  const VekBody& origin = Line({0, 0, 5}, {5, 0, 5});
  VekEdge* origin_edge = origin.GetEdges()[0];
  const VekBody& wire = Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
  const std::vector<VekEdge*> edges = wire.GetEdges();
  // The origins decide the kind of report: an edge with another edge as its origin is reported as
  // created from it, while an edge that names itself, as the next line sets up, is reported as
  // kept.
  Type(*edges[0], 1, VekExternalSilhType, {origin_edge});
  Type(*edges[1], 1, VekExternalSilhType, {edges[1]});
  ASSERT_EQ(SilhouetteScreens(Context()).FillJournalOfWires(&wire, result_journal), kVekOk);
  EXPECT_EQ(OnlyReportOf(result_journal, *edges[0]),
            std::make_pair(VekJournalItemType::kCreation, std::vector<VekGeometry*>{origin_edge}));
  EXPECT_EQ(OnlyReportOf(result_journal, *edges[1]).first, VekJournalItemType::kKeeping);
  const VekWire& chain = *wire.GetSingleWire();
  const std::vector<const VekNoxJournalItem*> start = ReportsOf(result_journal, *chain.GetStartVertex());
  const std::vector<const VekNoxJournalItem*> end = ReportsOf(result_journal, *chain.GetEndVertex());
  ASSERT_EQ(start.size(), 1u);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(start[0]->GetFirstObjects(), std::vector<VekGeometry*>{edges[0]});
  // The info number tells the two ends of an open wire apart, 1 for the start and 2 for the end.
  // Each end names the wire edge it belongs to as its origin, not that edge's own origin.
  EXPECT_EQ(start[0]->GetAssociatedInfo(), VekNoxJournalInfo(1));
  EXPECT_EQ(end[0]->GetFirstObjects(), std::vector<VekGeometry*>{edges[1]});
  EXPECT_EQ(end[0]->GetAssociatedInfo(), VekNoxJournalInfo(2));
  // The middle vertex and a closed wire's vertices get nothing.
  EXPECT_TRUE(ReportsOf(result_journal, *chain.GetVertex(1)).empty());
  // A fresh list is needed, since the fixture's journal already holds the reports checked above
  // and could not be empty.
  VekNoxJournalList closed;
  ASSERT_EQ(SilhouetteScreens(Context()).FillJournalOfWireExtremities(&Rectangle(kOrigin, 1, 1), closed), kVekOk);
  EXPECT_TRUE(closed.IsEmpty());
  EXPECT_EQ(SilhouetteScreens(Context()).FillJournalOfWires(nullptr, closed), kVekFail);
}

TEST_F(ScreenOperations, ProjectionOnATiltedBoundedScreenRunsAlongTheView) {
  // The screen rises by 30 degrees along y; a segment of 10 along y above it lands 10 / cos 30 long.
  const VekMathPlane tilted =
      VekMathPlane::FromOrthonormal(kOrigin, VekMathI, VekMathDirection(0, std::cos(30_deg), std::sin(30_deg)));
  VekBody& screen = Skin(*factory.CreatePlane(tilted, {{-20, 20}, {-20, 20}}));
  const VekBody& origin = Line({0, -5, 30}, {0, 5, 30});
  VekEdge* origin_edge = origin.GetEdges()[0];
  // The silhouette edge lies at z = 8, apart from its origin at z = 30. That keeps the two
  // distinct, so the report below shows that the image is traced back to the origin and not to the
  // projected silhouette edge.
  const VekBody& wires = Line({0, -5, 8}, {0, 5, 8});
  VekEdge& silhouette = *wires.GetEdges()[0];
  Type(silhouette, 1, VekInternalSilhType, {origin_edge});
  SilhouetteScreenContext context = Context();
  context.screen_body = &screen;
  context.store_output_types = true;
  context.type_key = VekGiveUniqueAttributeKey();
  // With this dimension the projection also reports the ends of the wires, which the start vertex
  // shows further down.
  context.shadow_dim = 1;
  SilhouetteScreens screens(context);
  VekBody* projected = nullptr;
  ASSERT_EQ(screens.ProjectWiresOnScreen(&wires, &result_journal, projected), kVekOk);
  ASSERT_NE(projected, nullptr);
  // Along the view, y is unchanged, and on the screen a step s covers s * cos 30 in y. The 10 in y
  // therefore become 10 / 0.866, about 11.55.
  EXPECT_NEAR(Length(*projected), 10 / std::cos(30_deg), 1e-6);
  for (const VekVertex* vertex : projected->GetVertices())
    EXPECT_NEAR(tilted.DistanceTo(vertex->GetPosition()), 0, 1e-6);
  const std::vector<VekEdge*> images = projected->GetEdges();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(OnlyReportOf(result_journal, *images[0]),
            std::make_pair(VekJournalItemType::kCreation, std::vector<VekGeometry*>{origin_edge}));
  EXPECT_EQ(images[0]->GetValue<int>(context.type_key), VekInternalSilhType);
  // Wires of dimension 1 also report their ends.
  EXPECT_EQ(ReportsOf(result_journal, *projected->GetSingleWire()->GetStartVertex()).size(), 1u);
  factory.Remove(projected);
  // Seen from an eye, or without a screen, there is nothing to project along.
  screens.Context().view.mode = ViewMode::kConical;
  EXPECT_EQ(screens.ProjectWiresOnScreen(&wires, nullptr, projected), kVekFail);
  EXPECT_EQ(projected, nullptr);
}

TEST_F(ScreenOperations, ProjectedWiresMeetWhereTheyMet) {
  // Three wires leave one vertex and two of them end at another: a triangle with a tail. Projected each on its own
  // onto the screen, their images meet at the images of those vertices again, so that the regions they bound can be
  // told; the free end of the tail stays free.
  const std::vector<VekMathPoint> points = {{0, 0, 5}, {10, 0, 6}, {0, 10, 7}, {-10, -10, 8}};
  // The vertices are made first and shared by the edges, so that the edges truly meet in the
  // topology and do not merely end at equal points. The different heights make sure that only the
  // projection brings them into one plane.
  std::vector<VekVertex*> vertices;
  vertices.reserve(points.size());
  for (const VekMathPoint& point : points) vertices.push_back(VekVertex::Create(factory, point));
  std::vector<VekEdge*> edges;
  for (const auto& [from, to] : {std::pair{0, 1}, {1, 2}, {0, 2}, {0, 3}}) {
    VekCurve& line = *factory.CreateLine(points[from], points[to]);
    // The vertices must follow the curve's limits: the low end belongs to the point the line
    // starts from, the high end to the other.
    edges.push_back(VekEdge::Create(line, line.GetLimits().low, line.GetLimits().high, vertices[from], vertices[to]));
  }
  VekBody& wires = *VekBody::Create(factory);
  // Each edge gets a wire of its own, so the shared vertices are the only link between the four
  // wires.
  for (VekEdge* edge : edges) {
    const VekOrientedEdge along[] = {{edge, 1}};
    wires.AddDomain(*VekWire::Create(factory, along));
  }
  wires.Complete();
  VekBody& screen = Skin(*factory.CreatePlane(VekMathPlane(kOrigin, kZ)));
  SilhouetteScreenContext context = Context();
  context.screen_body = &screen;
  VekBody* projected = nullptr;
  ASSERT_EQ(SilhouetteScreens(context).ProjectWiresOnScreen(&wires, nullptr, projected), kVekOk);
  ASSERT_NE(projected, nullptr);
  ASSERT_EQ(projected->GetWires().size(), 4u);
  // Counted by vertex address, not by position. Four edges have eight ends: were the images left
  // apart there would be eight vertices of degree 1, while joined ones give four with degrees 3,
  // 2, 2 and 1.
  std::map<const VekVertex*, int> degrees;
  for (const VekEdge* edge : projected->GetEdges()) {
    ++degrees[edge->GetStartVertex()];
    ++degrees[edge->GetEndVertex()];
  }
  ASSERT_EQ(degrees.size(), points.size());
  for (const auto& [vertex, degree] : degrees) {
    const VekMathPoint p = vertex->GetPosition();
    EXPECT_NEAR(p.z, 0, 1e-9);
    // The view runs along z, so x and y survive the projection and identify the source point. The
    // check that follows stops the test before a missing match is used as an index.
    const auto source = std::find_if(points.begin(), points.end(),
                                     [&](const VekMathPoint& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-9; });
    ASSERT_NE(source, points.end());
    EXPECT_EQ(degree, (std::vector<int>{3, 2, 2, 1})[source - points.begin()]);
  }
  factory.Remove(projected);
}

TEST_F(ScreenOperations, ProjectedEdgeOfSeveralOriginsFromLevelThree) {
  // Two silhouette edges whose images fused into one, as the projection reports it.
  const VekBody& first_origin = Line({0, 0, 5}, {5, 0, 5});
  const VekBody& second_origin = Line({0, 0, 6}, {5, 0, 6});
  const VekBody& wires = Group({Line({0, 0, 1}, {5, 0, 1}), Line({0, 0, 2}, {5, 0, 2})});
  const std::vector<VekEdge*> edges = wires.GetEdges();
  Type(*edges[0], 1, VekExternalSilhType, {first_origin.GetEdges()[0]});
  Type(*edges[1], 1, VekInternalSilhType, {second_origin.GetEdges()[0]});
  const VekBody& projected = Line({0, 0, 0}, {5, 0, 0});
  VekEdge& image = *projected.GetEdges()[0];
  for (int level : {2, 3}) {
    VekNoxJournalList projection;
    // The projection's journal is written by hand to get an image with two origins for certain.
    // Their order matters at level 2, where only the first one gives the type.
    projection.ReportCreation({edges[0], edges[1]}, image);
    SilhouetteScreenContext context = Context();
    context.level = level;
    context.store_output_types = true;
    context.type_key = VekGiveUniqueAttributeKey();
    VekNoxJournalList journal;
    ASSERT_EQ(SilhouetteScreens(context).ReportProjectedEdges(wires, projected, projection, &journal), kVekOk);
    // At level 2 the fused image gets no report and takes the type of its first silhouette edge
    // alone. From level 3 the report lists the origins of both edges, and the types are joined.
    if (level < 3) {
      EXPECT_TRUE(journal.IsEmpty());
      EXPECT_EQ(image.GetValue<int>(context.type_key), VekExternalSilhType);
    } else {
      EXPECT_EQ(OnlyReportOf(journal, image).second,
                (std::vector<VekGeometry*>{first_origin.GetEdges()[0], second_origin.GetEdges()[0]}));
      EXPECT_EQ(image.GetValue<int>(context.type_key), VekExternalSilhType | VekInternalSilhType);
    }
    image.RemoveRawAttribute(context.type_key);
  }
}

TEST_F(ScreenOperations, OutputDomainTypes) {
  const int key = VekGiveUniqueAttributeKey();
  SilhouetteScreenContext context = Context();
  context.type_key = key;
  const SilhouetteScreens screens(context);
  // A face whose outline is internal and inner is internal; an external edge makes it external.
  const VekBody& inner = Face(Rectangle(kOrigin, 10, 10));
  std::vector<VekEdge*> edges = inner.GetEdges();
  // Even edges are inner and odd ones internal, so the outline mixes both and the face must take
  // internal, the stronger of the two, and not their union.
  for (std::size_t k = 0; k < edges.size(); ++k) Type(*edges[k], 1, k % 2 ? VekInternalSilhType : VekInnerSilhType);
  const VekBody& outer = Face(Rectangle({20, 0, 0}, 10, 10));
  // Only two of the four edges are typed; the untyped ones do not hinder the result, and external
  // wins over internal.
  Type(*outer.GetEdges()[0], 1, VekInternalSilhType);
  Type(*outer.GetEdges()[1], 1, VekExternalSilhType);
  // A wire takes the union of its edges' types, its own type attribute first.
  const VekBody& wire = Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  Type(*wire.GetEdges()[0], 1, VekInnerSilhType);
  // This edge carries both a value under the key and a typed attribute. The value counts first, so
  // external must be absent from the wire's union until the value is removed.
  wire.GetEdges()[1]->PutValue(key, int{VekInternalSilhType});
  Type(*wire.GetEdges()[1], 1, VekExternalSilhType);
  const VekBody& untyped = Line({0, 5, 0}, {1, 5, 0});
  VekBody& all = Group({inner, outer, wire, untyped});
  ASSERT_EQ(screens.SetOutputDomainTypes(all), kVekOk);
  // The types were set through the group but are read through the single bodies, which works
  // because the group holds the same domains.
  EXPECT_EQ(inner.GetDomain(1)->GetValue<int>(key), VekInternalSilhType);
  EXPECT_EQ(outer.GetDomain(1)->GetValue<int>(key), VekExternalSilhType);
  EXPECT_EQ(wire.GetDomain(1)->GetValue<int>(key), VekInnerSilhType | VekInternalSilhType);
  // A wire without any typed edge gets no value at all, which is not the same as a stored 0.
  EXPECT_EQ(untyped.GetDomain(1)->GetValue<int>(key), std::nullopt);
  // Removal from the edges of the outer loops and of the wires, then from the domains.
  ASSERT_EQ(screens.RemoveTypeAttributes(all, true, false), kVekOk);
  EXPECT_EQ(wire.GetEdges()[1]->GetValue<int>(key), std::nullopt);
  EXPECT_EQ(wire.GetDomain(1)->GetValue<int>(key), VekInnerSilhType | VekInternalSilhType);
  ASSERT_EQ(screens.RemoveTypeAttributes(all, false, true), kVekOk);
  for (const VekDomain* domain : all.GetDomains()) EXPECT_EQ(domain->GetValue<int>(key), std::nullopt);
  // A point among them fails the scan, which types the others all the same: the second edge, its own type gone, now
  // gives its typed attribute's.
  VekBody& with_point = Group({Point({7, 7, 7}), wire});
  // The failure is reported only as a status: the wire next to the point is typed all the same, so
  // a caller must not take the failure to mean that nothing changed.
  EXPECT_EQ(screens.SetOutputDomainTypes(with_point), kVekFail);
  EXPECT_EQ(wire.GetDomain(1)->GetValue<int>(key), VekInnerSilhType | VekExternalSilhType);
  EXPECT_EQ(screens.RemoveTypeAttributes(with_point, false, true), kVekOk);
  // The point is no obstacle when only the domains are cleared; it makes the call fail once edges
  // are asked for too.
  EXPECT_EQ(screens.RemoveTypeAttributes(with_point, true, true), kVekFail);
  // Without a key there is nothing to store or remove.
  const SilhouetteScreens keyless(Context());
  // A missing key gives kVekFalse, meaning nothing to do, and is kept apart from kVekFail.
  EXPECT_EQ(keyless.SetOutputDomainTypes(all), kVekFalse);
  EXPECT_EQ(keyless.RemoveTypeAttributes(all, true, true), kVekFalse);
  // The wire's type is gone because of the removal by key above; the calls without a key neither
  // set nor restore it.
  EXPECT_EQ(wire.GetDomain(1)->GetValue<int>(key), std::nullopt);
}

TEST_F(ScreenOperations, CleaningTakesTheAttributesOffEveryWireEdgeAndVertex) {
  const VekBody& wire = Reversed(Polyline({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  // A separate point serves as the cell the vertex links refer to; it is not part of the wire
  // being cleaned.
  const VekBody& key = Point({9, 9, 9});
  VekCell& key_cell = *key.GetCells()[0];
  for (VekEdge* edge : wire.GetEdges()) Type(*edge, 1, VekExternalSilhType);
  for (VekVertex* vertex : wire.GetVertices()) VekSilhVtxLinkAttrib::FindOrCreate(*vertex, key_cell, 0);
  VekBody& body = const_cast<VekBody&>(wire);
  // With false the vertices keep their links and only the edges are cleared. The lookups below go
  // through the basic attribute classes, which also find the typed edge attributes and the vertex
  // links.
  SilhouetteScreens::CleanSilhouetteAttributes(body, false);
  for (const VekEdge* edge : wire.GetEdges()) EXPECT_EQ(VekSilhEdgeBasicAttrib::Find(*edge), nullptr);
  for (const VekVertex* vertex : wire.GetVertices()) EXPECT_NE(VekSilhVtxBasicAttrib::Find(*vertex), nullptr);
  // The edges have nothing left to remove by now, so this second pass also shows that cleaning an
  // already cleaned wire does no harm.
  SilhouetteScreens::CleanSilhouetteAttributes(body, true);
  for (const VekVertex* vertex : wire.GetVertices()) EXPECT_EQ(VekSilhVtxBasicAttrib::Find(*vertex), nullptr);
}

}  // namespace
