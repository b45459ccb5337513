#include <korvex/nesting/nesting_context.h>
#include <vek/math/exact_arithmetic.h>

#include <cmath>

#include "printing/contours/part_contours.h"
#include "support/fixtures.h"

namespace {

class PartContoursTest : public KernelTest {
 protected:
  PartContoursTest() {
    exact.SetMaxCoord(1000);
    context =
        std::make_unique<VekNestingGeometryContext>(exact, top_data.GetSoftwareConfiguration(), factory.GetTolerance());
  }

  VekNestingPolygonSet Contour(const VekBody& body, double spacing, double sag) {
    const VekPartContours contours(factory, top_data.GetSoftwareConfiguration(), *context, sag);
    VekNestingPolygonSet contour;
    EXPECT_TRUE(LeavesNothingBehind([&] { contour = contours.ComputePartContour({&body}, spacing, false); }));
    return contour;
  }

  VekPolyExactArithmetic exact{VekPolyExactArithmetic::Mode::kGrid};
  std::unique_ptr<VekNestingGeometryContext> context;
};

// An outer loop grows by the exact parallel of its wire: the grown circle's chords end on the circle of radius 6,
// which an offset of the chords of the first circle would overshoot.
TEST_F(PartContoursTest, ACircleGrowsIntoACircle) {
  const VekNestingPolygonSet contour = Contour(Cylinder({10, 10, 0}, {0, 0, 4}, 5), 2, 0.05);
  ASSERT_EQ(contour.GetMembers().size(), 1u);
  const std::vector<VekMathPoint>& points = contour.GetMembers().front().polygon.GetPoints();
  ASSERT_GE(points.size(), 16u);
  for (const VekMathPoint& p : points) EXPECT_NEAR(std::hypot(p.x - 10, p.y - 10), 6, 1e-3);
  EXPECT_TRUE(contour.GetMembers().front().polygon.IsCounterClockwise());
}

// Corners are extended: a block's footprint stays a rectangle, a half spacing larger on every side.
TEST_F(PartContoursTest, ABlockGrowsIntoARectangle) {
  const VekNestingPolygonSet contour = Contour(Box({0, 0, 0}, {10, 20, 5}), 3, 0.1);
  ASSERT_EQ(contour.GetMembers().size(), 1u);
  const std::vector<VekMathPoint>& points = contour.GetMembers().front().polygon.GetPoints();
  EXPECT_EQ(points.size(), 4u);
  EXPECT_NEAR(contour.GetArea(), 13 * 23, 1e-6);
  for (const VekMathPoint& p : points) {
    EXPECT_NEAR(std::abs(p.x - 5), 6.5, 1e-6);
    EXPECT_NEAR(std::abs(p.y - 10), 11.5, 1e-6);
  }
}

}  // namespace
