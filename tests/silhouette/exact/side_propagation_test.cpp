/*
 * Checks two stages of a hidden-line pipeline: projecting edges onto a screen plane, and deciding
 * on which side of each projected edge the shadow lies. The projection tests compare lengths,
 * vertex degrees and journal entries with values worked out by hand. The side tests come in two
 * kinds: some run a real hidden-line step on bodies and feed its plane and 3D body into the
 * propagation, others put sides on the edges of a straight polyline by hand and call one operation
 * at a time. Sides are 1 or -1 relative to the direction of the edge, with 0 for an edge not yet
 * settled. Inputs travel in a run structure that is filled before the propagation object is built
 * from it, and results come back through out parameters, edge attributes and an attached error.
 */
#include <vek/base/diagnosis.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/screen_projection.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <map>
#include <numbers>

#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/oriented_wires.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/screen_cells_test.h"

namespace {

using namespace korvex::silhouette;
using exact::HLRRunInput;
using exact::SidedEdge;
using exact::SidePropagationRun;
using exact::VekSilhHLRStep;
using exact::VekSilhSidePropagation;

constexpr double kPi = std::numbers::pi;

// Fixture for projecting wires straight down onto z = 0. The input wires may lie at different
// heights, since only their images have to meet.
class ScreenProjection : public ScreenCellsTest {
 protected:
  /// One body holding the edges of all the given wires.
  VekBody& Together(const std::vector<const VekBody*>& wires) {
    // Only edges are gathered, whatever else the given bodies hold; the domains are then built
    // from the whole list, so wires that do not touch still share one body.
    std::vector<VekCell*> cells;
    for (const VekBody* wire : wires)
      for (VekEdge* edge : wire->GetEdges()) cells.push_back(edge);
    VekBody& body = *VekBody::Create(factory);
    VekCreateTopCreateDomains(body, cells);
    body.Complete();
    return body;
  }
  // The view runs along -z onto the plane through the origin with normal z, so a point (x, y, z)
  // has its image at (x, y, 0) and the expected values can be read off the x and y of the input.
  VekBody* Project(const VekBody& edges, VekNoxJournalList& journal) {
    return VekCreateScreenArrangementProjection(factory, edges, VekMathPlane(kOrigin, kZ),
                                                VekReflectView::Along({0, 0, -1}), factory.GetResolution(), journal);
  }
  // Counts edge ends and not edges: a closed edge that starts and ends at one vertex adds two
  // there. A vertex inside a plain chain or on a closed curve therefore has degree 2, a T-junction
  // 3 and a crossing 4.
  static std::map<const VekVertex*, int> Degrees(const VekBody& body) {
    std::map<const VekVertex*, int> degree;
    for (const VekEdge* edge : body.GetEdges()) {
      ++degree[edge->GetStartVertex()];
      ++degree[edge->GetEndVertex()];
    }
    return degree;
  }
  // Each edge of the body counts once, so a stretch shared by two images adds its length a single
  // time if they were fused and twice if they were not.
  static double Length(const VekBody& body) {
    double length = 0;
    for (const VekEdge* edge : body.GetEdges()) length += edge->GetLength();
    return length;
  }
};

// Length alone would miss a crossing that was not split, and degrees alone would miss an overlap
// left double, so each case checks both, together with the origins that the journal reports.
TEST_F(ScreenProjection, SplitsImagesWhereTheyCrossAndFusesWhereTheyOverlap) {
  struct Case {
    const char* name;
    std::vector<const VekBody*> wires;
    double length;  // of the images
    int crossings;  // vertices where four edges meet
    int branches;   // vertices where three edges meet
    int fused;      // edges with two origins
  };
  // Two equators of spheres R10 whose centres are 12 apart, lifted apart along the view: their images cross twice.
  const VekBody& left = Circle({-6, 0, 5}, kZ, 10);
  // The centres are 12 apart in x, less than the sum of the radii, 20, so the images cross at two
  // points; the circles themselves are 10 apart in z and do not touch.
  const VekBody& right = Circle({6, 0, -5}, kZ, 10);
  // A segment ending on the middle of another, and one that runs along half of it.
  const VekBody& base = Polyline({{0, 0, 0}, {10, 0, 0}});
  const VekBody& stem = Polyline({{5, 0, 3}, {5, 7, 3}});
  const VekBody& along = Polyline({{5, 0, -4}, {15, 0, -4}});
  // The circles keep their full length, 2 * (2 * pi * 10). The T has 10 + 7 = 17 and one vertex at
  // (5, 0) where the two halves of the base meet the stem. The overlap covers x from 0 to 15 in
  // three edges, of which the one from 5 to 10 comes from both segments; its inner vertices have
  // degree 2, so it counts as neither crossing nor branch.
  const Case cases[] = {
      {"crossing circles", {&left, &right}, 4 * kPi * 10, 2, 0, 0},
      {"a T-junction", {&base, &stem}, 17, 0, 1, 0},
      {"an overlap", {&base, &along}, 15, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new journal for each case, since the items are counted against the edges of this
    // projection alone.
    VekNoxJournalList journal;
    VekBody* projected = Project(Together(c.wires), journal);
    ASSERT_NE(projected, nullptr);
    EXPECT_NEAR(Length(*projected), c.length, 1e-6 * c.length);
    int crossings = 0, branches = 0;
    // Vertices of degree 2, such as the one where a circle closes on itself, add to neither count.
    for (const auto& [vertex, degree] : Degrees(*projected)) {
      EXPECT_NEAR(vertex->GetPosition().z, 0, 1e-9);
      crossings += degree == 4;
      branches += degree == 3;
    }
    EXPECT_EQ(crossings, c.crossings);
    EXPECT_EQ(branches, c.branches);
    // One creation per new edge, from every edge whose image runs along it.
    int fused = 0;
    std::size_t reported = 0;
    for (const VekNoxJournalItem* item : std::as_const(journal).GetItems()) {
      const std::vector<VekGeometry*> lasts = item->GetLastObjects();
      ASSERT_EQ(lasts.size(), 1u);
      ASSERT_NE(dynamic_cast<VekEdge*>(lasts.front()), nullptr);
      // A comparison adds 0 or 1, so this counts the items that name two origins; an item with one
      // origin is a plain image or a piece of one.
      fused += item->GetFirstObjects().size() == 2;
      ++reported;
    }
    EXPECT_EQ(reported, projected->GetEdges().size());
    EXPECT_EQ(fused, c.fused);
  }
}

// The circle is tilted on purpose: its image is an ellipse, so a projection that merely moved the
// circle down to z = 0 would fail the distance check.
TEST_F(ScreenProjection, PutsTheImagesOnThePlanarSupportInItsParameters) {
  // The images of a circle run on the screen surface itself, so that later steps read them in its parameters.
  VekSurface& screen = ScreenPlane();
  VekNoxJournalList journal;
  VekBody* projected = VekCreateScreenArrangementProjection(
      factory, Circle({1, 2, 7}, {0, 0.3, 1}, 10), VekMathPlane(kOrigin, kZ), VekReflectView::Along({0, 0, -1}),
      factory.GetResolution(), journal, &screen);
  ASSERT_NE(projected, nullptr);
  for (const VekEdge* edge : projected->GetEdges()) {
    const std::optional<VekPCurveSpan> on = edge->GetPCurveOn(screen);
    ASSERT_TRUE(on);
    // Both ends and one point inside, so that a curve fitted only at its limits does not pass.
    for (double fraction : {0.0, 0.3, 1.0}) {
      const VekMathPoint p = edge->GetPoint(edge->GetLimits().At(fraction));
      EXPECT_NEAR(p.z, 0, 1e-9);
      // The circle's normal (0, 0.3, 1) has length sqrt(1.09), so the projection leaves x as it is
      // and shrinks y by 1 / sqrt(1.09): the semi-axes are 10 and about 9.58. Stretching y back by
      // sqrt(1.09) puts each image point at distance 10 from the centre (1, 2).
      EXPECT_NEAR(std::hypot(p.x - 1, (p.y - 2) * std::sqrt(1.09)), 10, 1e-6);
    }
  }
}

// Fixture that runs the hidden-line step and hands its outcome to the propagation. HiddenLines
// must come before Sides, because it fills the shared input from which Sides takes the view
// direction and the level; the tests also keep the step in scope while they use its plane and
// body.
class SidePropagation : public ScreenCellsTest {
 protected:
  /// The hidden-line body of the bodies along the direction, at the level.
  std::unique_ptr<VekSilhHLRStep> HiddenLines(const std::vector<const VekBody*>& bodies, const VekMathVector& direction,
                                              int level) {
    // The input is a member used again for each case of a table, so the bodies of the case before
    // must go first.
    run_.input_bodies.clear();
    for (const VekBody* body : bodies) run_.input_bodies.push_back(const_cast<VekBody*>(body));
    run_.view = ViewSetup::Along(VekMathDirection(direction));
    run_.silhouette_level = level;
    run_.configuration = top_data.GetSoftwareConfiguration();
    run_.factory = &factory;
    run_.journal = &journal;
    auto step = std::make_unique<VekSilhHLRStep>(run_);
    // These are EXPECT and not ASSERT because the function returns a value, and a fatal assertion
    // can only return from a void function. A failure is recorded, and the step is still handed
    // back.
    EXPECT_EQ(step->ComputeSilhouetteInputBodies(), kVekOk);
    EXPECT_EQ(step->ComputeHLRSilhouettes(), kVekOk);
    return step;
  }
  // The body count has to match the list given to HiddenLines, as nothing here derives it from the
  // step. The tolerances come from the factory, so they follow its settings and not numbers
  // written here.
  SidePropagationRun Sides(const VekSilhHLRStep& step, int bodies) {
    SidePropagationRun sides;
    sides.factory = &factory;
    sides.configuration = top_data.GetSoftwareConfiguration();
    sides.input_body_count = bodies;
    sides.view = ViewSetup::Along(run_.view.direction);
    sides.hlr_screen_plane = step.GetHLRScreenPlane();
    sides.hlr_3d_body = step.GetHLR3DBody();
    sides.silhouette_level = run_.silhouette_level;
    sides.resolution = factory.GetResolution();
    sides.square_length_tolerance = factory.GetTolerance().SquareResolution();
    sides.projection_tolerance = factory.GetTolerance().CoarseLength();
    return sides;
  }
  /// A face over the whole plane of the hidden-line step.
  VekBody& Screen(const VekMathPlane& plane) {
    // The plane is cut to a square from -1000 to 1000 in both parameters, far beyond the outlines
    // cast here, which reach a few tens of units.
    VekSurface& surface = *factory.CreatePlane(plane, {{-1000, 1000}, {-1000, 1000}});
    return Skin(surface);
  }
  /// The area that the oriented wires keep on their left, seen from the side of the plane's normal.
  static double SignedArea(const VekBody& wires, const VekMathPlane& plane) {
    // Sums p x q / 2 over short chords, which for closed wires gives the enclosed area whatever
    // the origin of the plane: positive for a loop run counterclockwise, negative for one run
    // clockwise, so holes subtract.
    double area = 0;
    for (const VekWire* wire : wires.GetWires()) {
      for (const VekOrientedEdge& oriented : wire->GetOrientedEdges()) {
        const VekEdge& edge = *oriented.cell;
        // Chords cut inside a convex arc and lose area. For a full circle in a single edge the
        // relative loss is (2 * pi / 400)^2 / 6, about 4e-5, which stays under the 1e-4 that the
        // test allows; far fewer steps would not.
        constexpr int kSteps = 400;
        for (int k = 0; k < kSteps; ++k) {
          // An edge used against its own direction is walked from its end to its start: its first
          // chord goes from fraction 1 to 1 - 1/400. Without this swap it would add its area with
          // the wrong sign.
          const double a = oriented.orientation > 0 ? double(k) / kSteps : 1 - double(k) / kSteps;
          const double b = oriented.orientation > 0 ? double(k + 1) / kSteps : 1 - double(k + 1) / kSteps;
          const VekMathPoint2D p = plane.GetCoordinates(edge.GetPoint(edge.GetLimits().At(a)));
          const VekMathPoint2D q = plane.GetCoordinates(edge.GetPoint(edge.GetLimits().At(b)));
          area += (p.x * q.y - q.x * p.y) / 2;
        }
      }
    }
    return area;
  }

  HLRRunInput run_;
};

// The expected areas are positive, so a result with the right curves but the shadow on the right
// fails by its sign.
TEST_F(SidePropagation, OrientsTheProjectedOutlineWithTheShadowOnItsLeft) {
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    VekMathVector direction;
    double area;
  };
  // The box shows one face of each size, 10 * 20 + 10 * 30 + 20 * 30 = 1100, each foreshortened by
  // 1 / sqrt(3), about 635.1. The spheres give two discs of 100 * pi less the lens they share: 200
  // * acos(0.6) - 6 * 16, about 89.5, where 6 is half the distance of the centres and 16 the
  // common chord; about 538.9 remain.
  const Case cases[] = {
      {"a box", {&Box(kOrigin, {10, 20, 30})}, {-1, -1, -1}, 1100 / std::sqrt(3.0)},
      {"two spheres whose outlines cross",
       {&Sphere({-6, 0, 0}, 10), &Sphere({6, 0, 0}, 10)},
       {0, 0, -1},
       2 * kPi * 100 - (2 * 100 * std::acos(0.6) - 6 * 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto step = HiddenLines(c.bodies, c.direction, 8);
    SidePropagationRun run = Sides(*step, static_cast<int>(c.bodies.size()));
    VekSilhSidePropagation sides(run);
    VekBody* oriented = nullptr;
    // Starts at a value that is not a valid count, so the check for 0 below also shows that the
    // call wrote it.
    int unresolved = -1;
    const VekMathPlane& plane = *step->GetHLRScreenPlane();
    ASSERT_EQ(sides.PropagateSilhouetteSides(Screen(plane), false, &oriented, unresolved), kVekOk);
    ASSERT_NE(oriented, nullptr);
    EXPECT_EQ(unresolved, 0);
    EXPECT_EQ(oriented->GetName(), "OrientedSilh2D");
    ASSERT_NE(sides.GetHLR2DBody(), nullptr);
    EXPECT_EQ(sides.GetHLR2DBody()->GetName(), "HLR2DBody");
    EXPECT_NEAR(SignedArea(*oriented, plane), c.area, 1e-4 * c.area);
    EXPECT_FALSE(run.unsided_edges);
  }
}

TEST_F(SidePropagation, WithoutAnOutBodyOnlyProjects) {
  // One visible origin per projected edge and no 2D body asked: no edge is matched, so none gets a typed attribute.
  auto step = HiddenLines({&Sphere(kOrigin, 10)}, {1, 2, 3}, 8);
  SidePropagationRun run = Sides(*step, 1);
  VekSilhSidePropagation sides(run);
  int unresolved = -1;
  // The null out body is what asks for the projection alone; the 2D body is then read from the
  // propagation object.
  ASSERT_EQ(sides.PropagateSilhouetteSides(Screen(*step->GetHLRScreenPlane()), true, nullptr, unresolved), kVekOk);
  EXPECT_EQ(unresolved, 0);
  ASSERT_NE(sides.GetHLR2DBody(), nullptr);
  for (const VekEdge* edge : sides.GetHLR2DBody()->GetEdges())
    EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(*edge, nullptr), nullptr);
}

// Both calls must report failure through their status. The out pointer starts null and has to stay
// so when the screen is a sphere.
TEST_F(SidePropagation, FailsWithoutAPlanarScreenOrAHiddenLineBody) {
  auto step = HiddenLines({&Sphere(kOrigin, 10)}, {0, 0, -1}, 8);
  SidePropagationRun run = Sides(*step, 1);
  VekBody* out = nullptr;
  int unresolved = 0;
  {
    VekSilhSidePropagation sides(run);
    EXPECT_EQ(sides.PropagateSilhouetteSides(Sphere({0, 0, -50}, 5), false, &out, unresolved), kVekFail);
    EXPECT_EQ(out, nullptr);
  }
  // The screen is planar this time, so the null body is what this second call puts to the test.
  run.hlr_3d_body = nullptr;
  VekSilhSidePropagation sides(run);
  EXPECT_EQ(sides.PropagateSilhouetteSides(Screen(*step->GetHLRScreenPlane()), false, &out, unresolved), kVekFail);
}

// The sheet's normal at angle t is (cos t, sin t, 0), which is normal to the view (1, 1, 1) where
// cos t + sin t = 0. On the half circle from 0 to pi that holds only at t = 3 * pi / 4, hence the
// one fold.
TEST_F(SidePropagation, BelowLevel6SettlesTheVerticesWhereTheShadowSideFlipsByTheSelection) {
  // A half cylinder sheet seen askew folds along one ruling, which ends on both rims: there the face turns over the
  // rim, whose shadow side flips. Below level 6, with the inner silhouettes selected, that fails with 8301 located at
  // the flips in the context of the sided edges; without them the edges at the flips become inner silhouettes and the
  // rest is oriented; recorded sides (a run without the caller's screen, from level 5) are trusted, the flips counted.
  VekBody& sheet = Extrude(Wire(*factory.CreateCircle(VekMathPlane(kOrigin, kZ), 5, 0, kPi)), {0, 0, 10});
  struct Case {
    const char* name;
    // The cases take the 4 in this value for the inner silhouettes: 7 = 4 + 2 + 1 and 4 contain
    // it, 3 = 2 + 1 does not.
    int selection;
    bool no_caller_screen;
    VekStatus status;
    bool error;
    const char* body;  // the name of the out body, if any
  };
  const Case cases[] = {
      {"inner selected", 7, false, kVekFail, true, nullptr},
      {"only inner selected", 4, false, kVekFail, true, nullptr},
      {"inner not selected", 3, false, kVekOk, false, "OrientedSilh2D"},
      {"recorded sides trusted", 4, true, kVekOk, false, "UnorientedSilh2D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hidden lines are computed anew for each case, so attributes or changes left on the edges
    // by one selection do not reach the next.
    auto step = HiddenLines({&sheet}, {1, 1, 1}, 5);
    SidePropagationRun run = Sides(*step, 1);
    run.selection_types = c.selection;
    VekSilhSidePropagation sides(run);
    VekBody* out = nullptr;
    int unresolved = -1;
    EXPECT_EQ(sides.PropagateSilhouetteSides(Screen(*step->GetHLRScreenPlane()), c.no_caller_screen, &out, unresolved),
              c.status);
    EXPECT_EQ(out != nullptr, c.body != nullptr);
    if (out) {
      EXPECT_EQ(out->GetName(), c.body);
      // A non-zero count goes only with the unoriented body; where the rest could be oriented
      // nothing may be left open.
      EXPECT_EQ(unresolved != 0, std::string(c.body) == "UnorientedSilh2D");
    }
    // Fatal, because the lines below dereference the error.
    ASSERT_EQ(sides.GetAttachedError() != nullptr, c.error);
    if (!c.error) continue;
    EXPECT_EQ(sides.GetAttachedError()->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
    ASSERT_EQ(sides.GetAttachedError()->GetDiagnoses().size(), 1u);
    const VekNoxDiagnosis& diagnosis = *sides.GetAttachedError()->GetDiagnoses().front();
    ASSERT_EQ(diagnosis.GetLocation().size(), 1u);
    // The location holds the flip vertices alone and the context the edges. The numbers are lower
    // bounds: the split of the rims is left open, but a flip takes at least one vertex and two
    // edges that meet there.
    EXPECT_GE(diagnosis.GetLocation().front()->GetVertices().size(), 1u);
    EXPECT_TRUE(diagnosis.GetLocation().front()->GetEdges().empty());
    ASSERT_EQ(diagnosis.GetContext().size(), 1u);
    EXPECT_GE(diagnosis.GetContext().front()->GetEdges().size(), 2u);
  }
}

// Fixture without a hidden-line step: sides are put on the edges of a polyline by hand, so each
// operation can be tried on patterns that a real body would rarely give.
class SideWires : public ScreenCellsTest {
 protected:
  // Fills only what every test here needs; a test that depends on the level, the 3D body or the
  // scene size sets it before it builds the propagation object.
  SideWires() {
    run.factory = &factory;
    run.configuration = top_data.GetSoftwareConfiguration();
    run.resolution = factory.GetResolution();
  }
  /// Stacks a typed attribute with this side on each edge of the wire.
  static std::vector<VekEdge*> Typed(const VekBody& wire, const std::vector<int>& sides) {
    // The edges are taken from the first wire in its order, so the k-th side belongs to the k-th
    // edge along it. There must be at least as many sides as edges, as the index is not checked.
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
    for (std::size_t k = 0; k < edges.size(); ++k) VekSilhTypedEdgeAttrib::Create(*edges[k], {}, sides[k], nullptr);
    return edges;
  }

  SidePropagationRun run;
};

TEST_F(SideWires, PropagateSidesAlongWiresFromTheirSidedNeighbours) {
  struct Case {
    const char* name;
    std::vector<int> sides;     // of the three edges; the unsided ones are in U
    std::vector<int> expected;  // their values after the propagation; 9 for an edge that became micro
  };
  // A run of unsided edges takes the side of its sided neighbours if they agree or if there is
  // just one. With 1 before and -1 after, no side suits both ends, and with no neighbour there is
  // nothing to copy; those edges end up as micro edges.
  const Case cases[] = {
      {"between two agreeing anchors", {1, 0, 1}, {1, 1, 1}},
      {"after one anchor", {-1, 0, 0}, {-1, -1, -1}},
      {"between two anchors that disagree", {1, 0, -1}, {1, 9, -1}},
      {"alone", {0, 0, 0}, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    const std::vector<VekEdge*> edges = Typed(wire, c.sides);
    // This list is input and output: an edge that gets a side keeps its record with the side
    // filled in, and one that gets none is taken out and appears in the micro list.
    std::vector<SidedEdge> unsided;
    std::vector<VekEdge*> micro;
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (c.sides[k] != 0) continue;
      unsided.push_back({edges[k], 0});
    }
    VekSilhSidePropagation sides(run);
    ASSERT_EQ(sides.PropagateSidesAlongWires(wire, unsided, micro), kVekOk);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (c.sides[k] != 0) continue;
      // Looked up by edge and not by index, since the call may have removed records and shifted
      // the others.
      const auto at = std::find_if(unsided.begin(), unsided.end(),
                                   [&](const SidedEdge& record) { return record.edge == edges[k]; });
      if (c.expected[k] == 9) {
        EXPECT_EQ(at, unsided.end());
        EXPECT_NE(std::find(micro.begin(), micro.end(), edges[k]), micro.end());
        // The edge still carries its typed attribute, but one that is no longer marked to persist.
        EXPECT_FALSE(VekSilhTypedEdgeAttrib::Next(*edges[k], nullptr)->persistent);
      } else {
        ASSERT_NE(at, unsided.end());
        EXPECT_EQ(at->side, c.expected[k]);
        // The side has to be written in both places, the record and the attribute on the edge, or
        // readers of one would disagree with readers of the other.
        EXPECT_EQ(VekSilhTypedEdgeAttrib::Next(*edges[k], nullptr)->GetSide(), c.expected[k]);
      }
    }
  }
}

// A flip is a vertex between two neighbouring edges of the wire whose sides differ.
TEST_F(SideWires, FindSideInversionVerticesWhereTheSideFlips) {
  struct Case {
    const char* name;
    std::vector<int> sides;
    int level;
    int found;  // vertices
  };
  // With 1, -1, -1 the flip is at x = 10; with 1, -1, 1 there are flips at x = 10 and x = 20. In
  // the last case the sides 1 and -1 are not neighbours, and at level 5 the unsided edge between
  // them ends the comparison, so nothing is found.
  const Case cases[] = {
      {"one side all along", {1, 1, 1}, 8, 0},
      {"a flip in the middle", {1, -1, -1}, 8, 1},
      {"two flips", {1, -1, 1}, 8, 2},
      {"an unsided edge below the sixth level breaks the wire", {1, 0, -1}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    Typed(wire, c.sides);
    run.silhouette_level = c.level;
    VekSilhSidePropagation sides(run);
    std::vector<VekVertex*> vertices;
    // The return value tells whether there is a flip, not how many: it is 1 for two flips as well.
    // The count is the size of the vertex list.
    EXPECT_EQ(sides.FindSideInversionVertices(wire, vertices, nullptr), c.found > 0 ? 1 : 0);
    EXPECT_EQ(static_cast<int>(vertices.size()), c.found);
  }
}

TEST_F(SideWires, OrientedWiresKeepTheSidedVisiblePiecesAndDealWithInversions) {
  // A hidden-line wire of three visible edges with these sides: the unsided ones are dropped; a flip of side at a
  // vertex drops the edges that meet it where the level removes inversions, and is reported at it otherwise.
  struct Case {
    const char* name;
    std::vector<int> sides;
    bool remove_inversions;
    int kept;     // edges in the result, -1 for none
    int dropped;  // edges reported as left out
    const char* error;
  };
  // For 1, -1, -1 the flip vertex at x = 10 joins the first two edges, so removing it drops both
  // and keeps the third: 1 kept, 2 dropped. When the flip is reported instead, no body is made and
  // nothing counts as dropped.
  const Case cases[] = {
      {"one side all along", {1, 1, 1}, true, 3, 0, nullptr},
      {"against the wire", {-1, -1, -1}, true, 3, 0, nullptr},
      {"an unsided edge", {1, 0, 1}, true, 2, 1, nullptr},
      {"no side at all", {0, 0, 0}, true, -1, 3, nullptr},
      {"a flip removed", {1, -1, -1}, true, 1, 2, nullptr},
      {"a flip reported", {1, -1, -1}, false, -1, 0, "TopOpInSilhouetteOperator_ERR_8301"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    std::vector<VekEdge*> edges;
    for (const VekOrientedEdge& oriented : wire.GetWires().front()->GetOrientedEdges()) edges.push_back(oriented.cell);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      bool existed = false;
      VekSilh2DEdgeAttrib::Create(*edges[k], {}, c.sides[k], 0, existed);
    }
    run.silhouette_level = 8;
    VekSilhSidePropagation sides(run);
    VekBody* wires = nullptr;
    std::vector<VekRef<VekEdge>> dropped;
    const VekStatus status = korvex::silhouette::CreateOrientedSilh3DWires(factory, wire, sides, 7, 0, nullptr,
                                                                           c.remove_inversions, wires, dropped);
    EXPECT_EQ(dropped.size(), static_cast<std::size_t>(c.dropped));
    if (c.kept < 0) {
      // A missing result is not the same as an error: with no side at all the status is not ok and
      // all three edges are dropped, yet no error is attached.
      EXPECT_NE(status, kVekOk);
      EXPECT_EQ(wires, nullptr);
    } else {
      ASSERT_EQ(status, kVekOk);
      ASSERT_NE(wires, nullptr);
      EXPECT_EQ(wires->GetEdges().size(), static_cast<std::size_t>(c.kept));
      for (const VekWire* domain : wires->GetWires()) {
        for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
          // An edge that is not found gives edges.size(), which the assertion below stops before
          // it is used as an index into the sides.
          const std::size_t k = std::find(edges.begin(), edges.end(), oriented.cell) - edges.begin();
          ASSERT_LT(k, edges.size());  // the same edges
          // The side becomes the orientation in the new wire: an edge of side -1 is used
          // backwards, which brings its shadow to the left. That is why three edges of side -1 are
          // all kept.
          EXPECT_EQ(static_cast<int>(oriented.orientation), c.sides[k]);
        }
      }
    }
    if (c.error) {
      ASSERT_NE(sides.GetAttachedError(), nullptr);
      EXPECT_EQ(sides.GetAttachedError()->GetKey(), c.error);
    } else {
      EXPECT_EQ(sides.GetAttachedError(), nullptr);
    }
    for (VekEdge* edge : edges) VekSilhEdgeBasicAttrib::Remove(*edge);
  }
}

// The error is built from two lists with different roles: the edges give the context and the
// vertices the location. An empty vertex list means that there is nothing to report.
TEST_F(SideWires, ReportSilhouetteCellsErrorLocatesTheFaultInItsContext) {
  const VekBody& wire = Polyline({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  const std::vector<VekEdge*> edges = Typed(wire, {1, -1});
  VekVertex* middle = edges[0]->GetEndVertex();
  VekSilhSidePropagation sides(run);
  sides.ReportSilhouetteCellsError({edges[0], edges[1]}, {});
  EXPECT_EQ(sides.GetAttachedError(), nullptr);  // no fault, no error
  sides.ReportSilhouetteCellsError({edges[0], edges[1]}, {middle});
  ASSERT_NE(sides.GetAttachedError(), nullptr);
  EXPECT_EQ(sides.GetAttachedError()->GetKey(), "TopOpInSilhouetteOperator_ERR_8301");
  ASSERT_EQ(sides.GetAttachedError()->GetDiagnoses().size(), 1u);
  const VekNoxDiagnosis& diagnosis = *sides.GetAttachedError()->GetDiagnoses().front();
  ASSERT_EQ(diagnosis.GetLocation().size(), 1u);
  EXPECT_EQ(diagnosis.GetLocation().front()->GetVertices().size(), 1u);
  ASSERT_EQ(diagnosis.GetContext().size(), 1u);
  EXPECT_EQ(diagnosis.GetContext().front()->GetEdges().size(), 2u);
  // The first error stays.
  VekError* first = sides.GetAttachedError();
  sides.ReportSilhouetteCellsError({edges[1]}, {middle});
  EXPECT_EQ(sides.GetAttachedError(), first);
}

TEST_F(SideWires, LocateViewRayOnEdgeTellsWhereTheRayMeetsTheEdge) {
  // The origin edge runs from (0, 0, 5) to (10, 0, 5); rays look up from z = 0 toward the observer.
  const VekBody& origin = Polyline({{0, 0, 5}, {10, 0, 5}});
  VekEdge& edge = *origin.GetEdges().front();
  // Create needs a bool to write to, whose value is of no interest here; the temporary lives until
  // the end of this statement, so the reference must not be kept.
  VekSilh2DEdgeAttrib::Create(edge, {}, 1, 0, *std::make_unique<bool>());
  run.hlr_3d_body = const_cast<VekBody*>(&origin);
  run.scene_size = 100;
  struct Case {
    VekMathPoint point;
    // -1 at the start of the edge, 1 at its end, 0 strictly between them, -2 where the ray passes
    // beside the edge.
    int state;
    double depth;
  };
  // The edge lies 5 above the points, hence the depth of 5. The last ray passes 3 beside it in y,
  // so its state is a miss, and the depth is still expected to be 5.
  for (const Case& c :
       {Case{{0, 0, 0}, -1, 5}, Case{{10, 0, 0}, 1, 5}, Case{{4, 0, 0}, 0, 5}, Case{{4, 3, 0}, -2, 5}}) {
    // The sums 0, 10, 4 and 7 differ, so the trace tells which point failed.
    SCOPED_TRACE(c.point.x + c.point.y);
    VekSilhSidePropagation sides(run);
    VekCrvParam param = 0;
    // Starts at a value that no case expects, so a state left unwritten fails the comparison.
    VekSilhSidePropagation::RayState state{9};
    double depth = 0;
    ASSERT_EQ(sides.LocateViewRayOnEdge(c.point, {0, 0, 1}, &edge, nullptr, 0, param, state, depth), kVekOk);
    EXPECT_EQ(state, c.state);
    EXPECT_NEAR(depth, c.depth, 1e-9);
    // The parameter is checked only for a hit inside the edge, by turning it back into a point,
    // which makes the test independent of how the curve is parametrised.
    if (state == 0) {
      EXPECT_NEAR(edge.GetPoint(param).x, 4, 1e-6);
    }
  }
}

}  // namespace
