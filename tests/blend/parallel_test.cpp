/*
 * Checks parallels of planar wires against closed-form lengths, end points and sampled distances,
 * on half circles, a parabola, polylines, closed polygons and narrow shapes. The fixture supplies
 * one square support in z = 0 and builds an operator for a wire and a signed distance; a test then
 * adjusts the operator, runs it and measures the body it returns. The journal is shared by the
 * runs within a test, so links from an edge to its parallel can be followed afterwards. Refusals
 * are checked by stage: unfit inputs fail at creation, while a distance that the wire's shape
 * cannot take fails at the run.
 */
#include <korvex/blend/parallel.h>

#include <vek/base/text.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/math/constants.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"

namespace {

class ParallelTest : public KernelTest {
 protected:
  // The support is the fixture's plane in each call, and the caller owns the operator. Creation
  // already validates the inputs, so this helper can itself throw.
  std::unique_ptr<VekTopologicalParallelCx2> Parallel(VekBody& wire, double distance) {
    return std::unique_ptr<VekTopologicalParallelCx2>(
        CreateTopologicalParallel(&factory, &top_data, &wire, &plane, distance));
  }

  VekBody& plane = Face(Rectangle({-50, -50, 0}, 100, 100));
  // Runs counterclockwise from (10, 0, 0) to (-10, 0, 0), so its left, the side of positive
  // distances, is towards the centre.
  VekBody& half_circle = Arc(kOrigin, 10, kPi);
  // y = x^2 on [0, 1], as a NURBS, from (0, 0) to (1, 1).
  VekBody& parabola = Bezier({{0, 0, 0}, {0.5, 0, 0}, {1, 1, 0}});
};

TEST_F(ParallelTest, OffsetsToTheLeftOfTheWireByTheSignedDistance) {
  struct Case {
    VekBody* wire;
    double distance;
    double length;
  };
  // An arc's length changes by the distance times the angle it turns through: 10 pi - 2 pi = 8 pi.
  // The parabola turns by atan 2 = 1.107149, so at 0.2 its length is 1.478943 - 0.221430 =
  // 1.257513. At 1e-4 the half circle shortens by only about 3e-4, which is within the tolerance.
  const Case cases[] = {
      {&half_circle, 2, 8 * kPi},     {&half_circle, -2, 12 * kPi}, {&half_circle, 0, 10 * kPi},
      {&parabola, 0.2, 1.257513},     {&parabola, -0.2, 1.700373},  {&parabola, 0, 1.478943},
      {&half_circle, 1e-4, 10 * kPi},
  };
  for (const Case& c : cases) {
    const auto parallel = Parallel(*c.wire, c.distance);
    const VekBody& result = Run(parallel);
    ASSERT_NE(result.GetSingleWire(), nullptr);
    EXPECT_NEAR(Length(result), c.length, 1e-3) << "distance " << c.distance;
    // Every sample lies at the distance from the wire, within the plane.
    for (const VekMathPoint& point : SampleEdges(result)) {
      EXPECT_NEAR(point.z, 0, 1e-9);
      EXPECT_NEAR(Distance(point, *c.wire), std::abs(c.distance), 1e-3) << "distance " << c.distance;
    }
  }
}

TEST_F(ParallelTest, ArcsStayArcsAndTheSideSignFlipsTheSide) {
  const auto parallel = Parallel(half_circle, 2);
  // The side sign combines with the distance: 2 with sign -1 lands where -2 would, at radius 10 +
  // 2 = 12.
  parallel->SetSideSign(-1);
  short sign = 0;
  parallel->GetSideSign(sign);
  EXPECT_EQ(sign, -1);
  const VekBody& result = Run(parallel);
  const VekWire& wire = *result.GetSingleWire();
  EXPECT_THAT(wire.GetStartPoint(), IsAt({12, 0, 0}, 1e-9));
  EXPECT_THAT(wire.GetEndPoint(), IsAt({-12, 0, 0}, 1e-9));
  // The offset arc must still be recognised as a conic, not merely approximate one; a circle
  // passes as an ellipse with equal axes.
  EXPECT_TRUE(wire.GetEdge(1)->GetCurve()->GetLeafCurve().AsEllipse().has_value());
}

TEST_F(ParallelTest, JournalLeadsFromEachEdgeToItsParallelWithTheInformationNumber) {
  VekBody& polyline = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  const auto parallel = Parallel(polyline, 1);
  parallel->SetReportInfoNumber(3);
  parallel->SetFreezeResult(0);
  const VekBody& result = Run(parallel);
  EXPECT_FALSE(result.IsFrozen());
  const VekWire& wire = *result.GetSingleWire();
  ASSERT_EQ(wire.GetNbEdges(), 2);
  // The corner is trimmed: the two parallels meet at (9, 1).
  EXPECT_THAT(wire.GetStartPoint(), IsAt({0, 1, 0}, 1e-9));
  EXPECT_THAT(wire.GetVertex(1)->GetPosition(), IsAt({9, 1, 0}, 1e-9));
  EXPECT_THAT(wire.GetEndPoint(), IsAt({9, 10, 0}, 1e-9));
  const VekWire& input = *polyline.GetSingleWire();
  for (int rank = 1; rank <= 2; ++rank) {
    // The link is followed from the input edge to its latest images, and the output edge of the
    // same rank must be among them.
    const auto images = journal.FindLasts<VekEdge>(*input.GetEdge(rank));
    EXPECT_THAT(images, testing::Contains(wire.GetEdge(rank))) << "edge " << rank;
  }
  // At no distance the parallel is a copy, traced the same way.
  journal.Clear();
  // The operator is a temporary destroyed at the end of this statement, so the reference relies on
  // the result body outliving it. The journal has just been cleared, so the images found below can
  // only come from this run.
  const VekWire& copy = *Run(Parallel(polyline, 0)).GetSingleWire();
  for (int rank = 1; rank <= 2; ++rank) {
    EXPECT_NE(copy.GetEdge(rank), input.GetEdge(rank));
    EXPECT_THAT(journal.FindLasts<VekEdge>(*input.GetEdge(rank)), testing::Contains(copy.GetEdge(rank)));
  }
}

TEST_F(ParallelTest, ClosedWiresGiveClosedParallels) {
  VekBody& circle = Circle(kOrigin, kZ, 10);
  VekBody& square = Polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  // Square corners are extended to a point, not rounded: at -1 the side grows from 10 to 12 and
  // the perimeter to 48, where rounded corners would give 40 + 2 pi. At 1 the side shrinks to 8,
  // giving 32.
  const struct {
    VekBody* wire;
    double distance, length;
  } cases[] = {{&circle, 2, 16 * kPi}, {&circle, -2, 24 * kPi}, {&square, 1, 32}, {&square, -1, 48}};
  for (const auto& c : cases) {
    const VekBody& result = Run(Parallel(*c.wire, c.distance));
    ASSERT_NE(result.GetSingleWire(), nullptr);
    EXPECT_TRUE(result.GetSingleWire()->IsClosed()) << "distance " << c.distance;
    EXPECT_THAT(result, IsValidWire());
    EXPECT_NEAR(Length(result), c.length, 1e-3) << "distance " << c.distance;
  }
}

TEST_F(ParallelTest, ExtendsTheParallelsRoundAnOuterCorner) {
  VekBody& polyline = Polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
  // The right-hand offsets y = -1 and x = 11 stop short of each other at x = 10 and y = 0, so both
  // are lengthened to meet at (11, -1).
  const VekWire& wire = *Run(Parallel(polyline, -1)).GetSingleWire();
  ASSERT_EQ(wire.GetNbEdges(), 2);
  EXPECT_THAT(wire.GetStartPoint(), IsAt({0, -1, 0}, 1e-9));
  EXPECT_THAT(wire.GetVertex(1)->GetPosition(), IsAt({11, -1, 0}, 1e-9));
  EXPECT_THAT(wire.GetEndPoint(), IsAt({11, 10, 0}, 1e-9));
}

TEST_F(ParallelTest, SecondRunAddsToTheSameBody) {
  const auto parallel = Parallel(half_circle, 2);
  parallel->SetFreezeResult(0);
  VekBody& first = Run(parallel);
  parallel->SetSideSign(-1);
  VekBody& second = Run(parallel);
  // Both references name one body, which now holds the inner arc of 8 pi and the outer one of 12
  // pi as separate domains, 20 pi in total.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.GetNbDomains(), 2);
  EXPECT_NEAR(Length(second), 20 * kPi, 1e-3);
}

TEST_F(ParallelTest, RejectsMissingOrUnfitInputs) {
  VekBody& lifted = Arc({0, 0, 1}, 10, kPi);
  VekBody& two_wires = Group({half_circle, parabola});
  VekBody& sphere = Sphere(kOrigin, 5);
  // No run is needed: the arc lies 1 above the plane, and creation alone refuses it.
  EXPECT_THAT([&] { Parallel(lifted, 2); }, ThrowsId(VekKorvexInputError::kNotLyingOn));
  EXPECT_TRUE(FailsCleanly([&] { Parallel(lifted, 2); }));
  // Within the resolution of the plane is on it.
  EXPECT_NEAR(Length(Run(Parallel(Arc({0, 0, 5e-4}, 10, kPi), 2))), 8 * kPi, 1e-3);
  EXPECT_THAT([&] { Parallel(two_wires, 2); }, ThrowsId(VekKorvexInputError::kWrongTopology));
  EXPECT_THAT([&] { CreateTopologicalParallel(&factory, &top_data, &half_circle, &sphere, 1); },
              ThrowsId(VekKorvexInputError::kWrongTopology));
  const struct {
    VekGeoFactory* factory;
    VekBody* curve;
    VekBody* support;
    // The name the error must report for the null argument, after the operator's own name.
    const char* parameter;
  } missing[] = {{&factory, &half_circle, nullptr, "Support"},
                 {&factory, nullptr, &plane, "Curve"},
                 {nullptr, &half_circle, &plane, "VekGeoFactory"}};
  for (const auto& m : missing) {
    const VekRef<VekError> error =
        VekCatch([&] { CreateTopologicalParallel(m.factory, &top_data, m.curve, m.support, 1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetId(), VekKorvexInputError::kNullInput);
    EXPECT_THAT(error->GetParameters(), testing::ElementsAre("VekTopologicalParallel", m.parameter));
  }
  // A distance that is not a finite number is named in the refusal.
  for (const double distance :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    const VekRef<VekError> error = VekCatch([&] { Parallel(half_circle, distance); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetId(), VekKorvexInputError::kBadInput);
    // The value is compared as text, which also works for NaN, a number that never equals itself.
    EXPECT_THAT(error->GetParameters(), testing::ElementsAre("Distance", VekText(distance)));
    EXPECT_TRUE(FailsCleanly([&] { Parallel(half_circle, distance); }));
  }
  // A circle of radius 10 has no parallel 12 towards its centre.
  const auto twisted = Parallel(half_circle, 12);
  // Unlike the refusals above, this one comes from the run; the operator was created without
  // error.
  EXPECT_THAT([&] { twisted->Run(); }, ThrowsKey("TopOpInParallelTwist"));
}

TEST_F(ParallelTest, TopParallelRunsTheKernelsParallelAtALaw) {
  // The law is taken through a non-const pointer, hence the cast. The distance comes from the law
  // and the side from a separate sign.
  const auto make = [&](VekBody& wire, const VekLaw& law, short side, VekLaw** law_out = nullptr) {
    return std::unique_ptr<VekTopParallel>(
        CreateTopParallel(&factory, &wire, &plane, const_cast<VekLaw*>(&law), side, &journal, law_out));
  };
  const VekLaw& two = *factory.CreateConstantLaw(0, 1, 2);
  VekLaw* used = nullptr;
  const VekBody& inner = Run(make(half_circle, two, 1, &used));
  // The law handed back is the very object passed in, not a copy.
  EXPECT_EQ(used, &two);
  EXPECT_NEAR(Length(inner), 8 * kPi, 1e-3);
  EXPECT_NEAR(Length(Run(make(half_circle, two, -1))), 12 * kPi, 1e-3);
  // From 1 to 3 along a segment of 10: the segment from (0, 1) to (10, 3).
  VekBody& segment = Line({0, 0, 0}, {10, 0, 0});
  const VekBody& slanted = Run(make(segment, *factory.CreateLinearLaw(0, 1, 1, 3), 1));
  EXPECT_THAT(slanted.GetSingleWire()->GetStartPoint(), IsAt({0, 1, 0}, 1e-3));
  EXPECT_THAT(slanted.GetSingleWire()->GetEndPoint(), IsAt({10, 3, 0}, 1e-3));
  // The ends differ by 10 in x and 3 - 1 = 2 in y, so the length is the root of 100 + 4.
  EXPECT_NEAR(Length(slanted), std::sqrt(104.0), 1e-3);
  // The journal leads from the segment's edge to its parallel.
  const std::vector<VekGeometry*> firsts = journal.FindFirsts(*slanted.GetEdges().front());
  EXPECT_THAT(firsts, testing::Contains(segment.GetEdges().front()));

  // A missing wire or law gives a null result here, whereas CreateTopologicalParallel throws on
  // null input. A side of 0 names neither side and does throw.
  EXPECT_EQ(CreateTopParallel(&factory, nullptr, &plane, const_cast<VekLaw*>(&two), 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateTopParallel(&factory, &segment, &plane, nullptr, 1, nullptr, nullptr), nullptr);
  EXPECT_THAT([&] { make(segment, two, 0); }, ThrowsId(VekKorvexInputError::kWrongTopology));
}

TEST_F(ParallelTest, PiecesNearerToTheWireThanTheDistanceAreNoParallel) {
  // A hairpin whose arms are 1 apart, a closed slot 1 wide and a sharp open V whose arms are at most 0.6 apart.
  VekBody& hairpin = Chain({Line({10, 0.5, 0}, {0, 0.5, 0}), Arc(VekMathPlane(kOrigin, kZ), 0.5, kPi / 2, 3 * kPi / 2),
                            Line({0, -0.5, 0}, {10, -0.5, 0})});
  VekBody& slot = Polygon({{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {0, 1, 0}});
  VekBody& v = Polyline({{0, 0, 0}, {5, 0.3, 0}, {0, 0.6, 0}});
  // Positive distances fall inside each shape and stay below half its width: 0.4 against 0.5 for
  // the hairpin and the slot, 0.2 against at most 0.3 for the V.
  const struct {
    VekBody* wire;
    double distance;
  } parallels[] = {{&hairpin, 0.4}, {&hairpin, -0.6}, {&slot, 0.4}, {&slot, -2}, {&v, 0.2}};
  for (const auto& c : parallels) {
    const auto parallel = Parallel(*c.wire, c.distance);
    const VekBody& result = Run(parallel);
    // Inside, no point comes nearer than the distance; outside, only the extensions round the corners lie farther.
    for (const VekMathPoint& point : SampleEdges(result)) {
      EXPECT_GT(Distance(point, *c.wire), std::abs(c.distance) - 1e-3) << c.distance;
      // Equality holds only inside. At -2 the slot's corner (0, 0) moves to (-2, -2), about 2.83
      // from the wire.
      if (c.distance > 0) {
        EXPECT_NEAR(Distance(point, *c.wire), c.distance, 1e-3);
      }
    }
    const OcctVerdict verdict = CheckWithOcct(result);
    EXPECT_TRUE(verdict.valid) << verdict.faults;
    EXPECT_FALSE(verdict.self_crossing);
  }
  // Before, the slot at 0.6 gave two wires that touched the slot, and the V at 1 one that came within 0.40 of it.
  for (const auto& [wire, distance] : {std::pair{&slot, 0.6}, std::pair{&v, 1.0}}) {
    const auto parallel = Parallel(*wire, distance);
    EXPECT_THAT([&] { parallel->Run(); }, ThrowsId(0x20004));
    // A failed first run must not leave a partial body behind.
    EXPECT_EQ(parallel->GetResult(), nullptr);
  }
  // A second run that fails leaves the first run's body with its one wire.
  const auto parallel = Parallel(slot, -0.6);
  VekBody& first = Run(parallel);
  // Stored before the second run because first refers to the operator's live body, which that run
  // could alter.
  const double length = Length(first);
  // Offsetting outwards by 0.6 adds 1.2 to each side of the 10 by 1 slot.
  EXPECT_NEAR(length, 2 * (11.2 + 2.2), 1e-3);
  // Turns the same distance inwards, where 0.6 exceeds half the slot's width, so nothing can
  // remain.
  parallel->SetSideSign(-1);
  EXPECT_THAT([&] { parallel->Run(); }, ThrowsId(0x20004));
  EXPECT_EQ(first.GetNbDomains(), 1);
  EXPECT_NEAR(Length(first), length, 1e-9);
}

}  // namespace
