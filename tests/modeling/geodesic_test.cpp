/*
 * Checks geodesics on shells against lengths and end points known in closed form, or against
 * properties that such curves must have. The first tests shoot from a point in a given direction
 * and compare where the path ends. The middle ones ask for the shortest path between two points
 * and compare its length with an unfolding, a great circle or a string pulled taut round a hole.
 * The last ones run the topological operator, which makes a body of the path, and check its wire,
 * its p-curve, its journal and its errors.
 */
#include <vek/geometry/curves.h>
#include <vek/modeling/geodesic/geodesic_marcher.h>
#include <vek/modeling/geodesic/shortest_path.h>

#include <random>

#include "kit/fixtures.h"
#include "kit/journal.h"
#include "kit/measures.h"
#include "kit/validity.h"

namespace {

class GeodesicTest : public KernelTest {
 protected:
  VekBody& Plate() { return Face(Rectangle({-20, -20, 0}, 40, 40), {Circle(kOrigin, kZ, 5)}); }
  // Sets up a new search for each call; a test with many queries on one shell keeps its own
  // VekShortestPaths instead.
  static double Shortest(const VekBody& shell, const VekMathPoint& start, const VekMathPoint& end) {
    return VekShortestPaths(shell).Find(start, end).GetLength();
  }
};

TEST_F(GeodesicTest, AShotRoundACylinderIsAHelixThatStopsAtTheRim) {
  const VekGeodesicMarcher marcher(Extrude(Circle(kOrigin, kZ, 10), kZ * 100));
  const VekShellPoint start = *marcher.Locate({10, 0, 10});
  const VekMathVector direction{0, 0.8, 0.6};
  // A length of 100 goes 80 round and 60 up: 80 / 10 = 8 radians, and z = 10 + 60 = 70.
  EXPECT_THAT(marcher.Shoot(start, direction, 100).GetEnd().point, IsAt({10 * std::cos(8), 10 * std::sin(8), 70}));

  // The rim at z = 100 is 90 above the start, reached after 90 / 0.6 = 150. Run on past the rim,
  // the same shot climbs 120 to z = 130.
  const VekGeodesicPath stopped = marcher.Shoot(start, direction, 200);
  EXPECT_TRUE(stopped.is_cut_short);
  EXPECT_NEAR(stopped.GetLength(), 150, 1e-6);
  EXPECT_NEAR(marcher.Shoot(start, direction, 200, VekAtFreeEdge::kRunOn).GetEnd().point.z, 130, 1e-6);
}

TEST_F(GeodesicTest, ShotsOnASphereAreGreatCirclesAlsoThroughThePoles) {
  const VekGeodesicMarcher marcher(Sphere(kOrigin, 10));
  // Each heading must be perpendicular to its up vector, or the formula for the expected point
  // fails. The heading with 1e-4 in it passes close by a pole without meeting it.
  const std::pair<VekMathVector, VekMathVector> cases[] = {
      {kX, kY}, {kX, kZ}, {kY, kZ}, {kZ, {0.6, 0.8, 0}}, {kY, {1e-4, 0, 1}}, {{0.6, 0, 0.8}, kY}};
  for (const auto& [up, heading] : cases) {
    const VekGeodesicPath path = marcher.Shoot(*marcher.Locate(VekMathPoint(up * 10)), heading, 50);
    const VekMathPoint expected((up * std::cos(5) + heading.Normalized() * std::sin(5)) * 10);
    EXPECT_THAT(path.GetEnd().point, IsAt(expected, 1e-4));
  }
}

TEST_F(GeodesicTest, ShortestPathsOnASphereHaveTheLengthOfTheirAngle) {
  VekShortestPaths paths(Sphere(kOrigin, 10));
  std::mt19937 random(1);
  const auto draw = [&] { return static_cast<double>(random() % 2001) - 1000; };
  for (const VekMathVector start : {VekMathVector(1, 2, 3).Normalized(), kZ, kX}) {
    // For the starts kZ and kX this list holds the opposite point, where countless paths tie;
    // their common length is 10 * pi, so the check on length still holds.
    std::vector<VekMathVector> ends = {-kZ, -kX, kY};
    // The braces fix the order of the three draws from left to right, so the seed gives the same
    // points each time.
    for (int i = 0; i < 30; ++i) ends.push_back(VekMathVector{draw(), draw(), draw()}.Normalized());
    for (const VekMathVector& end : ends) {
      const double length = paths.Find(VekMathPoint(start * 10), VekMathPoint(end * 10)).GetLength();
      EXPECT_NEAR(length, 10 * start.GetAngleTo(end), 1e-3);
    }
  }
}

TEST_F(GeodesicTest, APathOverABoxIsStraightWhenUnfolded) {
  const VekBody& box = Box(kOrigin, {10, 10, 10});
  // Unfolding the side x = 10 into the plane of the top gives 8 + 4 = 12 across and 7 - 3 = 4
  // along.
  EXPECT_NEAR(Shortest(box, {2, 3, 10}, {10, 7, 6}), std::hypot(12, 4), 1e-6);
  EXPECT_NEAR(Shortest(box, kOrigin, {10, 10, 10}), std::hypot(20, 10), 1e-6);
  EXPECT_NEAR(Shortest(box, kOrigin, {10, 0, 0}), 10, 1e-6);
  // The way leads over the side y = 0: 1 on the top, 10 down and 1 on the bottom, with a shift of
  // 1 in x.
  EXPECT_NEAR(Shortest(box, {5, 1, 10}, {6, 1, 0}), std::hypot(12, 1), 1e-6);
}

TEST_F(GeodesicTest, APathBendsAtACornerAndWrapsRoundAHole) {
  const VekBody& ell = Face(Polygon({kOrigin, {20, 0, 0}, {20, 5, 0}, {5, 5, 0}, {5, 20, 0}, {0, 20, 0}}));
  // The inner corner (5, 5) blocks the straight line. The legs to it are hypot(12, 5) = 13 and
  // hypot(3, 4) = 5.
  EXPECT_NEAR(Shortest(ell, {17, 0, 0}, {2, 9, 0}), 13 + 5, 1e-6);

  const VekBody& plate = Plate();
  const double tangent = std::sqrt(13 * 13 - 5 * 5);
  // Each end has a tangent of length 12 to the hole, which takes acos(5/13) off the half turn
  // between the ends; the rest is an arc of about 0.79 radians, for a total of about 27.95.
  EXPECT_NEAR(Shortest(plate, {-13, 0, 0}, {13, 0, 0}), 2 * tangent + 5 * (kPi - 2 * std::acos(5. / 13)), 1e-5);
  // The end (3, 4) is itself on the rim, so there is one tangent, and the arc runs on to that
  // point.
  EXPECT_NEAR(Shortest(plate, {0, -13, 0}, {3, 4, 0}), tangent + 5 * (kPi - std::atan(0.75) - std::acos(5. / 13)),
              1e-5);
  EXPECT_NEAR(Shortest(plate, {3, 4, 0}, {-4, 3, 0}), 5 * kPi / 2, 1e-5);
}

TEST_F(GeodesicTest, APathFollowsTheRimOfABore) {
  // The two ends are a quarter turn apart at the same height, so going down into the bore's wall
  // would gain nothing over its rim.
  EXPECT_NEAR(Shortest(Extrude(Plate(), kZ * 30), {3, 4, 0}, {-4, 3, 0}), 5 * kPi / 2, 1e-5);
}

TEST_F(GeodesicTest, WhereTheRouteIsAPoorGuessBothDirectionsStillAgree) {
  const struct {
    const VekBody& shell;
    VekMathPoint first, second;
  } cases[] = {{Torus(kOrigin, kZ, 20, 6), {26, 0, 0}, {-13.5941, 4.41698, 1.8541}},
               {Cylinder(kOrigin, kZ * 30, 10), {8, -4, 30}, {-10, 0, 6}}};
  for (const auto& [shell, first, second] : cases) {
    // No closed form is at hand here, so the test asks that swapping the ends leaves the length
    // unchanged.
    EXPECT_NEAR(Shortest(shell, first, second), Shortest(shell, second, first), 1e-3);
  }
}

TEST_F(GeodesicTest, OnAFreeFormFaceAPathBendsOnlyAlongTheNormal) {
  const VekBody& hills = HeightField(100, [](double x, double y) { return 8 * std::sin(x / 20) * std::cos(y / 25); });
  const VekFace& face = *hills.GetFaces().front();
  const VekSurLimits limits = face.Get2DBoundingBox();
  const VekBody& start = Point(face.GetPoint(limits.At(0.1, 0.2)));
  const VekBody& end = Point(face.GetPoint(limits.At(0.9, 0.7)));
  const VekBody& line = Run(VekCreateTopGeodesicPtPt(factory, top_data, start, end, hills));
  EXPECT_THAT(line.GetSingleWire()->GetEndPoint(), IsAt(end.GetVertices().front()->GetPosition()));
  const VekPCurveSpan span = *line.GetEdges().front()->GetPCurveOn(face);
  for (int i = 0; i <= 20; ++i) {
    const VekCrvParam param = span.At(i / 20.0);
    // Rejection takes away the part of the second derivative along the normal. What is left would
    // show sideways bending, and also a change of speed, so the parameter must run evenly along
    // the curve.
    EXPECT_LT(span.curve->Eval(param, 2).d2.Rejection(face.GetNormal(span.curve->EvalUV(param))).Norm(), 1e-5);
  }
}

TEST_F(GeodesicTest, TheOperatorGivesAWireThatLiesOnTheShell) {
  const VekBody& start = Point({0, -13, 0});
  // The shift to x = 1 breaks the tie between the two ways round the plate's hole. On the box the
  // same points lie on opposite sides, 3 below the top.
  const VekBody& end = Point({1, 13, 0});
  for (const VekBody* shell : {&Plate(), &Box({-20, -13, -20}, {20, 13, 3})}) {
    const auto geodesic = VekCreateTopGeodesicPtPt(factory, top_data, start, end, *shell);
    const VekBody& line = Run(geodesic);
    EXPECT_NEAR(Length(line), geodesic->GetLength(), 1e-6);
    EXPECT_LT(line.GetSingleWire()->GetMaxGap(), 1e-5);
    EXPECT_EQ(line.GetRelationTo(*shell), VekBodyRelation::kLyingOn);
    EXPECT_TRUE(AccountsFor(journal, line, {&start, &end, shell}));
  }
}

TEST_F(GeodesicTest, PointsThatAreOffTheShellOrNotJoinedAreRefused) {
  const VekBody& two = Group({Face(Rectangle(kOrigin, 5, 5)), Face(Rectangle({10, 0, 0}, 5, 5))});
  const VekBody &start = Point({1, 1, 0}), &apart = Point({11, 1, 0}), &off = Point({1, 1, 3});
  // The operator is made inside the lambda, so an error from its creation counts as well as one
  // from Run.
  EXPECT_TRUE(FailsCleanly([&] { VekCreateTopGeodesicPtPt(factory, top_data, start, apart, two)->Run(); },
                           "TopOpIntNoGeodesic"));
  EXPECT_TRUE(
      FailsCleanly([&] { VekCreateTopGeodesicPtPt(factory, top_data, start, off, two)->Run(); }, "TopOpInNotLyingOn"));
}

}  // namespace
