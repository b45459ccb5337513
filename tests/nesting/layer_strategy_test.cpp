/*
 * Checks a strategy that fills a tray with parts in horizontal layers. Each test builds parts with
 * a contour, a height range and a count, runs the strategy, and compares the number of placements
 * or their levels with what the tray can hold. Where parts are placed in several layers or
 * stacked, a shared check also looks for parts that leave the tray or run into each other. It
 * finds the part of a placement by index, so it needs the strategy's own list of parts.
 */
#include "placement_checks.h"

#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <set>

namespace {

using nesting_test::Rectangle;

class LayerStrategyTest : public ::testing::Test {
 protected:
  VekNesting2DPart Block(double x, double y, double height, int count) {
    VekNesting2DPart part(context_, Rectangle(0, 0, x, y), {0, VekPI / 2}, 0, count);
    part.SetHeightRange(0, height);
    return part;
  }

  // The parts as placed: inside the tray, and where their heights overlap, their contours apart.
  void ExpectSoundStack(const std::vector<VekNesting2DPart>& parts, const std::vector<VekNestingPlacement>& placements,
                        const VekMathBox& tray) {
    std::vector<VekMathBox> boxes;
    std::vector<VekPolyPolygon2D> regions;
    for (const VekNestingPlacement& placement : placements) {
      const VekNesting2DPart& part = parts[placement.part];
      VekMathBox placed;
      for (const VekMathPoint& corner : part.GetContourBox(0).GetCorners())
        placed.AddInside(placement.transformation * corner);
      EXPECT_TRUE(tray.Inflated(1e-9).IsContaining(placed));
      const VekPolyPolygon2D region = nesting_test::PlacedRegion(part.GetBaseContour(), placement.transformation);
      // Each part is compared with those placed before it, so every pair is met once. Parts that
      // merely touch in height, one standing on the other, may share the same ground.
      for (std::size_t other = 0; other < boxes.size(); ++other)
        if (placed.Intersection(boxes[other]).GetSize().z > 1e-9) {
          EXPECT_LT(nesting_test::OverlapDepth(region, regions[other]), 1e-4);
        }
      boxes.push_back(placed);
      regions.push_back(region);
    }
  }

  VekNestingGeometryContext context_ = nesting_test::GridContext();
};

TEST_F(LayerStrategyTest, EqualBlocksFillThreeLayers) {
  const VekMathBox tray(0, 41, 0, 41, 0, 35);
  // Two blocks of 20 fit along each side of 41, so a layer takes 4, and three layers of 10 fit
  // under 35. That makes 12 of the 20 blocks.
  VekNestingLayerStrategy strategy(&context_, tray, {}, {Block(20, 20, 10, 20)}, 0);
  const std::vector<VekNesting2DPart> parts = strategy.GetParts();
  const std::vector<VekNestingPlacement> placements = strategy.Run();
  ASSERT_EQ(placements.size(), 12u);
  std::set<double> levels;
  for (const VekNestingPlacement& placement : placements) levels.insert(placement.transformation.GetVector().z);
  EXPECT_EQ(levels, (std::set<double>{0, 10, 20}));
  ExpectSoundStack(parts, placements, tray);
}

TEST_F(LayerStrategyTest, ShortPartsStackWithinALayer) {
  const VekMathBox tray(0, 41, 0, 21, 5, 17);
  // Two short parts need 4 + 4 + spacing, which stays within the tall part's 10 up to a spacing of
  // 2. At 3 they would need 11, and two blocks side by side would need 43 of the 41 along x. The
  // tray starts at z = 5, so levels cannot be taken to begin at 0.
  for (double spacing : {0.0, 1.0, 3.0}) {
    VekNestingLayerStrategy strategy(&context_, tray, {}, {Block(20, 20, 10, 1), Block(20, 20, 4, 6)}, spacing);
    const std::vector<VekNesting2DPart> parts = strategy.GetParts();
    const std::vector<VekNestingPlacement> placements = strategy.Run();
    ExpectSoundStack(parts, placements, tray);
    int short_parts = 0;
    for (const VekNestingPlacement& placement : placements) short_parts += placement.part == 1;
    // Beside the tall part, short ones stack while two of them and the spacing stay within its height.
    if (spacing <= 2) {
      EXPECT_GE(short_parts, 2) << spacing;
    }
    EXPECT_LE(short_parts, 6);
  }
}

TEST_F(LayerStrategyTest, PartsStandOnTheirLevelWhateverTheirHeightRange) {
  // Contours that are no rectangles go through patterns and contour placement; the parts' bottoms stand at 2.
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  const VekMathBox tray(0, 60, 0, 50, 0, 35);
  VekNesting2DPart part(context_, ell, {0, VekPI / 2, VekPI, 3 * VekPI / 2}, 0, 40);
  part.SetHeightRange(2, 12);
  VekNestingLayerStrategy strategy(&context_, tray, {}, {part}, 1);
  const std::vector<VekNesting2DPart> parts = strategy.GetParts();
  const std::vector<VekNestingPlacement> placements = strategy.Run();
  EXPECT_GE(placements.size(), 3 * 8u);
  ExpectSoundStack(parts, placements, tray);
  std::set<double> levels;
  // A part's bottom lies at z = 2 in its own coordinates, so adding 2 to the shift gives the level
  // it stands on. Layers follow each other by the height of 10 and the spacing of 1; a fourth at
  // 33 would reach 43, above the tray's 35.
  for (const VekNestingPlacement& placement : placements) levels.insert(placement.transformation.GetVector().z + 2);
  EXPECT_EQ(levels, (std::set<double>{0, 11, 22}));
}

TEST_F(LayerStrategyTest, ATrayLowerThanEveryPartTakesNone) {
  VekNestingLayerStrategy strategy(&context_, VekMathBox(0, 41, 0, 41, 0, 9), {}, {Block(20, 20, 10, 3)}, 0);
  EXPECT_TRUE(strategy.Run().empty());
}

TEST_F(LayerStrategyTest, FlatPartsEndTheRun) {
  // A layer of no height does not raise the next level, so layers could pile up in one place until
  // all 30 parts were used. The run has to stop after a single layer of 2 by 2.
  VekNestingLayerStrategy strategy(&context_, VekMathBox(0, 41, 0, 41, 0, 9), {}, {Block(20, 20, 0, 30)}, 0);
  EXPECT_EQ(strategy.Run().size(), 4u);
}

}  // namespace
