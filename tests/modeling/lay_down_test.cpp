/*
 * Lays wires and points down on faces, shells, the skin of a solid and other wires, and compares
 * the outcome with positions worked out by hand. Lay runs the operator, compares its diagnostic
 * and then makes the checks that hold whatever the shape. Carriers turns a laid wire into a list
 * of dimensions, 0 for a vertex, 1 for an edge and 2 for a face, which the tests spell out. The
 * last test drives the two locating classes directly, with a laid wire and with one that has only
 * its p-curve.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/laydown/location_wire_on_shell.h>
#include <vek/modeling/laydown/position_pt_face.h>

#include "kit/fixtures.h"
#include "kit/journal.h"

namespace {

using testing::ElementsAre;
using enum VekLayDownDiagnostic;

class LayDownTest : public KernelTest {
 protected:
  /// Lays a body down and checks all that holds for every result.
  VekBody& Lay(const VekBody& body, const VekBody& support, VekLayDownDiagnostic expected = kComplete,
               double tolerance = 0.001) {
    // Emptied first so that the account taken below covers this run alone; a test may call Lay
    // many times.
    journal.Clear();
    const auto lay_down = VekCreateTopLayDown(factory, top_data, body, support);
    lay_down->SetTolerance(tolerance);
    VekBody& laid = Run(lay_down);
    EXPECT_EQ(lay_down->GetDiagnostic(), expected);
    // With kNone there are no cells to look at, and the diagnostic has been compared by now.
    if (laid.IsEmpty()) return laid;

    EXPECT_THAT(laid, IsValidBody(2 * tolerance));
    EXPECT_TRUE(AccountsFor(journal, laid, {&body, &support}));
    // The bound stays at 1e-6 even when the tolerance is 0.1, because laying down keeps the curve
    // and does not project it. A partial result is shorter by nature.
    if (expected == kComplete) {
      EXPECT_NEAR(Length(laid), Length(body), 1e-6);
    }
    // A laid edge has to be cut wherever it passes from one face to the next, or no single cell
    // could carry it.
    for (const VekCell* cell : laid.GetCells()) EXPECT_EQ(cell->GetSupports(support).size(), 1u);
    for (const VekEdge* edge : laid.GetEdges()) CheckPCurves(*edge, support, tolerance);
    return laid;
  }

  // Compares the p-curve with the edge at 21 evenly spaced parameters. A point on the border
  // passes, as only kOutside is refused. ASSERT_TRUE returns from this helper alone, so a missing
  // p-curve does not stop the calling test.
  static void CheckPCurves(const VekEdge& edge, const VekBody& support, double tolerance) {
    for (const VekFace* face : edge.GetSupportFaces(support)) {
      ASSERT_TRUE(edge.GetPCurveOn(*face));
      const VekFaceClassifier classifier(*face);
      for (int i = 0; i <= 20; ++i) {
        const VekCrvParam param = edge.GetLimits().At(i / 20.0);
        const VekSurParam uv = face->GetParamOn(edge, param);
        EXPECT_LE(face->GetPoint(uv).DistanceTo(edge.GetPoint(param)), 1.5 * tolerance);
        EXPECT_NE(classifier.Locate(uv, 1.5 * tolerance).position, VekFacePosition::kOutside);
      }
    }
  }

  /// The dimensions of the cells under the vertices and edges of a wire, in its order.
  static std::vector<int> Carriers(const VekBody& laid, const VekBody& support) {
    const VekWire& wire = *laid.GetWires().at(0);
    std::vector<int> dimensions = {wire.GetStartVertex()->GetSupport(support)->GetDimension()};
    // Ranks start at 1 and GetVertex(rank) is the far end of that edge, so n edges give 2n + 1
    // numbers.
    for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
      dimensions.push_back(wire.GetEdge(rank)->GetSupport(support)->GetDimension());
      dimensions.push_back(wire.GetVertex(rank)->GetSupport(support)->GetDimension());
    }
    return dimensions;
  }

  /// Four squares of side 10 round (10, 10, 0).
  VekBody& Tiles() {
    return Sew({Face(Rectangle({0, 0, 0}, 10, 10)), Face(Rectangle({10, 0, 0}, 10, 10)),
                Face(Rectangle({0, 10, 0}, 10, 10)), Face(Rectangle({10, 10, 0}, 10, 10))});
  }
};

// The first line starts inside a tile, meets x = 10 at y = 7.5 and y = 10 at about x = 13.1, and
// ends inside another tile. Two cuts make three edges, hence 2, 2, 1, 2, 1, 2, 2.
TEST_F(LayDownTest, SplitsAtBordersAndVerticesAndRunsAlongBorders) {
  const VekBody& tiles = Tiles();
  EXPECT_THAT(Carriers(Lay(Line({2, 1, 0}, {18, 14, 0}), tiles), tiles), ElementsAre(2, 2, 1, 2, 1, 2, 2));
  // The diagonal goes through the corner that the four tiles share, so it is cut once, at a
  // vertex, and not once for each border.
  EXPECT_THAT(Carriers(Lay(Line({0, 0, 0}, {15, 15, 0}), tiles), tiles), ElementsAre(0, 2, 0, 2, 2));
  EXPECT_THAT(Carriers(Lay(Line({10, 17, 0}, {10, 0, 0}), tiles), tiles), ElementsAre(1, 1, 0, 1, 0));
  // The ends are 0.01 off the border, ten tolerances, so this is a crossing at y = 5 and not a run
  // along the border.
  EXPECT_THAT(Carriers(Lay(Line({9.99, 1, 0}, {10.01, 9, 0}), tiles), tiles), ElementsAre(2, 2, 1, 2, 2));
  // Touching a border is no reason to cut.
  EXPECT_THAT(Carriers(Lay(ArcThrough({6, 1, 0}, {10, 5, 0}, {6, 9, 0}), tiles), tiles), ElementsAre(2, 2, 2));
}

TEST_F(LayDownTest, KeepsTheDirectionTheCurvesAndTheInputs) {
  const VekBody& tiles = Tiles();
  // The circle is centred on the shared corner and starts at 45 degrees, inside a tile. Its four
  // border crossings account for four of the six vertices expected below.
  const VekBody& circle = Reversed(Arc({{10, 10, 0}, kX + kY, kY}, 5, 0, 2 * kPi));
  EXPECT_TRUE(LeavesNothingBehind([&] {
    VekBody& laid = Lay(circle, tiles);
    const VekWire& wire = *laid.GetSingleWire();
    EXPECT_TRUE(wire.IsClosed());
    EXPECT_EQ(wire.GetNbEdges(), 6);
    EXPECT_LT(wire.GetStartTangent().GetAngleTo(circle.GetSingleWire()->GetStartTangent()), 1e-9);
    // Addresses are compared: the laid edges share the curve of the input and do not get a copy.
    EXPECT_EQ(&CurveOf(laid), &CurveOf(circle));
    EXPECT_TRUE(wire.GetEdge(1)->GetPCurveOn(*wire.GetEdge(1)->GetSupportFaces(tiles)[0])->curve->As<VekPCircle>());
    EXPECT_EQ(laid.GetRelationTo(tiles), VekBodyRelation::kLyingOn);
    // The input must not gain links to the support; these belong to the new body.
    EXPECT_EQ(circle.GetRelationTo(tiles), VekBodyRelation::kApart);

    VekBody& again = Lay(laid, tiles, kAlreadyLaid);
    // Laying down a second time hands back the very same edges. That is why the second body is
    // removed before the first, and both inside the lambda, which must leave the factory as it
    // was.
    EXPECT_EQ(again.GetEdges(), laid.GetEdges());
    factory.Remove(&again);
    factory.Remove(&laid);
  }));
}

TEST_F(LayDownTest, TheToleranceDecides) {
  const VekBody& tiles = Tiles();
  const VekBody& raised = Line({2, 1, 0.05}, {18, 4, 0.05});
  // The line floats 0.05 above the tiles, too far for 0.001 and near enough for 0.1.
  Lay(raised, tiles, kNone);
  const VekBody& laid = Lay(raised, tiles, kComplete, 0.1);
  EXPECT_NEAR(laid.GetSingleWire()->GetVertex(1)->GetPosition().x, 10, 1e-6);

  // The line crosses x = 10, but no point of it is more than 0.04 from that border. Within a
  // tolerance of 0.1 there is nothing to separate, so it stays one edge.
  EXPECT_EQ(Lay(Line({9.96, 5, 0}, {10.04, 5, 0}), tiles, kComplete, 0.1).GetEdges().size(), 1u);

  // The wave swings about 0.02 to either side of the border and ends 0.03 past the corner. At 0.1
  // it counts as running along the border from vertex to vertex.
  const VekBody& wavy = Spline({{10, 0, 0}, {10.02, 4, 0}, {9.98, 8, 0}, {10.02, 12, 0}, {10, 20.03, 0}});
  EXPECT_THAT(Carriers(Lay(wavy, tiles, kComplete, 0.1), tiles), ElementsAre(0, 1, 0, 1, 0));
}

TEST_F(LayDownTest, KeepsThePartsThatAreOnTheSupport) {
  // At y = 5 the material spans 0 to 3, 7 to 8.48 and 8.52 to 10, which gives three domains and 3
  // + 1.48 + 1.48 = 5.96. The small hole is only 0.04 wide, still far above the tolerance.
  const VekBody& holed = Face(Rectangle(kOrigin, 10, 10), {Circle({5, 5, 0}, kZ, 2), Circle({8.5, 5, 0}, kZ, 0.02)});
  const VekBody& through = Lay(Line({-3, 5, 0}, {14, 5, 0}), holed, kPartial);
  EXPECT_EQ(through.GetNbDomains(), 3);
  EXPECT_NEAR(Length(through), 5.96, 1e-6);

  // Half of this circle, with x >= 0, is on the face. It must come out as one domain even if the
  // circle's own start lies within it.
  const VekBody& across_closure = Lay(Circle({0, 2, 0}, kZ, 1), holed, kPartial);
  EXPECT_EQ(across_closure.GetNbDomains(), 1);
  EXPECT_NEAR(Length(across_closure), kPi, 1e-6);

  // The line rises by 0.002 over 8, so it leaves the tolerance of 0.001 halfway, after a length of
  // 4.
  EXPECT_NEAR(Length(Lay(Line({1, 1, 0}, {9, 1, 0.002}), holed, kPartial)), 4, 1e-3);
  // A wire that meets the face in one point only, piercing it or standing on it, gives no result.
  Lay(Line({1, 1, -1}, {2, 1, 1}), holed, kNone);
  Lay(Line({1, 1, 0}, {1, 1, 1}), holed, kNone);
}

TEST_F(LayDownTest, FollowsClosedSurfacesOverClosuresAndPoles) {
  // The helix turns from 0.5 to 14.5 radians. Four multiples of pi lie between, matching the four
  // cuts that make five edges.
  Points helix;
  for (int i = 0; i <= 200; ++i)
    helix.emplace_back(5 * std::cos(0.5 + 0.07 * i), 5 * std::sin(0.5 + 0.07 * i), 1 + 0.04 * i);
  EXPECT_EQ(Lay(Spline(helix), Cylinder(kOrigin, 10 * kZ, 5)).GetEdges().size(), 5u);

  const VekBody& sphere = Sphere(kOrigin, 5);
  // The half circle goes from +y over the pole to -y, and the pole is a vertex of the sphere.
  EXPECT_THAT(Carriers(Lay(Arc({kOrigin, kY, kZ}, 5, 0, kPi), sphere), sphere), ElementsAre(2, 2, 0, 2, 2));
  Lay(Circle(kOrigin, {1, 2, 3}, 5), sphere);
  // This plane is almost upright, so the circle passes about 0.1 from the poles without touching
  // them.
  Lay(Circle(kOrigin, {0.01, 1, 0.02}, 5), sphere);

  // A circle of the torus that winds once round it each way.
  const VekMathPlane tilted({0, 3, 0}, {4, 0, 3}, kY);
  // The plane rises with a sine of 3/5, the ratio of the two radii. With its centre 3 off the
  // axis, the circle of radius 5 then lies wholly on the torus.
  Lay(Arc(tilted, 5, 0.3, 0.3 + 2 * kPi), Torus(kOrigin, kZ, 5, 3));
  const VekBody& x = SkinX();
  EXPECT_THAT(Carriers(Lay(Moved(SplineS(), 7 * kZ), x), x), ElementsAre(1, 2, 1));
  // The spline runs along one border here. The vertex made by the cut is kept, although the border
  // has none there.
  EXPECT_THAT(Carriers(Lay(Cut(SplineS(), 2), x), x), ElementsAre(0, 1, 1, 1, 0));
}

TEST_F(LayDownTest, SplineRunsOverThreeFacesOfANut) {
  const VekBody& nut = Model("Pump_Nut.brep");
  VekMathBox corners;
  for (const VekVertex* vertex : nut.GetVertices()) corners.AddInside(vertex->GetPosition());
  const VekMathPoint base(corners.GetCenter().x, corners.GetLow().y, 0);

  // A spiral that comes in over the flat end, rounds the fillet of radius 1 and climbs the bore of radius 15.
  const auto spiral = [&](double s) {
    // Below s = 0 the radius is 16 - s at height 0; at pi / 2 the fillet has led to radius 15 and
    // height 1; beyond that only the height grows. The faces join smoothly, so the cuts must be
    // found without an angle between them.
    const double bend = std::clamp(s, 0.0, kPi / 2);
    const double radius = 16 - std::min(s, 0.0) - std::sin(bend);
    const double height = 1 - std::cos(bend) + std::max(s - kPi / 2, 0.0);
    return base + VekMathVector(radius * std::cos(1 + 0.1 * s), height, radius * std::sin(1 + 0.1 * s));
  };
  Points points;
  for (int i = -80; i <= 160; ++i) points.push_back(spiral(0.05 * i));

  const VekBody& laid = Lay(Spline(points), nut);
  ASSERT_THAT(Carriers(laid, nut), ElementsAre(2, 2, 1, 2, 1, 2, 2));
  std::vector<std::string> kinds;
  for (const VekEdge* edge : laid.GetEdges())
    kinds.push_back(edge->GetSupportFaces(nut)[0]->GetSurface()->GetClassName());
  EXPECT_THAT(kinds, ElementsAre("VekPlane", "VekTorus", "VekCylinder"));
  EXPECT_THAT(laid.GetSingleWire()->GetVertex(1)->GetPosition(), IsAt(spiral(0), 0.001));
  EXPECT_THAT(laid.GetSingleWire()->GetVertex(2)->GetPosition(), IsAt(spiral(kPi / 2), 0.001));
}

TEST_F(LayDownTest, LaysPointsOnShellsAndOnWires) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  // The second point is inside the solid, off its skin, and is dropped. The last is 0.0005 from a
  // corner and takes that vertex as its support.
  const VekBody& laid = Lay(PointSet({{5, 5, 10}, {5, 5, 5}, {10, 3, 0}, {0, 0, 10.0005}}), box, kPartial);
  std::vector<int> dimensions;
  for (const VekVertex* vertex : laid.GetVertices()) {
    dimensions.push_back(vertex->GetSupport(box)->GetDimension());
    // A point on an edge or a corner has several support faces and needs a matching point on the
    // surface of each.
    for (const VekFace* face : vertex->GetSupportFaces(box)) {
      EXPECT_THAT(vertex->GetMacroPoint().GetPointOn(*face->GetSurface())->GetMathPoint(),
                  IsAt(vertex->GetPosition(), 0.001));
    }
  }
  EXPECT_THAT(dimensions, ElementsAre(2, 1, 0));

  const VekBody& wire = Cut(Line({0, 0, 0}, {30, 0, 0}), 3);
  const VekVertex& vertex = *Lay(Point({14, 0, 0}), wire).GetVertices().front();
  EXPECT_EQ(vertex.GetSupport(wire), wire.GetEdges()[1]);
  // The parameter counts from the start of the whole line, not from that of the second edge, where
  // it would be 4.
  EXPECT_NEAR(*vertex.GetParamOn(*wire.GetEdges()[1]->GetCurve()), 14, 1e-9);
  EXPECT_THAT(Carriers(Lay(Line({25, 0, 0}, {5, 0, 0}), wire), wire), ElementsAre(1, 1, 0, 1, 0, 1, 1));
  Lay(Line({5, -1, 0}, {5, 1, 0}), wire, kNone);
  EXPECT_TRUE(FailsCleanly([&] { Run(VekCreateTopLayDown(factory, top_data, box, wire)); }, "TopOpInInvalidType"));
}

TEST_F(LayDownTest, LocatesEdgesByLinkOrByPCurve) {
  const VekBody& tiles = Tiles();
  const VekShell& shell = *tiles.GetSingleShell();
  const VekBody& laid = Lay(Polyline({{5, 5, 0}, {15, 5, 0}, {15, 10, 0}, {20, 10, 0}}), tiles);
  VekLocationWireOnShell location(*laid.GetSingleWire(), shell);
  ASSERT_TRUE(location.Run());
  // Results are indexed from 0 and faces from 1. Entry 1 is the stretch from x = 10 to 15, in the
  // second tile; entry 3 runs along the border y = 10.
  EXPECT_EQ(location.GetResult()[1].support, shell.GetFace(2));
  EXPECT_EQ(location.GetResult()[3].support->GetDimension(), 1);

  VekPlane& plane = *shell.GetFace(1)->GetSurface()->As<VekPlane>();
  // The wire leaves the tile at x = 0, so a run that has to place all of it fails. After
  // IgnoreOutsidePart the same object can run again.
  const VekBody& leaving = Wire(*factory.CreatePLine(plane, plane.GetParam({5, 5, 0}), plane.GetParam({-3, 5, 0})), 2);
  VekLocationWireOnShell partly(*leaving.GetSingleWire(), shell);
  EXPECT_FALSE(partly.Run());
  partly.IgnoreOutsidePart();
  ASSERT_TRUE(partly.Run());
  EXPECT_EQ(partly.GetResult().size(), 1u);

  const VekPositionPtFaceOperator position(*shell.GetFace(1));
  EXPECT_EQ(position.Run(plane.GetParam({10, 5, 0})), VekFacePosition::kOnBorder);
  EXPECT_FALSE(position.IsOnFace(plane.GetParam({11, 5, 0})));
}

}  // namespace
