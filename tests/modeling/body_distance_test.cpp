/*
 * Checks the smallest distance between two bodies, and the extreme of one body along a direction,
 * against values worked out by hand. Each query returns a number together with the cell that
 * carries the point, and the tests look at both. A free-form surface has no closed answer to
 * compare with, so there the two queries are held against each other.
 */
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/analysis/body_extremum.h>
#include <vek/topology/topology.h>

#include "kit/fixtures.h"
#include "kit/measures.h"

namespace {

using BodyDistanceTest = KernelTest;

TEST_F(BodyDistanceTest, FindsBothPointsAndTheLowestCells) {
  struct Case {
    const VekBody &first, &second;
    VekMathPoint on_first, on_second;
    std::array<int, 2> dimensions;
  };
  const VekBody& washer = Face(Rectangle({-5, -5, 0}, 10, 10), {Circle(kOrigin, kZ, 2)});
  // Dimensions are 0 for a vertex, 1 for an edge and 2 for a face. Point (0, 1, 2) hangs over the
  // washer's hole of radius 2, so it must find (0, 2, 0) on the rim, an edge, while (3, 4, 2) is 5
  // from the axis and lands on the face.
  for (const auto& [first, second, on_first, on_second, dimensions] : {
           Case{Point({6, 8, 1}), Circle(kOrigin, kZ, 5), {6, 8, 1}, {3, 4, 0}, {0, 1}},
           Case{Polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}), Point({7, -1, 0}), {5, 0, 0}, {7, -1, 0}, {0, 0}},
           Case{Point({3, 4, 2}), washer, {3, 4, 2}, {3, 4, 0}, {0, 2}},
           Case{Point({0, 1, 2}), washer, {0, 1, 2}, {0, 2, 0}, {0, 1}},
           Case{Point({1, 5, 5}), Box(kOrigin, {9, 9, 9}), {1, 5, 5}, {0, 5, 5}, {0, 2}},
           Case{Line({-4, 0, 0}, {4, 0, 0}), Circle({1, 0, 5}, kY + kX, 2), {1, 0, 0}, {1, 0, 3}, {1, 1}},
           Case{Line({-9, 6, 8}, {9, 6, 8}), Sphere(kOrigin, 5), {0, 6, 8}, {0, 3, 4}, {1, 2}},
           Case{Sphere(kOrigin, 3), Sphere({3, 6, 6}, 3), {1, 2, 2}, {2, 4, 4}, {2, 2}},
           Case{Line({3, 4, -1}, {3, 4, 2}), washer, {3, 4, 0}, {3, 4, 0}, {1, 2}},
       }) {
    const VekDistanceMinBodyBody nearest = VekCreateDistanceMinTopo(first, second);
    EXPECT_NEAR(nearest.distance, on_first.DistanceTo(on_second), 1e-9);
    EXPECT_THAT(nearest.first.point, IsAt(on_first));
    EXPECT_THAT(nearest.second.point, IsAt(on_second));
    EXPECT_TRUE(first.Contains(*nearest.first.support) && second.Contains(*nearest.second.support));
    EXPECT_EQ((std::array{nearest.first.support->GetDimension(), nearest.second.support->GetDimension()}), dimensions);
  }
  EXPECT_THAT([&] { VekCreateDistanceMinTopo(washer, *VekBody::Create(factory)); },
              ThrowsKey("TopOpInInvalidGeometry"));
}

TEST_F(BodyDistanceTest, ExtremaAreExact) {
  const VekMathDirection slant(1, 2, 2);
  const auto reach = [&](const VekBody& body, VekMinMax which) {
    // The base point (3, 0, 0) projects to 1 on the unit slant (1, 2, 2) / 3, so adding 1 measures
    // from the origin: the box corner (3, 3, 3) gives 15 / 3 = 5.
    return VekCreateDirNewBodyExtremum(body, which, slant, {3, 0, 0}).value + 1;
  };
  EXPECT_NEAR(reach(Box(kOrigin, {3, 3, 3}), VekMinMax::kMax), 5, 1e-9);
  EXPECT_NEAR(reach(Sphere({0, 3, 0}, 7), VekMinMax::kMin), -5, 1e-9);
  EXPECT_NEAR(reach(Circle(kOrigin, kZ, 3), VekMinMax::kMax), std::sqrt(5), 1e-9);
  EXPECT_NEAR(reach(Torus(kOrigin, kZ, 30, 2), VekMinMax::kMax), 10 * std::sqrt(5) + 2, 1e-9);
  EXPECT_NEAR(VekCreateDirNewBodyExtremum(Torus(kOrigin, {0, 0, 1}, 30, 2), VekMinMax::kMin, kZ).value, -2, 1e-9);
}

TEST_F(BodyDistanceTest, AFreeFormSummitAgreesWithItsDistanceFromACeiling) {
  const VekBody& hills =
      HeightField(20, [](double x, double y) { return (2 + x / 20) * std::sin(x / 2) * std::sin(y / 4); });
  const VekBodyExtremum top = VekCreateDirNewBodyExtremum(hills, VekMinMax::kMax, kZ);
  EXPECT_EQ(top.support->GetDimension(), 2);
  for (const VekMathPoint& point : SamplePoints(hills, 40)) EXPECT_LE(point.z, top.value);
  // The height function stays within 3 for x up to 20, well under the ceiling at 9, so the
  // shortest way is straight up from the summit.
  EXPECT_NEAR(VekCreateDistanceMinTopo(hills, Face(Rectangle({-1, -1, 9}, 22, 22))).distance, 9 - top.value, 1e-7);
}

}  // namespace
