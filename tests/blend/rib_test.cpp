/*
 * Runs the rib operator on small planar wires and compares the band it builds with areas,
 * positions and topology worked out by hand. The tests share one fixture, which supplies a plane,
 * a straight wire and a curved one, and hands out an operator that is set up but not yet run. From
 * there a test may add limits, change the distances or run again, and then measures the resulting
 * body. The failure tests separate what creating the operator or setting a limit refuses at once
 * from what only the run can detect.
 */
#include <korvex/blend/rib.h>

#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/fixtures.h"
#include "kit/occt_checks.h"

namespace {

class RibTest : public KernelTest {
 protected:
  // Leaves the run to the caller, so that a test can still set limits or expect the run itself to
  // throw. The operator keeps working on `wire`, which is passed by address.
  std::unique_ptr<VekTopologicalRib> Rib(VekBody& wire, double d1, double d2) {
    std::unique_ptr<VekTopologicalRib> rib(CreateTopologicalRib(&factory, &top_data, plane, &wire));
    rib->SetOffsetDistances(d1, d2);
    return rib;
  }

  VekPlane* plane = factory.CreatePlane(VekMathPlane(kOrigin, kZ));
  VekBody& segment = Line({0, 0, 0}, {10, 0, 0});
  // y = x^2 on [0, 1], as a NURBS.
  VekBody& parabola = Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}});
};

TEST_F(RibTest, BandsTheWireBetweenItsTwoParallels) {
  // Distances count by absolute value: -2 and 3 make a band 5 wide, which over a length of 10
  // gives 50. The parabola is 1.478943 long, so equal sides of 0.2 give 0.4 x 1.478943 = 0.591577,
  // the bend cancelling out. With 0.1 and 0.3 it no longer cancels and adds 0.04 x 1.107149, for
  // about 0.635863.
  const struct {
    VekBody* wire;
    double d1, d2, area;
  } cases[] = {{&segment, -2, 3, 50},
               {&parabola, 0.2, 0.2, 0.591577},
               // (d1 + d2) L + (d2^2 - d1^2) / 2 x the turn, atan 2, when the wire bends towards d1.
               {&parabola, 0.1, 0.3, 0.4 * 1.478943 + 0.04 * std::atan(2.0)}};
  for (const auto& c : cases) {
    const VekBody& rib = Run(Rib(*c.wire, c.d1, c.d2));
    EXPECT_THAT(rib, IsValidShell());
    EXPECT_NEAR(Area(rib), c.area, 1e-3 * c.area);
    ASSERT_EQ(rib.GetFaces().size(), 1u);
    // The face turns counter-clockwise about the plane's normal, and lies on the caller's plane.
    const VekFace& face = *rib.GetFaces()[0];
    // Compares addresses: an equal copy of the plane would fail.
    EXPECT_EQ(face.GetSurface(), plane);
    // The sense is multiplied in because a face may run against its surface's normal; the product
    // is the face's own normal.
    EXPECT_GT(face.GetNormal({0.5, 0.5}).Dot(kZ) * face.GetSense(), 0);
    const OcctVerdict verdict = CheckWithOcct(rib);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
}

TEST_F(RibTest, AClosedWireGivesARing) {
  // Counter-clockwise, a circle has its left inside: the ring runs from radius 9 to 12.
  const VekBody& ring = Run(Rib(Circle(kOrigin, kZ, 10), 1, 2));
  EXPECT_THAT(ring, IsValidShell());
  EXPECT_NEAR(Area(ring), kPi * (12 * 12 - 9 * 9), 1e-3 * kPi * 63);
  ASSERT_EQ(ring.GetFaces().size(), 1u);
  // One loop for each border of the ring, the outer circle and the hole.
  EXPECT_EQ(ring.GetFaces()[0]->GetLoops().size(), 2u);
  const OcctVerdict verdict = CheckWithOcct(ring);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
}

// The segment runs along +x with the normal along +z, so its left is +y: the first distance, -2,
// reaches y = 2, and the second, 3, reaches y = -3.
TEST_F(RibTest, StoresAbsoluteDistancesAndPutsTheFirstOnTheLeft) {
  const VekBody& rib = Run(Rib(segment, -2, 3));
  const VekMathBox box = rib.GetBoundingBox();
  EXPECT_THAT(box.GetLow(), IsAt({0, -3, 0}, 1e-9));
  EXPECT_THAT(box.GetHigh(), IsAt({10, 2, 0}, 1e-9));
}

TEST_F(RibTest, JournalLeadsFromTheWireToBothSidesAndFromTheLoopToTheFace) {
  const VekBody& rib = Run(Rib(segment, 1, 1));
  const VekFace& face = *rib.GetFaces()[0];
  const VekEdge& input = *segment.GetSingleWire()->GetEdge(1);
  // Its two parallels, and through them the closing segments.
  const std::vector<VekEdge*> images = journal.FindLasts<VekEdge>(input);
  EXPECT_EQ(images.size(), 4u);
  int sides = 0;
  for (const VekEdge* image : images) {
    EXPECT_TRUE(rib.Contains(*image));
    const VekMathPoint start = image->GetStartPoint();
    const VekMathPoint end = image->GetEndPoint();
    // A closing segment also starts at |y| = 1 but ends 2 away in y, so the second condition rules
    // it out.
    const bool along = std::abs(std::abs(start.y) - 1) < 1e-9 && std::abs(end.y - start.y) < 1e-9;
    if (along && std::abs(std::abs(end.x - start.x) - 10) < 1e-9) ++sides;
  }
  EXPECT_EQ(sides, 2);
  for (const VekEdge* edge : face.GetEdges()) {
    EXPECT_THAT(journal.FindLasts<VekFace>(*edge), testing::Contains(&face));
  }
}

TEST_F(RibTest, RunsWithoutJournal) {
  // Null topological data is accepted, unlike a null factory, plane or wire, and the area must
  // match that of the journalled run.
  const std::unique_ptr<VekTopologicalRib> rib(CreateTopologicalRib(&factory, nullptr, plane, &parabola));
  rib->SetOffsetDistances(0.2, 0.2);
  EXPECT_NEAR(Area(Run(rib)), 0.591577, 1e-3 * 0.591577);
}

// The faces are neither replaced nor merged: the 2 x 10 band and the 6 x 10 band overlap, yet both
// count towards the area of 80.
TEST_F(RibTest, SecondRunAddsAFaceToTheSameBody) {
  const auto rib = Rib(segment, 1, 1);
  VekBody& first = Run(rib);
  rib->SetOffsetDistances(3, 3);
  VekBody& second = Run(rib);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.GetFaces().size(), 2u);
  EXPECT_NEAR(Area(second), 20 + 60, 1e-6);
}

