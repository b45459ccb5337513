#include "placement_checks.h"

#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/base/levels.h>

namespace {

using nesting_test::Rectangle;

class PolygonSetTest : public ::testing::Test {
 protected:
  VekNestingGeometryContext context_ = nesting_test::GridContext();
};

int CountWithPoints(const VekNestingPolygonSet& set, int points) {
  int count = 0;
  for (const VekNestingPolygonSetMember& member : set.GetMembers()) count += member.polygon.GetNbPoints() == points;
  return count;
}

TEST_F(PolygonSetTest, EmptyOperands) {
  const VekNestingPolygonSet square = Rectangle(0, 0, 1, 1), empty;
  EXPECT_DOUBLE_EQ(UnitePolygonSets(context_, empty, square).GetArea(), 1);
  EXPECT_DOUBLE_EQ(XorPolygonSets(context_, empty, square).GetArea(), 1);
  EXPECT_TRUE(SubtractPolygonSets(context_, empty, square).IsEmpty());
  EXPECT_TRUE(IntersectPolygonSets(context_, square, empty).IsEmpty());
  EXPECT_DOUBLE_EQ(SubtractPolygonSets(context_, square, empty).GetArea(), 1);
  EXPECT_TRUE(UnitePolygonList(context_, {}).IsEmpty());
}

TEST_F(PolygonSetTest, WhereRegionsTouchBarsAndPointsRemain) {
  // A strip of free positions less two squares that leave only a line between them.
  const VekNestingPolygonSet free = Rectangle(0, 0, 10, 4);
  const VekNestingPolygonSet left = Rectangle(-1, -1, 5, 5), right = Rectangle(5, -1, 11, 5);
  const VekNestingPolygonSet line = SubtractPolygonSets(context_, SubtractPolygonSets(context_, free, left), right);
  EXPECT_NEAR(line.GetArea(), 0, 1e-12);
  ASSERT_EQ(CountWithPoints(line, 2), 1);
  for (const VekNestingPolygonSetMember& member : line.GetMembers()) {
    EXPECT_EQ(member.kind, 1);
    for (const VekMathPoint& point : member.polygon.GetPoints()) EXPECT_EQ(point.x, 5);
  }
  // As regions only, the line is gone; so are touching squares' common sides in an intersection.
  EXPECT_TRUE(IntersectPolygonSets(context_, left, right, true).IsEmpty());
  EXPECT_TRUE(PolygonSetsAreDisjoint(context_, left, right));
  EXPECT_FALSE(PolygonSetsAreDisjoint(context_, left, Rectangle(4, 0, 6, 1)));
  const VekNestingPolygonSet corner = IntersectPolygonSets(context_, Rectangle(0, 0, 1, 1), Rectangle(1, 1, 2, 2));
  EXPECT_EQ(CountWithPoints(corner, 1), 1);
}

TEST_F(PolygonSetTest, HolesKeepTheirKindAndOrientationIsRead) {
  // The outer boundary given clockwise and the hole counter-clockwise: kinds, not orientations, say what is a hole.
  VekNestingPolygonSet frame;
  frame.AddPolygon(1, true,
                   VekNestingPolygon(std::vector<VekMathPoint>{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}));
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(2, 8, 2, 8, 0, 0)));
  const VekNestingPolygonSet united = UnitePolygonSets(context_, frame, Rectangle(20, 0, 21, 1));
  EXPECT_DOUBLE_EQ(united.GetArea(), 64 + 1);
  EXPECT_FALSE(united.ContainsPoint({5, 5, 0}, false));
  const VekNestingPolygonSet widened = OffsetPolygonSet(context_, frame, 1);
  EXPECT_NEAR(widened.GetArea(), 12 * 12 - 4 * 4, 1e-9);  // the hole narrows as the frame widens
}

