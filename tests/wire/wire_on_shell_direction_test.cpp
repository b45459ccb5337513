/*
 * Computes planes along a wire that lies on a shell, for the wire's ends, its corners, its
 * crossings of shell edges and places between. Prepare lays the wire on the shell and makes the
 * operator, options are set on the reference it returns, and Compute runs it and copies the
 * results into `planes` and `codes`, which match by position. In these planes the normal follows
 * the wire, the first direction is the normal of the shell and the second lies in the shell across
 * the wire. One case goes below the operator and asks a DirectionRun for a normal directly.
 */
#include <korvex/wire/wire_on_shell_direction.h>

#include <korvex/wire/composite_curve_creator.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/laydown/lay_down.h>

#include "kit/fixtures.h"
#include "wire/direction/direction_run.h"

namespace {

using testing::ElementsAre;
using DirectionOperator = VekTopWireOnShellDirection;

class WireOnShellDirectionTest : public KernelTest {
 protected:
  // Each call destroys the operator of the previous one, so a reference kept from an earlier call
  // is no longer valid. The laid wire belongs to the factory and outlives the operator.
  VekTopWireOnShellDirection& Prepare(const VekBody& wire, const VekBody& shell) {
    const VekBody& laid = Run(VekCreateTopLayDown(factory, top_data, wire, shell));
    return op.emplace(&factory, &top_data, &laid, &shell);
  }

  // The same operator can be run again after its options change; the planes of the earlier run are
  // cleared first.
  void Compute() {
    ASSERT_EQ(op->Run(), 0);
    VekListPtrVekGeometry surfaces;
    op->GetVertexGeometries(surfaces);
    op->GetVertexCodes(codes);
    planes.clear();
    for (const VekGeometry* surface : surfaces) planes.push_back(surface->As<VekPlane>()->GetMathPlane());
  }

  VekBody& Floor() { return Face(Rectangle({-50, -50, 0}, 100, 100)); }

