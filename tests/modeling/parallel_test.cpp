/*
 * Builds parallels of wires on planes, boxes, spheres, roofs and a free-form face, and measures
 * them against exact lengths, expected shapes or the distance back to the wire. Make prepares an
 * operator without running it, so that a test can set options or expect a throw; Parallel runs it
 * for a constant distance and checks what holds for all such results. A positive distance goes to
 * the left of the wire, which for a counter-clockwise contour on the floor is inwards.
 */
#include <vek/modeling/parallel/parallel.h>

#include <vek/geometry/curves.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/modeling/geodesic/shortest_path.h>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"

namespace {

using Type = VekTopDistanceTool::Type;
using enum VekParallelCorner;

class ParallelTest : public KernelTest {
 protected:
  // The law is handed over by address and has to outlive the run. The laws used here are made by
  // the factory, which keeps them for the whole test.
  std::unique_ptr<VekTopParallel> Make(VekBody& wire, const VekBody& support, const VekLaw& law,
                                       Type type = Type::kEuclidean, VekParallelCorner corner = kRound) {
    return VekCreateTopParallel(CreateExtrapolParallelTool(factory, top_data, {type, 1, &law}, support, corner), wire);
  }
  // The law spans 0 to 1, and that stands for the whole wire whatever its length.
  const VekLaw& Constant(double distance) { return *factory.CreateConstantLaw(0, 1, distance); }

  /// To the left.
  VekBody& Parallel(VekBody& wire, const VekBody& support, double distance, Type type = Type::kEuclidean,
                    VekParallelCorner corner = kRound) {
    journal.Clear();
    VekBody& parallel = Run(Make(wire, support, Constant(distance), type, corner));
    EXPECT_EQ(parallel.GetRelationTo(support), VekBodyRelation::kLyingOn);
    EXPECT_LE(parallel.GetMaxGap(), 1e-3);
    EXPECT_TRUE(AccountsFor(journal, parallel, {&wire, &support}));
    return parallel;
  }

  // Takes the distance without its sign. It measures from the parallel to the wire and not back,
  // so stretches of the wire whose parallel was rightly cut away do not count as errors.
  static double GetDistanceError(const VekBody& parallel, const VekBody& wire, double distance) {
    double error = 0;
    for (const VekMathPoint& point : SampleEdges(parallel))
      error = std::max(error, std::abs(Distance(point, wire) - distance));
    return error;
  }

