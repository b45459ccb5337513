/*
 * Checks nesting polygons, and the sets that group them, against values worked out by hand. The
 * polygon tests go from area, centroid and box through translation and rotation to point and box
 * queries. The set tests add outer contours and holes in turn and read back groups, areas and
 * containment. The last test follows the cached 2D conversion of a set through copying,
 * translating and moving. Its order matters: the conversion is requested before the copy is made,
 * so that there is something to share.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/math/constants.h>
#include <vek/math/line.h>

#include <cmath>

namespace {

// The points run counterclockwise from the lower left corner. The clockwise form reverses the
// whole list, so its first point is the upper left corner instead.
VekNestingPolygon Square(double x0, double y0, double side, bool clockwise = false) {
  std::vector<VekMathPoint> points{{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
  if (clockwise) std::reverse(points.begin(), points.end());
  return VekNestingPolygon(std::move(points));
}

TEST(NestingPolygon, AreaAndCentroidInEitherOrientationAndAnywhere) {
  for (const bool clockwise : {false, true}) {
    // The square spans x from -7 to -5 and y from 2 to 4, so its centre is (-6, 3). Only the
    // orientation flag may differ between the two rounds; the area stays positive for clockwise
    // points too.
    const VekNestingPolygon square = Square(-7, 2, 2, clockwise);
    EXPECT_EQ(square.IsCounterClockwise(), !clockwise);
    EXPECT_DOUBLE_EQ(square.GetArea(), 4);
    EXPECT_DOUBLE_EQ(square.GetCentroid().x, -6);
    EXPECT_DOUBLE_EQ(square.GetCentroid().y, 3);
    EXPECT_DOUBLE_EQ(square.GetBoxArea(), 4);
  }
  // An L of three unit squares: centroid by hand.
  const VekNestingPolygon ell({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}});
  EXPECT_DOUBLE_EQ(ell.GetArea(), 3);
  // The unit squares have their centres at x = 0.5, 1.5 and 0.5, which average 2.5 / 3 = 5/6.
  EXPECT_DOUBLE_EQ(ell.GetCentroid().x, 5.0 / 6);
  EXPECT_DOUBLE_EQ(ell.GetLargerExtent(), 2);

  // Two points enclose nothing, yet the centroid is still defined: it falls back to the middle of
  // the segment rather than dividing by a zero area.
  const VekNestingPolygon bar(std::vector<VekMathPoint>{{0, 0, 0}, {4, 2, 0}});
  EXPECT_EQ(bar.GetArea(), 0);
  EXPECT_EQ(bar.GetCentroid(), VekMathPoint(2, 1, 0));
  EXPECT_DOUBLE_EQ(bar.GetLargerExtent(), 4);
  EXPECT_DOUBLE_EQ(bar.GetSmallerExtent(), 2);
  const VekNestingPolygon none;
  EXPECT_TRUE(none.GetBox().IsEmpty());
  EXPECT_EQ(none.GetArea(), 0);
}

TEST(NestingPolygon, BoxPolygonTranslationAndTransformation) {
  VekNestingPolygon box(VekMathBox(0, 3, 0, 1, -1, 2));
  EXPECT_TRUE(box.IsCounterClockwise());
  EXPECT_TRUE(box.IsAxisAlignedRectangle());
  // The polygon keeps the z range of the box it was built from, although its points lie at z = 0.
  EXPECT_EQ(box.GetBox().GetLow().z, -1);
  box.Translate({1, 1, 0});
  EXPECT_EQ(box.GetPoints()[0], VekMathPoint(1, 1, 0));
  EXPECT_EQ(box.GetBox().GetHigh(), VekMathPoint(4, 2, 2));

  VekPolyExactArithmetic grid(VekPolyExactArithmetic::Mode::kGrid);
  grid.SetMaxCoord(1000);
  const VekMathTransformation turn =
      VekMathTransformation::Rotation(VekMathLine(VekMathPoint(0, 0, 0), VekMathVector(0, 0, 1)), VekPI / 2);
  box.Transform(grid, turn);
  EXPECT_TRUE(box.IsAxisAlignedRectangle());
  // The quarter turn takes (1, 1) to (-1, 1). The cosine of a rounded VekPI / 2 is not exactly
  // zero, so the exact comparison holds only because of the grid.
  EXPECT_EQ(box.GetPoints()[0].x, -1);  // rounded onto the grid
  EXPECT_EQ(box.GetPoints()[0].y, 1);
  EXPECT_DOUBLE_EQ(box.GetArea(), 3);
  EXPECT_EQ(box.GetBox().GetHigh().z, 0);  // rebuilt from the points
}

TEST(NestingPolygon, ContainsPoint) {
  const VekNestingPolygon square = Square(0, 0, 2);
  // The second argument asks for strictly inside: with true a point on the boundary is refused,
  // with false it is accepted.
  EXPECT_TRUE(square.ContainsPoint({1, 1, 0}, true));
  EXPECT_FALSE(square.ContainsPoint({3, 1, 0}, false));
  EXPECT_TRUE(square.ContainsPoint({2, 2, 0}, false));  // a vertex
  EXPECT_FALSE(square.ContainsPoint({2, 2, 0}, true));
  // A diagonal edge that crosses two quadrants about the point, either way round.
  const VekNestingPolygon diamond({{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}});
  const VekNestingPolygon reversed({{0, 1, 0}, {1, 2, 0}, {2, 1, 0}, {1, 0, 0}});
  // The first point lies on the edge x + y = 3, the second is the centre and the third is outside.
  for (const VekMathPoint& point : {VekMathPoint(1.5, 1.5, 0), VekMathPoint(1, 1, 0), VekMathPoint(1.9, 1.9, 0)})
    EXPECT_EQ(diamond.ContainsPoint(point, true), reversed.ContainsPoint(point, true));
  EXPECT_TRUE(diamond.ContainsPoint({1, 1, 0}, true));
  EXPECT_FALSE(diamond.ContainsPoint({1.9, 1.9, 0}, true));
  EXPECT_TRUE(square.IntersectsBox(VekMathBox(1.5, 3, 1.5, 3, -1, 1)));
  EXPECT_FALSE(square.IntersectsBox(VekMathBox(0.5, 1, 0.5, 1, -1, 1)));  // inside, no edge met
}

TEST(NestingPolygonSet, GroupsAreasAndHoles) {
  VekNestingPolygonSet set;
  set.AddPolygon(1, true, Square(0, 0, 10));
  set.AddPolygon(-1, false, Square(2, 2, 6, true));
  set.AddPolygon(1, true, Square(20, 0, 1));
  // A hole joins the group of the outer contour added before it; the next outer contour opens a
  // new group.
  EXPECT_THAT(set.GetMembers(), testing::ElementsAre(testing::Field(&VekNestingPolygonSetMember::group, 0),
                                                     testing::Field(&VekNestingPolygonSetMember::group, 0),
                                                     testing::Field(&VekNestingPolygonSetMember::group, 1)));
  // The hole counts negatively here, 100 - 36 + 1 = 65, and is left out of the outer area, 100 + 1
  // = 101.
  EXPECT_DOUBLE_EQ(set.GetArea(), 65);
  EXPECT_DOUBLE_EQ(set.GetOuterArea(), 101);
  EXPECT_EQ(set.GetBox().GetHigh().x, 21);
  EXPECT_FALSE(set.ContainsPoint({5, 5, 0}, false));  // in the hole
  EXPECT_TRUE(set.ContainsPoint({1, 1, 0}, true));
  EXPECT_FALSE(set.ContainsPoint({2, 2, 0}, true));  // the hole's vertex counts as in the hole
  EXPECT_FALSE(set.IsRectangle());
  // The centroid of the frame and the small square, weighted by area.
  EXPECT_NEAR(set.GetCentroid().x, (64 * 5 + 20.5) / 65, 1e-12);

  VekNestingPolygonSet one;
  one.AddPolygon(1, true, Square(0, 0, 1));
  EXPECT_TRUE(one.IsRectangle());
  EXPECT_EQ(VekNestingPolygonSet().GetCentroid(), VekMathPoint());
}

TEST(NestingPolygonSet, CopiesShareTheConversionUntilTransformed) {
  VekNestingPolygonSet set;
  set.AddPolygon(1, true, Square(0, 0, 10));
  set.AddPolygon(-1, false, Square(2, 2, 6, true));
  set.AddPolygon(1, true,
                 VekNestingPolygon(std::vector<VekMathPoint>{{30, 30, 0}, {31, 30, 0}}));  // too small to convert
  const VekPolyPolygon2D& polygon = set.GetPolyPolygon2D();
  // The outer contour and its hole become one face with two loops, and the two-point bar adds no
  // face. Faces are numbered from 1.
  EXPECT_EQ(polygon.GetNbFaces(), 1);
  EXPECT_EQ(polygon.GetFaceLoops(1).size(), 2u);
  EXPECT_DOUBLE_EQ(VekPolyGetArea(polygon), 64);

  VekNestingPolygonSet copy = set;
  copy.Translate({1, 2, 0});
  copy.Translate({3, 0, 0});
  // Translating keeps the shared conversion and only sums the moves, (1, 2) + (3, 0) = (4, 2),
  // while the member points really move. Users of the conversion must therefore add the offset.
  EXPECT_EQ(&copy.GetPolyPolygon2D(), &polygon);
  EXPECT_EQ(copy.GetCacheOffset(), VekMathVector2D(4, 2));
  EXPECT_EQ(copy.GetMembers()[0].polygon.GetPoints()[0], VekMathPoint(4, 2, 0));

  // A transformation can't be expressed as an offset, so the new set drops the cache even for a
  // default transformation. The source is emptied, and the first set keeps its own conversion.
  VekNestingPolygonSet moved(std::move(copy), VekPolyExactArithmetic(), VekMathTransformation());
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_FALSE(moved.HasCache());
  EXPECT_EQ(moved.GetNbPolygons(), 3);
  EXPECT_TRUE(set.HasCache());
}

}  // namespace
