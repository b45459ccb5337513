/*
 * Runs Boolean operations on plane polygons that may mix faces, loose bars and lone points, and
 * checks which pieces of each kind remain. Small builders make the operands, Combine runs the
 * operation, and two collectors pull out the bars and points that belong to nothing larger. The
 * expectations treat a region as closed when intersecting and as open when subtracting, so borders
 * survive both.
 */
#include <gmock/gmock.h>
#include <vek/mesh/polygon_boolean_heterogeneous.h>

#include <algorithm>

namespace {

using Points = std::vector<VekMathPoint2D>;
using enum VekPolyBooleanCode;

// Counter-clockwise when x0 < x1 and y0 < y1; swapping one pair of limits makes it clockwise.
Points Rectangle(double x0, double x1, double y0, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Each loop becomes a face of its own, not a hole in another.
VekPolyPolygon2D Region(const std::vector<Points>& loops) {
  VekPolyPolygon2D polygon;
  for (const Points& loop : loops) polygon.AddFace(polygon.AddLoop(loop));
  return polygon;
}

// The order in which the two vertices are added is left to the compiler, so their numbers must not
// be relied on; LooseBars compares positions instead.
VekPolyPolygon2D Bar(const VekMathPoint2D& start, const VekMathPoint2D& end) {
  VekPolyPolygon2D polygon;
  polygon.AddBar(polygon.AddVertex(start), polygon.AddVertex(end));
  return polygon;
}

// value() throws if the operation gives no result, so a case that is meant to fail has to call Run
// itself.
VekPolyPolygon2D Combine(const VekPolyPolygon2D& a, VekPolyBooleanCode code, const VekPolyPolygon2D& b) {
  return VekPolyBooleanHeterogeneousOper2D(a, b).Run(code).value();
}

// The bars in no face, as sorted end points.
std::vector<std::pair<VekMathPoint2D, VekMathPoint2D>> LooseBars(const VekPolyPolygon2D& polygon) {
  // Bars are numbered from 1, so entry 0 stays unused.
  std::vector<bool> bounding(polygon.GetNbBars() + 1);
  for (int face = 1; face <= polygon.GetNbFaces(); ++face)
    for (int loop : polygon.GetFaceLoops(face))
      for (int bar : polygon.GetLoopBars(loop)) bounding[bar] = true;
  std::vector<std::pair<VekMathPoint2D, VekMathPoint2D>> bars;
  const auto less = [](const VekMathPoint2D& a, const VekMathPoint2D& b) {
    return std::pair(a.x, a.y) < std::pair(b.x, b.y);
  };
  for (int bar = 1; bar <= polygon.GetNbBars(); ++bar) {
    if (bounding[bar]) continue;
    VekMathPoint2D a = polygon.GetVertexPosition(polygon.GetBar(bar)[0]),
                   b = polygon.GetVertexPosition(polygon.GetBar(bar)[1]);
    // The smaller end goes first, by x and then y, so a bar compares equal whichever way it was
    // stored.
    if (less(b, a)) std::swap(a, b);
    bars.emplace_back(a, b);
  }
  std::ranges::sort(bars, [&](const auto& u, const auto& v) { return less(u.first, v.first); });
  return bars;
}

// Corners of faces are ends of bars too, so marking the ends of all bars leaves just the isolated
// vertices.
std::vector<VekMathPoint2D> LonePoints(const VekPolyPolygon2D& polygon) {
  std::vector<bool> used(polygon.GetNbVertices() + 1);
  for (int bar = 1; bar <= polygon.GetNbBars(); ++bar)
    used[polygon.GetBar(bar)[0]] = used[polygon.GetBar(bar)[1]] = true;
  std::vector<VekMathPoint2D> points;
  for (int vertex = 1; vertex <= polygon.GetNbVertices(); ++vertex)
    if (!used[vertex]) points.push_back(polygon.GetVertexPosition(vertex));
  return points;
}

using Pair = std::pair<VekMathPoint2D, VekMathPoint2D>;

TEST(PolygonHeterogeneousBoolean, TouchingRegionsKeepTheirCommonEdgeOrCorner) {
  const VekPolyPolygon2D square = Region({Rectangle(0, 1, 0, 1)});
  const VekPolyPolygon2D beside = Region({Rectangle(1, 2, 0.5, 3)});
  const VekPolyPolygon2D corner = Region({Rectangle(2, 1, 1, 2)});  // clockwise

  const VekPolyPolygon2D edge = Combine(square, kIntersection, beside);
  EXPECT_EQ(edge.GetNbFaces(), 0);
  // The sides on x = 1 cover y from 0 to 1 and from 0.5 to 3, which leaves 0.5 to 1 in common.
  EXPECT_THAT(LooseBars(edge), testing::ElementsAre(Pair({1, 0.5}, {1, 1})));

  const VekPolyPolygon2D point = Combine(square, kIntersection, corner);
  EXPECT_EQ(point.GetNbBars(), 0);
  EXPECT_THAT(LonePoints(point), testing::ElementsAre(VekMathPoint2D(1, 1)));

  // Overlapping regions give the face and nothing more.
  const VekPolyPolygon2D overlap = Combine(square, kIntersection, Region({Rectangle(0.5, 2, 0.5, 2)}));
  EXPECT_EQ(overlap.GetNbFaces(), 1);
  EXPECT_DOUBLE_EQ(VekPolyGetArea(overlap), 0.25);
  EXPECT_THAT(LooseBars(overlap), testing::IsEmpty());
  EXPECT_THAT(LonePoints(overlap), testing::IsEmpty());
}

TEST(PolygonHeterogeneousBoolean, SubtractionOneAtATimeLeavesTheExactFit) {
  // A strip covered by two regions that meet along x = 1: what is left is the segment where they meet.
  const VekPolyPolygon2D strip = Region({Rectangle(0, 2, 0, 1)});
  // Takes away the left half but keeps the border x = 1, now a side of the remaining face.
  const VekPolyPolygon2D left = Combine(strip, kDifference, Region({Rectangle(-1, 1, -1, 2)}));
  EXPECT_DOUBLE_EQ(VekPolyGetArea(left), 1);
  const VekPolyPolygon2D rest = Combine(left, kDifference, Region({Rectangle(1, 3, -1, 2)}));
  EXPECT_EQ(rest.GetNbFaces(), 0);
  // The second region covers the rest of that face, yet its own border does not remove the side at
  // x = 1, which stays as a loose bar.
  EXPECT_THAT(LooseBars(rest), testing::ElementsAre(Pair({1, 0}, {1, 1})));
}

TEST(PolygonHeterogeneousBoolean, BarsAndPointsAreCutByTheOtherOperand) {
  const VekPolyPolygon2D hole = Region({Rectangle(1, 2, -1, 1)});
  // Closed bar less an open square: both ends of the cut stay.
  EXPECT_THAT(LooseBars(Combine(Bar({0, 0}, {4, 0}), kDifference, hole)),
              testing::ElementsAre(Pair({0, 0}, {1, 0}), Pair({2, 0}, {4, 0})));
  // The middle part that the difference dropped is what the intersection keeps.
  EXPECT_THAT(LooseBars(Combine(Bar({0, 0}, {4, 0}), kIntersection, hole)), testing::ElementsAre(Pair({1, 0}, {2, 0})));
  // Along the square's side the bar is not inside it.
  EXPECT_THAT(LooseBars(Combine(Bar({0, 1}, {4, 1}), kDifference, hole)), testing::ElementsAre(Pair({0, 1}, {4, 1})));
  // A union keeps the bar outside the face only.
  const VekPolyPolygon2D united = Combine(Bar({0, 0}, {4, 0}), kUnion, hole);
  // The stretch from x = 1 to 2 lies in the face and is absorbed by it.
  EXPECT_EQ(united.GetNbFaces(), 1);
  EXPECT_THAT(LooseBars(united), testing::ElementsAre(Pair({0, 0}, {1, 0}), Pair({2, 0}, {4, 0})));

  VekPolyPolygon2D points;
  points.AddVertex({1.5, 0});  // inside
  points.AddVertex({1, 0});    // on the side
  points.AddVertex({3, 0});    // outside
  // The point on the side survives the difference and the intersection alike, but a union absorbs
  // it into the face.
  EXPECT_THAT(LonePoints(Combine(points, kDifference, hole)),
              testing::UnorderedElementsAre(VekMathPoint2D(1, 0), VekMathPoint2D(3, 0)));
  EXPECT_THAT(LonePoints(Combine(points, kIntersection, hole)),
              testing::UnorderedElementsAre(VekMathPoint2D(1.5, 0), VekMathPoint2D(1, 0)));
  EXPECT_THAT(LonePoints(Combine(points, kUnion, hole)), testing::ElementsAre(VekMathPoint2D(3, 0)));
  // A bar can be the other operand too: (1.5, 0) and (1, 0) lie on it, (3, 0) does not, and the
  // bar's own ends are not added.
  EXPECT_EQ(Combine(points, kIntersection, Bar({0, 0}, {2, 0})).GetNbVertices(), 2);
}

TEST(PolygonHeterogeneousBoolean, FailsOnCoordinatesThatAreNotFinite) {
  // Comparisons with NaN are false, so such input has no usable order; Run must report this
  // through an empty result.
  EXPECT_FALSE(VekPolyBooleanHeterogeneousOper2D(Bar({0, 0}, {NAN, 0}), Region({Rectangle(0, 1, 0, 1)}))
                   .Run(kDifference)
                   .has_value());
}

}  // namespace
