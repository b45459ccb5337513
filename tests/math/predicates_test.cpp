/*
 * Checks the exact geometric predicates, the coordinate grid and the oriented boxes in two and
 * three dimensions. The predicates are tried on points a single rounding unit away from a
 * degenerate position, where plain floating-point signs go wrong. The boxes are built from points
 * of known shapes after a rotation, so area, centre, extents and axes can be compared with the
 * unrotated figures.
 */
#include <gtest/gtest.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/math/obb.h>
#include <vek/math/obb2d.h>
#include <vek/math/transformation.h>
#include <vek/math/transformation2d.h>

namespace {

using Exact = VekPolyExactArithmetic;

TEST(ExactArithmeticTest, SignsAreRightOneUlpFromDegeneracy) {
  // This is the spacing of doubles from 0.5 up to 1, so every x and y below is represented
  // exactly.
  constexpr double kUlp = 0x1p-53;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      const double x = 0.5 + i * kUlp, y = 0.5 + j * kUlp;
      const int above_diagonal = (j > i) - (j < i);
      EXPECT_EQ(Exact::Orientation2D({x, y}, {12, 12}, {24, 24}), above_diagonal);
      // The three other points span the vertical plane x = y, so the height 0.1 has no influence
      // and the sign matches the planar case.
      EXPECT_EQ(Exact::Orientation3D({x, y, 0.1}, {12, 12, 0.3}, {24, 24, 0.7}, {12, 12, 5.1}), above_diagonal);
    }
  }
  // The three fixed points are corners of a rectangle, so its fourth corner (0.1, 0.7) lies
  // exactly on their circle. A slightly smaller y is inside, a larger one outside.
  for (const auto& [y, inside] : {std::pair(0.7, 0), {std::nextafter(0.7, 0), 1}, {std::nextafter(0.7, 1), -1}}) {
    EXPECT_EQ(Exact::InCircle({0.1, 0.2}, {30.3, 0.2}, {30.3, 0.7}, {0.1, y}), inside);
  }
}

TEST(ExactArithmeticTest, GridValuesAddExactlyEvenFarAway) {
  Exact exact(Exact::Mode::kGrid);
  exact.SetMaxCoord(300);
  EXPECT_EQ(exact.GetGridStep(), 0x1p-21);
  const double sum = exact.Grid(0.1) + exact.Grid(1e7 / 3);
  EXPECT_EQ(exact.Grid(sum), sum);
  // Doubles near 1e30 are 2^47 apart, so the value is already a multiple of the step and must stay
  // as it is.
  EXPECT_EQ(exact.Grid(1e30), 1e30);
  EXPECT_EQ(Exact().Grid(0.1), 0.1);
}

TEST(OrientedBoxTest, FindsATurnedRectangle) {
  const auto turn = VekMathTransformation2D::Rotation({7, 1}, 0.4);
  std::vector<VekMathPoint2D> points;
  for (const VekMathPoint2D& p : {VekMathPoint2D(1, 0), {9, 0}, {10, 1}, {10, 4}, {0, 4}, {0, 1}, {5, 2}, {5, 4}}) {
    points.push_back(turn * p);
  }
  const VekMathOBB2D box(points);
  // Before the turn the points fill a 10 by 4 rectangle whose two lower corners are cut off.
  EXPECT_NEAR(box.Area(), 40, 1e-9);
  EXPECT_NEAR(box.GetCenter().DistanceTo(turn * VekMathPoint2D(5, 2)), 0, 1e-9);
  EXPECT_NEAR(VekMathOBB2D(std::span(points).first(2)).GetHalfSizes().x, 4, 1e-12);
}

TEST(OrientedBoxTest, FindsATurnedBoxWithRightHandedAxes) {
  const auto turn = VekMathTransformation::ComputeMatrixFromEulerAngles(0.9, 0.3, 2.1);
  for (const VekMathVector& size : {VekMathVector(10, 4, 2), {3, 3, 3}, {5, 2, 0}, {5, 0, 0}, {0, 0, 0}}) {
    std::vector<VekMathPoint> points;
    for (const VekMathPoint& corner : VekMathBox(VekMathO, VekMathO + size).GetCorners())
      points.push_back(turn * corner);
    const VekMathOBB box(points);
    EXPECT_NEAR(box.Volume(), size.x * size.y * size.z, 1e-9);
    // The diagonal does not depend on the order in which the box lists its axes, which is open for
    // the cube and the flat sizes.
    EXPECT_NEAR(2 * box.GetHalfExtents().Norm(), size.Norm(), 1e-9);
    EXPECT_TRUE(box.GetAxis().IsRightHanded());
  }
}

}  // namespace
