#include <korvex/nesting/nesting_context.h>
#include <vek/base/levels.h>
#include <vek/math/constants.h>
#include <vek/math/exact_arithmetic.h>

#include <algorithm>
#include <cmath>

#include "kit/fixtures.h"
#include "printing/contours/part_contours.h"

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

  // With the parallel tessellation the grown wire's chords are those of its own parallel at the sag.
  const VekPartContours parallel(factory, top_data.GetSoftwareConfiguration(), *context, 0.05, {true, false});
  const VekNestingPolygonSet enclosing = parallel.ComputePartContour({&Cylinder({10, 10, 0}, {0, 0, 4}, 5)}, 2, false);
  ASSERT_EQ(enclosing.GetMembers().size(), 1u);
  for (const VekMathPoint& p : enclosing.GetMembers().front().polygon.GetPoints())
    EXPECT_NEAR(std::hypot(p.x - 10, p.y - 10), 6.05, 1e-3);
}

// A hole shrinks by half the spacing while the outline grows by it; without hole filling only the outline is left.
TEST_F(PartContoursTest, AHoleShrinksByHalfTheSpacing) {
  VekBody& frame = Extrude(Face(Rectangle({0, 0, 0}, 60, 60), {Rectangle({10, 10, 0}, 40, 40)}), {0, 0, 5});
  for (const bool fill : {true, false}) {
    const VekPartContours contours(factory, top_data.GetSoftwareConfiguration(), *context, 0.1);
    VekNestingPolygonSet contour;
    EXPECT_TRUE(LeavesNothingBehind([&] { contour = contours.ComputePartContour({&frame}, 4, fill); }));
    ASSERT_EQ(contour.GetMembers().size(), fill ? 2u : 1u) << fill;
    for (const VekNestingPolygonSetMember& member : contour.GetMembers()) {
      const VekNestingPolygon& polygon = member.polygon;
      const VekMathBox box = polygon.GetBox();
      if (member.kind > 0) {
        EXPECT_TRUE(polygon.IsCounterClockwise());
        EXPECT_NEAR(box.GetLow().x, -2, 1e-6);
        EXPECT_NEAR(box.GetHigh().y, 62, 1e-6);
        EXPECT_NEAR(std::abs(polygon.GetArea()), 64.0 * 64.0, 1e-6);
      } else {
        EXPECT_FALSE(polygon.IsCounterClockwise());
        EXPECT_NEAR(box.GetLow().x, 12, 1e-6);
        EXPECT_NEAR(box.GetHigh().y, 48, 1e-6);
        EXPECT_NEAR(std::abs(polygon.GetArea()), 36.0 * 36.0, 1e-6);
      }
    }
  }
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

// The least distance from a point to the edges of a polygon.
double DistanceToEdges(const std::vector<VekMathPoint>& polygon, const VekMathPoint2D& centre) {
  double least = 1e300;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const VekMathPoint2D a(polygon[i].x, polygon[i].y),
        b(polygon[(i + 1) % polygon.size()].x, polygon[(i + 1) % polygon.size()].y);
    const VekMathVector2D ab = b - a;
    const double u = std::clamp((centre - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
    least = std::min(least, (a + u * ab).DistanceTo(centre));
  }
  return least;
}

// By default chords cut a circle by up to the sag. The external tessellation runs round it along its tangents, and
// the parallel one along the chords of its parallel at the sag: both enclose it and stay within a few sags of it.
TEST_F(PartContoursTest, TheSwitchedTessellationsEncloseCurves) {
  const VekBody& cylinder = Cylinder({10, 10, 0}, {0, 0, 4}, 5);
  const double sag = 0.1;
  for (const VekPartContours::Switches switches :
       {VekPartContours::Switches{}, VekPartContours::Switches{false, true}, VekPartContours::Switches{true, false}}) {
    SCOPED_TRACE(testing::Message() << "parallel " << switches.parallel << ", external " << switches.external);
    const bool external = switches.parallel || switches.external;
    const VekPartContours contours(factory, top_data.GetSoftwareConfiguration(), *context, sag, switches);
    VekNestingPolygonSet contour;
    EXPECT_TRUE(LeavesNothingBehind([&] { contour = contours.ComputePartContour({&cylinder}, 0, false); }));
    ASSERT_EQ(contour.GetMembers().size(), 1u);
    const std::vector<VekMathPoint>& points = contour.GetMembers().front().polygon.GetPoints();
    const double inside = DistanceToEdges(points, {10, 10});
    double outside = 0;
    for (const VekMathPoint& p : points) outside = std::max(outside, std::hypot(p.x - 10, p.y - 10));
    if (external) {
      EXPECT_GE(inside, 5 - 1e-6);
      EXPECT_LE(outside, 5 + 2 * sag);
      EXPECT_GT(contour.GetArea(), VekPI * 25);
    } else {
      EXPECT_LT(inside, 5 - 1e-3);
      EXPECT_NEAR(outside, 5, 1e-6);
      EXPECT_LT(contour.GetArea(), VekPI * 25);
    }
  }
}

}  // namespace