  const VekBody& floor = Face(Rectangle({-200, -200, 0}, 400, 400));
};

// The perimeter is 60. Outside, four quarter circles of radius 2 add 4 pi. With extended corners
// the sides grow or shrink by twice the distance: 76 for -2 and 44 for 2.
TEST_F(ParallelTest, CornersAreRoundedExtendedOrCutBack) {
  VekBody& rectangle = Rectangle(kOrigin, 20, 10);
  EXPECT_NEAR(Length(Parallel(rectangle, floor, -2)), 60 + 4 * kPi, 1e-6);
  for (const double distance : {-2.0, 2.0}) {
    const VekBody& parallel = Parallel(rectangle, floor, distance, Type::kEuclidean, kExtended);
    EXPECT_EQ(parallel.GetEdges().size(), 4u);
    EXPECT_TRUE(parallel.GetSingleWire()->IsClosed());
    EXPECT_NEAR(Length(parallel), 60 - 8 * distance, 1e-6);
  }
  EXPECT_NEAR(Parallel(Circle(kOrigin, kZ, 10), floor, 3).GetEdges()[0]->GetCurve()->AsCircle()->GetRadius(), 7, 1e-9);
}

TEST_F(ParallelTest, WhatComesTooNearIsCutAway) {
  // This stands for an ellipse of 50 by 30, whose smallest radius of curvature is 18. At a
  // distance of 20 the short edges near its ends vanish in long series.
  Points polygon;
  for (int i = 0; i < 300; ++i) polygon.push_back({50 * std::cos(i * kPi / 150), 30 * std::sin(i * kPi / 150), 0});
  // The ellipse bends with a radius of 10 * 10 / 30 = 3.33 at its ends, so 3.4 is barely too much
  // and leaves tiny loops to remove. The chamfer is 1.41 long but would lose 4.14 at a distance of
  // 5. The neck of the dumbbell is 4 wide, less than twice 3, so the parallel falls into two
  // wires.
  const struct {
    const char* name;
    VekBody& wire;
    double distance;
    int wires;
  } cases[] = {
      {"swallowtails", Ellipse(VekMathOIJ, 30, 10), 6, 1},
      {"tiny swallowtails", Ellipse(VekMathOIJ, 30, 10), 3.4, 1},
      {"wave", Spline({{0, 0, 0}, {10, 8, 0}, {20, -8, 0}, {30, 8, 0}, {40, 0, 0}}), 4, 1},
      {"vanishing chamfer", Polygon({{0, 0, 0}, {19, 0, 0}, {20, 1, 0}, {20, 20, 0}, {0, 20, 0}}), 5, 1},
      {"needle", Polyline({{0, 0, 0}, {100, 0, 0}, {0, 15, 0}}), 2, 1},
      {"shallow kink", Polyline({{0, 0, 0}, {50, 0, 0}, {100, 0.1, 0}}), 5, 1},
      {"shallow kink outside", Polyline({{0, 0, 0}, {50, 0, 0}, {100, 0.1, 0}}), -5, 1},
      {"vanishing fillet", Chain({Line({1, -20, 0}, {1, 0, 0}), Arc(kOrigin, 1, 90_deg), Line({0, 1, 0}, {-20, 1, 0})}),
       3, 1},
      {"fine polygon", Polygon(polygon), 20, 1},
      {"dumbbell",
       Polygon({{0, 0, 0}, {50, 0, 0}, {50, 20, 0}, {30, 20, 0}, {30, 4, 0}, {20, 4, 0}, {20, 20, 0}, {0, 20, 0}}), 3,
       2},
  };
  for (const auto& [name, wire, distance, wires] : cases) {
    SCOPED_TRACE(name);
    const VekBody& parallel = Parallel(wire, floor, distance);
    EXPECT_EQ(parallel.GetNbDomains(), wires);
    // Cutting must not open a closed wire, nor close an open one.
    EXPECT_EQ(parallel.GetDomain(1)->IsClosed(), wire.GetDomain(1)->IsClosed());
    EXPECT_LE(GetDistanceError(parallel, wire, std::abs(distance)), 1e-3);
  }
}

TEST_F(ParallelTest, DistanceFollowsItsLaw) {
  // Reversing a line that was drawn backwards makes the wire run from x = 0 to 100. The three
  // edges show that the law is spread over the whole wire and does not start again at each edge.
  // It passes through zero at x = 10, where the parallel changes sides.
  VekBody& wire = Reversed(Cut(Line({100, 0, 0}, kOrigin), 3));
  const VekBody& parallel = Run(Make(wire, floor, *factory.CreateLinearLaw(0, -1, 1, 9)));
  EXPECT_LE(ShapeDistance(parallel, Line({0, -1, 0}, {100, 9, 0})), 1e-6);
}

// The distance grows by 20 over a length of about 100, a slope of 0.2, while the corner turns by
// only 0.08. The parallel therefore leans more than the corner bends, and its pieces must still
// meet on both sides.
TEST_F(ParallelTest, SteepLawStaysConnectedAtAFlatCorner) {
  VekBody& wire = Polyline({{0, 0, 0}, {50, 0, 0}, {100, 4, 0}});
  for (const double side : {-1.0, 1.0}) {
    for (const VekParallelCorner corner : {kRound, kExtended}) {
      const VekLaw& law = *factory.CreateLinearLaw(0, 2 * side, 1, 22 * side);
      const VekWire* parallel = Run(Make(wire, floor, law, Type::kEuclidean, corner)).GetSingleWire();
      ASSERT_NE(parallel, nullptr);
      EXPECT_THAT(parallel->GetStartPoint(), IsAt({0, 2 * side, 0}));
      EXPECT_NEAR(Distance(parallel->GetEndPoint(), wire), 22, 1e-6);
    }
  }
}

TEST_F(ParallelTest, RunsOverTheEdgesAndRoundTheCornersOfABox) {
  const VekBody& box = SkinOf(Box(kOrigin, {20, 20, 20}));
  VekBody& circle = Circle({10, 10, 20}, kZ, 8);
  // The circle of radius 8 grows to 11 and the top reaches only 10 from its centre, so the
  // parallel dips over the four edges. Unfolding keeps lengths, hence 2 pi * 11.
  EXPECT_NEAR(Length(Parallel(circle, box, -3, Type::kGeodesic)), 22 * kPi, 1e-3);
  // At 15.5 the parallel is past the top's corners, which are 14.14 from the centre, and runs on
  // the upright sides alone.
  EXPECT_LE(GetDistanceError(Parallel(circle, box, -7.5), circle, 7.5), 1e-3);
  // Unfolded, each side holds the part of a circle of 15.5 that is between its two upright edges.
  EXPECT_NEAR(Length(Parallel(circle, box, -7.5, Type::kGeodesic)), 8 * 15.5 * std::asin(10 / 15.5), 1e-3);
}

TEST_F(ParallelTest, OnASphereTheChordOrTheArcHasTheDistance) {
  const VekBody& sphere = SkinOf(Sphere(kOrigin, 10));
  VekBody& equator = Circle(kOrigin, kZ, 10);
  // An arc of 6 on a radius of 10 is an angle of 0.6. A chord of 6 is 20 * sin(latitude / 2), so
  // the latitude is 2 * asin(0.3), about 0.609.
  for (const auto& [type, latitude] : {std::pair{Type::kGeodesic, 0.6}, {Type::kEuclidean, 2 * std::asin(0.3)}}) {
    const VekBody& expected = Circle({0, 0, 10 * std::sin(latitude)}, kZ, 10 * std::cos(latitude));
    EXPECT_LE(ShapeDistance(Parallel(equator, sphere, 6, type), expected), 1e-3);
  }
  VekBody& tilted = Circle(kOrigin, {1, 0.3, 1}, 10);
  const VekBody& parallel = Parallel(tilted, sphere, 3, Type::kGeodesic);
  EXPECT_TRUE(parallel.GetSingleWire()->IsClosed());
  EXPECT_NEAR(Length(parallel), 20 * kPi * std::cos(0.3), 1e-3);
}

TEST_F(ParallelTest, CrossesCreasesAndStopsAtTheBorder) {
  const VekBody& roof = Extrude(Polyline({{0, 0, 0}, {30, 0, 40}, {60, 0, 0}}), 100 * kY);
  VekBody& level = Line({27, 10, 36}, {27, 90, 36});
  // Which side is left depends on the way the normal points, so the sign is chosen to lead over
  // the ridge in either case.
  const double side = roof.GetFaces()[0]->GetOutwardNormal({}, roof).z > 0 ? -1 : 1;
  // The wire is 5 below the ridge. Of the 15 along the surface, 10 remain for the far slope, which
  // ends at x = 36, z = 32.
  EXPECT_LE(ShapeDistance(Parallel(level, roof, 15 * side, Type::kGeodesic), Line({36, 10, 32}, {36, 90, 32})), 1e-3);
  // Behind the ridge the chord first shrinks from 5 to 4.8 and then grows again, so 5.1 is reached
  // only about 3.1 down the far slope.
  EXPECT_LE(GetDistanceError(Parallel(level, roof, 5.1 * side), level, 5.1), 1e-3);

  // Unfolded, this is the diagonal of a square of 100.
  VekBody& diagonal = Polyline({{0, 0, 0}, {30, 50, 40}, {60, 100, 0}});
  EXPECT_NEAR(Length(Parallel(diagonal, roof, 10, Type::kGeodesic)), 100 * std::sqrt(2) - 20, 3e-3);
  EXPECT_THAT([&] { Parallel(diagonal, roof, 10); }, ThrowsKernelError()) << "behind so sharp a crease the chord jumps";

  // With slopes of only one in three, the chord can follow the wire over the crease on both sides.
  const VekBody& low_roof = Extrude(Polyline({{0, 0, 0}, {30, 0, 10}, {60, 0, 0}}), 100 * kY);
  VekBody& slanted = Polyline({{0, 20, 0}, {30, 50, 10}, {60, 70, 0}});
  for (const double distance : {-10.0, 10.0}) {
    const VekBody& parallel = Parallel(slanted, low_roof, distance);
    EXPECT_EQ(parallel.GetNbDomains(), 1);
    EXPECT_LE(GetDistanceError(parallel, slanted, 10), 1e-3);
  }
}

TEST_F(ParallelTest, GoesRoundCornersOnAFreeFormFace) {
  const VekBody& hill = HeightField(100, [](double x, double y) { return 8 * std::sin(x / 30) * std::cos(y / 40); });
  VekFace& face = *hill.GetFaces()[0];
  const VekSurLimits box = face.Get2DBoundingBox();
  // Makes a side that is straight in the parameters of the surface, so it lies exactly on the face
  // while it bends in space.
  const auto side = [&](const VekSurParam& from, const VekSurParam& to) -> VekBody& {
    return Wire(*factory.CreatePLine(*face.GetSurface(), from, to));
  };
  const VekSurParam a = box.At(0.25, 0.25), b = box.At(0.75, 0.3), c = box.At(0.45, 0.75);
  VekBody& triangle = Chain({side(a, b), side(b, c), side(c, a)});
  VekShortestPaths paths(hill);
  for (const double distance : {-6.0, 6.0}) {
    const VekBody& euclidean = Parallel(triangle, hill, distance);
    EXPECT_TRUE(euclidean.GetDomain(1)->IsClosed());
    EXPECT_LE(GetDistanceError(euclidean, triangle, 6), 1e-3);
    // No distance is checked here, because an extended corner is meant to lie farther away than 6.
    const VekBody& extended = Parallel(triangle, hill, distance, Type::kGeodesic, kExtended);
    EXPECT_TRUE(extended.GetDomain(1)->IsClosed());
  }
  const VekMathPoint corner = face.GetPoint(b);
  const VekBody& round = Parallel(triangle, hill, -6, Type::kGeodesic);
  // Three sides alternate with three rounded corners, so edge 1 is the round about b. Its middle
  // is measured with a separate shortest path search. The count is asserted because the index
  // depends on it.
  ASSERT_EQ(round.GetEdges().size(), 6u);
  EXPECT_NEAR(paths.Find(corner, round.GetEdges()[1]->GetMidPoint()).GetLength(), 6, 1e-3);
}

TEST_F(ParallelTest, WhatCannotBeMadeThrowsAndLeavesNothing) {
  const auto twisted = Make(Ellipse(VekMathOIJ, 30, 10), floor, Constant(6));
  // Without this setting the same ellipse at 6 gets its loops cut away, as above; here the twist
  // has to be reported.
  twisted->TwistedAuthorized(0);
  EXPECT_TRUE(FailsCleanly([&] { twisted->Run(); }, "TopOpInParallelTwist"));
  // At 6 nothing is left inside a rectangle 10 wide, and at 500 the parallel lies wholly beyond
  // the floor.
  for (const double distance : {6.0, -500.0}) {
    const auto nothing = Make(Rectangle(kOrigin, 20, 10), floor, Constant(distance));
    EXPECT_TRUE(FailsCleanly([&] { nothing->Run(); }, "TopOpInParallelNoSolution"));
  }
  const auto apart = Make(Line({0, 0, 5}, {9, 0, 5}), floor, Constant(1));
  EXPECT_TRUE(FailsCleanly([&] { apart->Run(); }, "TopOpInNotLyingOn"));
  // Failed runs must not leave entries behind either.
  EXPECT_TRUE(journal.IsEmpty());
}

}  // namespace