TEST_F(PolygonSetTest, OlderLevelsKeepOneLoop) {
  VekNestingGeometryContext old(VekPolyExactArithmetic(VekPolyExactArithmetic::Mode::kGrid),
                                GetNoxSoftwareConfiguration(VekNoxVersionLevel_Nesting_PolygonSet - 10),
                                VekTolerance());
  const VekNestingPolygonSet two = UnitePolygonSets(old, Rectangle(0, 0, 1, 1), Rectangle(3, 0, 4, 1));
  EXPECT_EQ(two.GetNbPolygons(), 1);
  EXPECT_EQ(UnitePolygonSets(context_, Rectangle(0, 0, 1, 1), Rectangle(3, 0, 4, 1)).GetNbPolygons(), 2);

  // Conversion reads first loops only: every face's, or below the polygon-set level the first face's.
  VekPolyPolygon2D faces;
  const int framed = faces.AddFace(faces.AddLoop(std::vector<VekMathPoint2D>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
  faces.FaceAddLoop(framed, faces.AddLoop(std::vector<VekMathPoint2D>{{1, 1}, {1, 3}, {3, 3}, {3, 1}}));
  faces.AddFace(faces.AddLoop(std::vector<VekMathPoint2D>{{6, 0}, {7, 0}, {7, 1}, {6, 1}}));
  const VekNestingPolygonSet outers = ConvertPolyPolygonToSet(context_.GetConfiguration(), faces, 0);
  ASSERT_EQ(outers.GetNbPolygons(), 2);
  EXPECT_DOUBLE_EQ(outers.GetArea(), 17);
  const VekNestingPolygonSet first = ConvertPolyPolygonToSet(old.GetConfiguration(), faces, 0);
  ASSERT_EQ(first.GetNbPolygons(), 1);
  EXPECT_DOUBLE_EQ(first.GetArea(), 16);
}

TEST_F(PolygonSetTest, WindingRebuildAndSnapping) {
  // A figure of eight: both lobes wind once, in opposite senses.
  const VekNestingPolygon eight(std::vector<VekMathPoint>{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  EXPECT_DOUBLE_EQ(RebuildPolygonByWindingNumber(context_, eight).GetArea(), 2);
  VekMathPoint point(0.1, 0.2, 0.3);
  const VekNestingGeometryContext raw(VekPolyExactArithmetic(), nullptr, VekTolerance());
  raw.SnapPointToGrid(point);
  EXPECT_EQ(point, VekMathPoint(0.1, 0.2, 0.3));
  context_.SnapPointToGrid(point);
  EXPECT_NE(point.x, 0.1);
  EXPECT_NEAR(point.x, 0.1, context_.GetExactArithmetic().GetGridStep());
}

// The forbidden positions of a square about a frame: the hole is free where the square fits in it.
TEST_F(PolygonSetTest, NoFitPolygonOfAFrameFreesItsHole) {
  VekNestingPolygonSet frame = Rectangle(0, 0, 60, 60);
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(10, 50, 10, 50, 0, 0)));
  const VekNestingPolygonSet block = Rectangle(0, 0, 15, 15);
  const VekNestingPolygonSet forbidden = ComputeNoFitPolygonSet(context_, frame, block, false);
  const VekNestingPolygonSet solid = ComputeNoFitPolygonSet(context_, frame, block, true);
  // Outside: the frame widened by the block, 75 x 75; the hole frees 25 x 25 positions.
  EXPECT_NEAR(solid.GetArea(), 75 * 75, 1e-9);
  EXPECT_NEAR(forbidden.GetArea(), 75 * 75 - 25 * 25, 1e-9);
  EXPECT_FALSE(forbidden.ContainsPoint({20, 20, 0}, true));
  EXPECT_TRUE(solid.ContainsPoint({20, 20, 0}, true));
  EXPECT_TRUE(forbidden.ContainsPoint({5, 5, 0}, true));
  // A block larger than the hole has nowhere to go in it.
  EXPECT_NEAR(ComputeNoFitPolygonSet(context_, frame, Rectangle(0, 0, 45, 45), false).GetArea(), 105 * 105, 1e-9);
}

TEST_F(PolygonSetTest, RepeatedAndAlignedPointsChangeNothing) {
  const VekNestingPolygon plain(VekMathBox(0, 2, 0, 2, 0, 0));
  const VekNestingPolygon padded(std::vector<VekMathPoint>{
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}});
  const VekNestingPolygon unit(VekMathBox(0, 1, 0, 1, 0, 0));
  EXPECT_NEAR(ComputePolygonNoFitPolygon(padded, unit).GetArea(), 9, 1e-12);
  EXPECT_NEAR(ComputePolygonNoFitPolygon(unit, padded).GetArea(), 9, 1e-12);
  EXPECT_NEAR(ComputePolygonNoFitPolygon(plain, unit).GetArea(), 9, 1e-12);
  // An orbiting contour without area has no triangle, and so no forbidden position.
  const VekNestingPolygon flat(std::vector<VekMathPoint>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  EXPECT_TRUE(ComputePolygonNoFitPolygon(plain, flat).IsEmpty());
}

// The inner-fit region of an L-shaped hole accepts only positions within it, and is closed.
TEST_F(PolygonSetTest, InnerFitOfAConcaveHoleStaysInside) {
  const VekNestingPolygon ell(std::vector<VekMathPoint>{
      {0, 0, 0}, {0, 30, 0}, {10, 30, 0}, {10, 10, 0}, {30, 10, 0}, {30, 0, 0}});  // clockwise, as a hole
  const VekNestingPolygon square(VekMathBox(0, 4, 0, 4, 0, 0));
  const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(ell, square);
  // Two arms of 26 x 6 positions sharing a 6 x 6 corner.
  EXPECT_NEAR(fit.GetArea(), 2 * 26 * 6 - 36, 1e-9);
  for (const VekNestingPolygonSetMember& member : fit.GetMembers()) {
    EXPECT_GE(member.polygon.GetNbPoints(), 3);
    for (const VekMathPoint& point : member.polygon.GetPoints())
      for (const VekMathPoint& corner :
           {point, point + VekMathVector(4, 0, 0), point + VekMathVector(0, 4, 0), point + VekMathVector(4, 4, 0)})
        EXPECT_TRUE(corner.x >= 0 && corner.y >= 0 && (corner.x <= 10 || corner.y <= 10) && corner.x <= 30 &&
                    corner.y <= 30)
            << corner.x << " " << corner.y;
  }
}

}  // namespace