TEST_F(RibTest, RejectsMissingInputsAndWiresOffThePlane) {
  const struct {
    VekGeoFactory* factory;
    VekPlane* plane;
    VekBody* wire;
    const char* parameter;
  } missing[] = {{nullptr, plane, &segment, "VekGeoFactory"},
                 {&factory, plane, nullptr, "Wire"},
                 {&factory, nullptr, &segment, "Support"},
                 {&factory, plane, VekBody::Create(factory), "iWireNotValid"}};
  for (const auto& m : missing) {
    // Creation itself throws here, before any distance is set. A body without a wire is reported
    // under the same error as a null one, told apart by the second parameter.
    const VekRef<VekError> error = VekCatch([&] { CreateTopologicalRib(m.factory, &top_data, m.plane, m.wire); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetId(), VekKorvexInputError::kNullInput);
    EXPECT_THAT(error->GetParameters(), testing::ElementsAre("VekTopologicalRib", m.parameter));
  }
  VekBody& lifted = Line({0, 0, 1}, {10, 0, 1});
  // Creation accepts a wire 1 above the plane; only the run finds that it does not lie on it.
  const auto rib = Rib(lifted, 1, 1);
  EXPECT_TRUE(FailsCleanly([&] { rib->Run(); }));
  EXPECT_THAT([&] { rib->Run(); }, ThrowsId(VekKorvexInputError::kNotLyingOn));
  // Offsets that leave no width between the two sides, or are no numbers, make no band, of an open or a closed wire.
  VekBody& circle = Circle(kOrigin, kZ, 2);
  for (VekBody* wire : {&segment, &circle}) {
    // The second pair is 5e-4 wide in absolute terms, so a width that is merely too small is
    // refused like zero. The first pair is spelled out as std::pair because the braced ones after
    // it take their type from it.
    for (const auto& [d1, d2] : {std::pair{0.0, 0.0}, {2e-4, -3e-4}, {std::nan(""), 1.0}, {1.0, HUGE_VAL}}) {
      const auto narrow = Rib(*wire, d1, d2);
      EXPECT_TRUE(FailsCleanly([&] { narrow->Run(); })) << d1 << " " << d2;
      EXPECT_THAT([&] { narrow->Run(); }, ThrowsKey("TopOpInInvalidInput")) << d1 << " " << d2;
    }
  }
}

TEST_F(RibTest, LimitsExtendTheWireAlongItsCurvesBeforeTheBand) {
  VekBody& right_wall = Line({15, -10, 0}, {15, 10, 0});
  VekBody& left_wall = Line({-5, -10, 0}, {-5, 10, 0});
  VekMathBox right_box({12, -10, -1}, {30, 10, 1});
  VekMathBox left_box({-8, -10, -1}, {-2, 10, 1});
  VekEdge* right_edge = right_wall.GetEdges().front();
  VekEdge* left_edge = left_wall.GetEdges().front();
  {
    // The end goes on to x = 15, the start back to x = -5: a band 15 and then 20 long, 5 wide.
    const auto rib = Rib(segment, 2, 3);
    // The box in third place belongs to the wire's end, the one in second place to its start. It
    // surrounds x = 15, where the extended segment meets the wall.
    rib->SetLimitToExtrapolate(right_edge, nullptr, &right_box);
    const VekBody& to_right = Run(rib);
    EXPECT_NEAR(Area(to_right), 75, 1e-3 * 75);
    const OcctVerdict verdict = CheckWithOcct(to_right);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    // The limits served that run: a second run bands the wire as it is.
    EXPECT_NEAR(Area(Run(rib)), 75 + 50, 1e-3 * 125);
  }
  {
    const auto rib = Rib(segment, 2, 3);
    rib->SetLimitToExtrapolate(right_edge, nullptr, &right_box);
    // The second call adds to the first, one limit per end: from x = -5 to x = 15 the band is 20 x
    // 5 = 100.
    rib->SetLimitToExtrapolate(left_edge, &left_box, nullptr);
    // Drops the records of the earlier runs, so that the origins found below come from this run
    // alone.
    journal.Clear();
    const VekBody& both = Run(rib);
    EXPECT_NEAR(Area(both), 100, 1e-3 * 100);
    // Every edge of the band, the extensions' parallels too, comes from the caller's segment.
    const VekEdge& input = *segment.GetEdges().front();
    for (const VekEdge* edge : both.GetEdges()) {
      EXPECT_THAT(journal.FindFirsts(*edge), testing::Contains(&input)) << edge->GetMidPoint().x;
    }
  }
  {
    // The half circle goes on round from (-10, 0) until y = -6, at (-8, -6): a sector of the ring from 9 to 11.
    VekBody& half_circle = Arc(kOrigin, 10, kPi);
    VekBody& floor = Line({-20, -6, 0}, {0, -6, 0});
    VekMathBox low({-20, -10, -1}, {0, -1, 1});
    const auto rib = Rib(half_circle, 1, 1);
    rib->SetLimitToExtrapolate(floor.GetEdges().front(), nullptr, &low);
    // The sector spans pi + asin 0.6, about 3.785 radians, and (11^2 - 9^2) / 2 = 20 per radian
    // gives about 75.7.
    EXPECT_NEAR(Area(Run(rib)), 20 * (kPi + std::asin(0.6)), 1e-3 * 75);
  }
  {
    // A face: the side x = 15 of a block.
    VekBody& block = Box({15, -10, -5}, {25, 10, 5});
    VekFace* side = nullptr;
    for (VekFace* face : block.GetFaces()) {
      const VekMathBox box = face->GetBoundingBox();
      // Both bounds must be 15: the four faces next to this side also begin at x = 15, but reach
      // to 25.
      if (std::abs(box.GetLow().x - 15) < 1e-9 && std::abs(box.GetHigh().x - 15) < 1e-9) side = face;
    }
    ASSERT_NE(side, nullptr);
    const auto rib = Rib(segment, 2, 3);
    rib->SetLimitToExtrapolate(side, nullptr, &right_box);
    EXPECT_NEAR(Area(Run(rib)), 75, 1e-3 * 75);
  }
}

TEST_F(RibTest, LimitsThatCannotBeReachedOrAreNoLimitsAreRefused) {
  VekBody& wall = Line({15, -10, 0}, {15, 10, 0});
  VekEdge* edge = wall.GetEdges().front();
  // The wall at x = 15 lies outside this box, which begins at x = 40.
  VekMathBox far_box({40, -10, -1}, {50, 10, 1});
  const auto rib = Rib(segment, 2, 3);
  EXPECT_THAT([&] { rib->SetLimitToExtrapolate(nullptr, &far_box, nullptr); },
              ThrowsId(VekKorvexInputError::kNullInput));
  EXPECT_THAT([&] { rib->SetLimitToExtrapolate(edge, nullptr, nullptr); }, ThrowsId(VekKorvexInputError::kNullInput));
  EXPECT_THAT([&] { rib->SetLimitToExtrapolate(wall.GetVertices().front(), &far_box, nullptr); },
              ThrowsId(VekKorvexInputError::kWrongTopology));
  // A well-formed limit is accepted even though its box misses the wall; the failure comes from
  // the run. The refused calls above leave the operator usable.
  rib->SetLimitToExtrapolate(edge, nullptr, &far_box);
  EXPECT_TRUE(FailsCleanly([&] { rib->Run(); }, "TopOpIntRibLimitNotReached"));
  const auto ring = Rib(Circle(kOrigin, kZ, 10), 1, 2);
  // A closed wire has no end to extend, so the limit is refused when it is set, before any run.
  EXPECT_THAT([&] { ring->SetLimitToExtrapolate(edge, &far_box, nullptr); },
              ThrowsId(VekKorvexInputError::kWrongTopology));
}

}  // namespace
