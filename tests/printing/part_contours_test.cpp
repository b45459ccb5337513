#include <korvex/nesting/nesting_context.h>
#include <vek/base/levels.h>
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
    return Contour({&body}, spacing, sag, *context, top_data.GetSoftwareConfiguration());
  }
  VekNestingPolygonSet Contour(const std::vector<const VekBody*>& bodies, double spacing, double sag,
                               const VekNestingGeometryContext& at, const VekSoftwareConfiguration* configuration) {
    const VekPartContours contours(factory, configuration, at, sag);
    VekNestingPolygonSet contour;
    EXPECT_TRUE(LeavesNothingBehind([&] { contour = contours.ComputePartContour(bodies, spacing, false); }));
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

// Before polygon sets, separate outlines were merged into one wire through the union that closes the gap between
// them; from then on they stay apart.
TEST_F(PartContoursTest, OlderLevelsMergeSeparateOutlines) {
  const std::vector<const VekBody*> blocks = {&Box({0, 0, 0}, {10, 10, 5}), &Box({13, 0, 0}, {23, 10, 5})};
  const VekNestingPolygonSet apart = Contour(blocks, 0, 0.1, *context, top_data.GetSoftwareConfiguration());
  EXPECT_EQ(apart.GetMembers().size(), 2u);
  EXPECT_NEAR(apart.GetArea(), 200, 1e-6);

  for (const short level : {short(VekNoxVersionLevel_Nesting_PolygonSet - 10),
                            short(VekNoxVersionLevel_Nesting_ActivateBooleanOpWithTolerance - 10)}) {
    SCOPED_TRACE(level);
    const VekRef<VekSoftwareConfiguration> older = VekCreateSoftwareConfiguration();
    older->SetLevel(level);
    const VekNestingGeometryContext older_context(exact, older.Get(), factory.GetTolerance());
    for (const double spacing : {0.0, 2.0}) {
      const VekNestingPolygonSet merged = Contour(blocks, spacing, 0.1, older_context, older.Get());
      ASSERT_EQ(merged.GetMembers().size(), 1u);
      // The two blocks and the gap between them, grown by half the spacing on every side.
      const double h = spacing / 2;
      EXPECT_NEAR(merged.GetArea(), (23 + 2 * h) * (10 + 2 * h), 1e-6);
      const VekMathBox box = merged.GetBox();
      EXPECT_NEAR(box.GetLow().x, -h, 1e-6);
      EXPECT_NEAR(box.GetHigh().x, 23 + h, 1e-6);
    }
  }
}

}  // namespace