  std::optional<VekTopWireOnShellDirection> op;
  std::vector<VekMathPlane> planes;
  VekRawCollint codes;
};

TEST_F(WireOnShellDirectionTest, SmoothWireGetsAPlaneAcrossEachEnd) {
  Prepare(Cut(Arc(kOrigin, 10, 60_deg), 3), Floor()).SetBorderModes(0, 0);
  Compute();
  // The three pieces join smoothly inside one face, so the inner vertices get no plane.
  ASSERT_THAT(codes.Items(), ElementsAre(0, 0));
  EXPECT_THAT(planes[0].GetOrigin(), IsAt({10, 0, 0}));
  EXPECT_THAT(planes[0].GetNormal(), IsAt({0, 1, 0}));
  // The arc ends at 60 degrees, where its tangent is (-sin 60, cos 60).
  EXPECT_THAT(planes[1].GetNormal(), IsAt({-std::sin(60_deg), 0.5, 0}));
  EXPECT_THAT(planes[1].GetFirstDirection(), IsAt({0, 0, 1}));
}

TEST_F(WireOnShellDirectionTest, CornerGetsItsBisector) {
  Prepare(Polyline({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {10, 10, 0}}), Floor());
  Compute();
  // The wire runs straight on through (10, 5, 0), so only the turn at (10, 0, 0) adds a plane.
  ASSERT_THAT(codes.Items(), ElementsAre(0, 3, 0));
  EXPECT_THAT(planes[1].GetOrigin(), IsAt({10, 0, 0}));
  // The tangents x and y add up to (1, 1); the direction across that sum within the floor is (1,
  // -1), scaled to length 1.
  EXPECT_THAT(planes[1].GetSecondDirection(), IsAt({std::sqrt(0.5), -std::sqrt(0.5), 0}));
}

TEST_F(WireOnShellDirectionTest, PlanesInsideACurvedFaceHoldItsNormal) {
  const VekBody& skin = SkinX();
  VekFace& face = *skin.GetFaces()[0];
  const VekSurLimits box = face.Get2DBoundingBox();
  // Both ends are well inside the face's parameter box, so no shell edge can give the direction
  // and the normal has to come from the surface.
  const VekSurParam ends[] = {box.At(0.2, 0.3), box.At(0.8, 0.7)};
  Prepare(Wire(*factory.CreatePLine(*face.GetSurface(), ends[0], ends[1])), skin);
  Compute();
  ASSERT_EQ(planes.size(), 2u);
  for (int i : {0, 1}) EXPECT_NEAR(planes[i].GetFirstDirection().Dot(face.GetOutwardNormal(ends[i], skin)), 1, 1e-9);
}

TEST_F(WireOnShellDirectionTest, ShellEdgesGiveTheDirectionAtEndsAndCreases) {
  const VekBody& roof = Extrude(Polyline({{0, 0, 0}, {10, 0, 10}, {20, 0, 0}}), 30 * kY);
  // The wire starts on the lower edge of the roof, crosses the ridge at (10, 10, 10) and stops
  // inside the second slope.
  const VekBody& wire = Polyline({{0, 5, 0}, {10, 10, 10}, {15, 15, 5}});
  Prepare(wire, roof);
  Compute();
  ASSERT_THAT(codes.Items(), ElementsAre(0, 3, 0));
  EXPECT_TRUE(planes[0].GetSecondDirection().IsParallel(kY, 1e-9));
  EXPECT_TRUE(planes[1].GetSecondDirection().IsParallel(kY, 1e-9));
  EXPECT_TRUE(planes[1].GetFirstDirection().IsParallel(kZ, 1e-9));
  int statuses[4];
  op->GetFourStatus(statuses);
  // The first status is the tag of the shell edge under the start of the wire. The edge belongs to
  // the factory, so it can still be used after Prepare replaces the operator below.
  VekEdge* eaves = factory.GetObjectFromTag(statuses[0])->As<VekEdge>();
  EXPECT_THAT(eaves->GetMidPoint(), IsAt({0, 15, 0}));
  EXPECT_EQ(statuses[1], 0);

  op->SetMode(2);
  Compute();
  EXPECT_THAT(codes.Items(), ElementsAre(0, 3)) << "the end inside a face is on no edge";

  // With the edge given by hand, planes come just where the wire meets that edge, which is its
  // start.
  Prepare(wire, roof).SetEdgesAndVertices({eaves}, {nullptr});
  op->SetMode(0);
  Compute();
  EXPECT_THAT(codes.Items(), ElementsAre(1));
}

TEST_F(WireOnShellDirectionTest, BorderWireFollowsTheSidesOfAConvexCornerOnly) {
  Prepare(Line({0, 0, 0}, {10, 0, 0}), Face(Polygon({{0, 0, 0}, {10, 0, 0}, {15, -10, 0}, {30, 10, 0}, {5, 10, 0}})));
  Compute();
  ASSERT_EQ(planes.size(), 2u);
  // At (0, 0) the corner is convex and the plane follows the side towards (5, 10). At (10, 0) the
  // border turns outwards to (15, -10), the corner is concave, and the plane stays square to the
  // wire.
  EXPECT_TRUE(planes[0].GetSecondDirection().IsParallel({5, 10, 0}, 1e-9));
  EXPECT_TRUE(planes[1].GetSecondDirection().IsParallel(kY, 1e-9));
}

TEST_F(WireOnShellDirectionTest, IsoCurveGetsMiddlePlanesUntilTheyTurnLittle) {
  Prepare(Arc(kOrigin, 10, 180_deg), Extrude(Arc(kOrigin, 10, 180_deg), 20 * kZ));
  Compute();
  // Halving 180 degrees four times gives steps of 11.25 degrees, or pi / 16: 16 steps and 17
  // planes.
  ASSERT_EQ(planes.size(), 17u);
  for (std::size_t i = 1; i < planes.size(); ++i) {
    EXPECT_NEAR(planes[i].GetNormal().GetAngleTo(planes[i - 1].GetNormal()), kPi / 16, 1e-6);
    EXPECT_TRUE(planes[i].GetSecondDirection().IsParallel(kZ, 1e-9));
  }
}

TEST_F(WireOnShellDirectionTest, AMeridianToThePoleOfASphereTakesTheLimitOfTheNormalThere) {
  VekSurface& sphere = *factory.CreateSphere(VekMathAxis(), 10);
  // The parameters of a sphere are lengths along its parallels and meridians.
  Prepare(Wire(*factory.CreatePLine(sphere, {0, 0}, {0, 10 * kPi / 2}), 2), Skin(sphere));
  Compute();
  ASSERT_GE(planes.size(), 3u);
  EXPECT_THAT(planes.back().GetOrigin(), IsAt({0, 0, 10}));
  EXPECT_TRUE(planes.back().GetFirstDirection().IsParallel(kZ, 1e-6));
  for (const VekMathPlane& plane : planes) {
    EXPECT_TRUE(plane.GetSecondDirection().IsParallel(kY, 1e-6));
    // The plane's origin is 10 from the centre, so a unit vector gives 10 here only if it points
    // straight outwards, at the pole as elsewhere.
    EXPECT_NEAR(plane.GetFirstDirection().Dot(plane.GetOrigin().AsVector()), 10, 1e-6);
  }
}

TEST_F(WireOnShellDirectionTest, APlaceWithoutSurfaceHasNoNormal) {
  const VekBody& floor = Floor();
  const VekBody& line = Run(VekCreateTopLayDown(factory, top_data, Line({0, 0, 0}, {10, 0, 0}), floor));
  // This curve is made without the shell and carries no surface, while the next one is made on the
  // floor. The two runs differ in nothing else, so the missing surface is what raises
  // MissingNormal.
  const VekFrFCompositeCurveRef free = CreateKVXCompositeCurve(&top_data, &line);
  const VekFrFCompositeCurveRef laid = CreateKVXCompositeCurve(&factory, &top_data, &line, &floor);
  const DirectionOperator::Options options;
  const korvex::wire::DirectionRun on_nothing{options, {}, *line.GetSingleWire(), floor, *free};
  EXPECT_THROW(on_nothing.EvalNormal(free->GetStart()), korvex::wire::MissingNormal);
  const korvex::wire::DirectionRun on_floor{options, {}, *line.GetSingleWire(), floor, *laid};
  EXPECT_THAT(on_floor.EvalNormal(laid->GetStart()), IsAt({0, 0, 1}));
}

TEST_F(WireOnShellDirectionTest, AlongOneIsoLineOfOneSurfaceOnlyTheSmoothEdgesOfTheShellKeepTheirPlanes) {
  VekSurface& cylinder = *factory.CreateCylinder(VekMathAxis(), 10, {0, 20});
  // The parameter u of a cylinder is the length along its circle.
  const auto part = [&](double from, double to) -> const VekBody& {
    // Angles become lengths when multiplied by the radius of 10.
    return Run(VekCreateTopSkin(factory, top_data, cylinder, {{10 * from, 10 * to}, {0, 20}}));
  };
  const VekBody& face = part(0, kPi);
  const VekBody& thirds = Sew({part(0, kPi / 3), part(kPi / 3, 2 * kPi / 3), part(2 * kPi / 3, kPi)});
  // The faces lie on one surface, so this makes sure that sewing has kept them apart; the shell
  // edges between them are what the test is about.
  ASSERT_EQ(thirds.GetFaces().size(), 3u);
  // Three equal edges put the inner vertices at 60 and 120 degrees, right on the edges between the
  // thirds.
  const VekBody& wire = Wire(*factory.CreatePLine(cylinder, {0, 10}, {10 * kPi, 10}), 3);
  // Builds the expected codes: extremities at both ends, smooth vertices at the given positions
  // and unclassified middle planes elsewhere.
  const auto half_turn = [&](int count, std::vector<int> smooth) {
    std::vector<int> expected(count, DirectionOperator::kUnclassified);
    expected.front() = expected.back() = DirectionOperator::kExtremity;
    for (const int position : smooth) expected[position] = DirectionOperator::kSmooth;
    return expected;
  };

  // Inside one face the vertices along the iso line make no plane; middle planes come every 11.25 degrees.
  Prepare(wire, face);
  Compute();
  EXPECT_EQ(codes.Items(), half_turn(17, {}));

  // On the edges between faces of the one surface, each face records its iso line before the vertex, so no part of the
  // wire has records on both sides that disagree, and no plane is dropped.
  for (const int border : {0, 1}) {
    SCOPED_TRACE(border);
    Prepare(wire, thirds).SetBorderModes(border, border);
    Compute();
    // Each third of 60 degrees is halved twice into steps of 15, so there are 12 steps and 13
    // planes, and the shell edges fall at positions 4 and 8.
    EXPECT_EQ(codes.Items(), half_turn(13, {4, 8})) << "every 15 degrees";
    for (const int i : {4, 8}) EXPECT_TRUE(planes[i].GetSecondDirection().IsParallel(kZ, 1e-9));
    op->SetMode(DirectionOperator::kOnShellEdges);
    Compute();
    // In this mode the middle planes go. The planes at the two ends, which lie on the outer edges
    // of the shell, stay with border mode 1 and go with 0.
    const std::vector<int> on_edges = border == 0 ? std::vector{4, 4} : std::vector{0, 4, 4, 0};
    EXPECT_EQ(codes.Items(), on_edges);
  }
}

TEST_F(WireOnShellDirectionTest, CircleGetsFourPlanes) {
  Prepare(Circle(kOrigin, kZ, 10), Floor());
  Compute();
  ASSERT_THAT(codes.Items(), ElementsAre(0, 5, 5, 0));
  // The plane sits at 0.67 * pi, about 120.6 degrees, and so not exactly at a third of the circle.
  EXPECT_NEAR(planes[1].GetOrigin().AsVector().GetAngleTo(kX, -kZ), 0.67 * kPi, 1e-9);
}

TEST_F(WireOnShellDirectionTest, PlanesThatCrossWithinTheToleranceAreTurnedApart) {
  Prepare(Arc(kOrigin, 10, 60_deg), Floor()).SetWarningMode(VekNoxWarning::kOn);
  // The sign of the tolerance picks the side on which the planes may not cross. Both end planes
  // contain the axis of the arc, so they meet on one side and diverge on the other.
  op->SetTolerance(20);
  Compute();
  EXPECT_TRUE(op->GetWarnings().empty()) << "they diverge on that side";

  op->SetTolerance(-20);
  Compute();
  ASSERT_EQ(op->GetWarnings().size(), 1u);
  EXPECT_EQ(op->GetWarning()->GetKey(), "TopOpInSweepIgnoredSpec_WNG_7071");
  // Untouched, the planes would cross at the axis, 10 * cos 30 = 8.66 from the midpoint of their
  // origins. After the turn the crossing must be more than 20 away.
  EXPECT_GT(planes[0].Intersect(planes[1])->DistanceTo(planes[0].GetOrigin().Midpoint(planes[1].GetOrigin())), 20);
}

TEST_F(WireOnShellDirectionTest, PlanesThatDoNotCrossCountAsFarAwayAsTheLevelSays) {
  // Planes that diverge on the tolerance's side count as crossing 1e7 resolutions away, and a large length away below
  // the level that scaled that distance: only a tolerance between the two tells the levels apart.
  const auto warnings = [&] {
    Prepare(Arc(kOrigin, 10, 60_deg), Floor()).SetWarningMode(VekNoxWarning::kOn);
    op->SetTolerance(2e4);
    Compute();
    return op->GetWarnings().size();
  };
  EXPECT_EQ(warnings(), 1u) << "turned apart as if they crossed within the tolerance";
  // The level stays changed for later calls, so the run at the current level has to come first.
  top_data.GetSoftwareConfiguration()->SetLevel(VekNoxVersionLevel_Sweep_XScaleR25SP2 - 1);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(WireOnShellDirectionTest, RefusesWhatIsNoWireOnTheShell) {
  const VekBody& floor = Floor();
  // A missing or empty wire makes Run return 1 and leaves a refusal to read, while a wire 5 above
  // the floor is checked by its error key through FailsCleanly.
  EXPECT_EQ(op.emplace(&factory, &top_data, nullptr, &floor).Run(), 1);
  ASSERT_NE(op->GetRefusal(), nullptr);
  EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpInNull");
  EXPECT_EQ(op->GetRefusal()->GetMessage(), "there is no wire");
  EXPECT_EQ(op.emplace(&factory, &top_data, VekBody::Create(factory), &floor).Run(), 1);
  ASSERT_NE(op->GetRefusal(), nullptr);
  EXPECT_EQ(op->GetRefusal()->GetKey(), "TopOpInWireOnShellDirectionWire");
  op.emplace(&factory, &top_data, &Line({0, 0, 5}, {9, 0, 5}), &floor);
  EXPECT_TRUE(FailsCleanly([&] { op->Run(); }, "TopOpInNotLyingOn_ERR_7040"));
}

}  // namespace
