/*
 * Checks the orbiting no-fit polygon generator and the placed pair contour against small geometry
 * helpers written here. Most tests pass two polygons through RunOrbit and judge the traced path
 * twice: its area must match a value known by hand or the one from ComputePolygonNoFitPolygon, and
 * ExpectTouchingWithoutOverlap puts the orbiting polygon at each path point and looks for gaps and
 * overlaps. Path points are positions of the orbiting polygon's first point, so helpers that
 * reverse a polygon leave that point in place. Where a placement box or a contour is wanted, it is
 * set before Run, and the getters are read after it. Random shapes come from fixed seeds.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/placed_pair_contour.h>
#include <vek/base/output.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "nesting/jitter.h"

namespace {

using Points = std::vector<VekMathPoint>;

Points Square(double side, bool clockwise) {
  Points points{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
  if (clockwise) std::reverse(points.begin() + 1, points.end());  // keeps the first point
  return points;
}

// Signed by the shoelace formula: positive for counterclockwise points, negative for clockwise
// ones. Square(2, false) sums 0 + 4 + 4 + 0 and gives 4. A test that compares it without std::abs
// therefore checks the direction of the path too.
double Area(const Points& points) {
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const VekMathPoint &a = points[i], &b = points[(i + 1) % points.size()];
    area += a.x * b.y - a.y * b.x;
  }
  return area / 2;
}

// Positive when b lies left of the line from o to a. The value is the distance of b from that line
// times the length of oa, which is why EdgesCross scales its tolerance.
double Cross(const VekMathPoint& o, const VekMathPoint& a, const VekMathPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

Points Translated(const Points& points, const VekMathVector& v) {
  Points moved;
  for (const VekMathPoint& p : points) moved.push_back(p + v);
  return moved;
}

// Distance from a point to the boundary of a polygon, and whether it lies strictly inside.
double BoundaryDistance(const Points& polygon, const VekMathPoint& p) {
  // Stays this large for a polygon without points, so an empty polygon never counts as touched.
  double best = 1e300;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const VekMathPoint &a = polygon[i], &b = polygon[(i + 1) % polygon.size()];
    const VekMathVector ab = b - a;
    // The projection on the edge's line, held to the edge: beyond an end, the distance is the one
    // to that end point.
    const double u = std::clamp((p - a).Dot(ab) / ab.SquareNorm(), 0.0, 1.0);
    best = std::min(best, (a + u * ab).DistanceTo(p));
  }
  return best;
}

bool StrictlyInside(const Points& polygon, const VekMathPoint& p, double tolerance) {
  bool inside = false;
  // Even-odd count of the edges to the right of p. Comparing with > on both ends counts a vertex
  // at p's height for one of two edges passing through it, and skips horizontal edges, so the
  // division never meets a zero height.
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
    if ((polygon[i].y > p.y) != (polygon[j].y > p.y) &&
        p.x < (polygon[j].x - polygon[i].x) * (p.y - polygon[i].y) / (polygon[j].y - polygon[i].y) + polygon[i].x)
      inside = !inside;
  // A point within the tolerance of the boundary is not inside, so mere contact is not taken for
  // overlap.
  return inside && BoundaryDistance(polygon, p) > tolerance;
}

// Reports only proper crossings, where each edge has its ends on opposite sides of the other by
// more than the tolerance. Edges that touch at an end or slide along each other give products near
// zero and do not count. A polygon wholly inside the other crosses nothing, so callers need
// StrictlyInside as well.
bool EdgesCross(const Points& a, const Points& b, double tolerance) {
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) {
      const VekMathPoint &p = a[i], &q = a[(i + 1) % a.size()], &r = b[j], &s = b[(j + 1) % b.size()];
      // Cross grows with the edge length, so the tolerance is multiplied by the longer edge to
      // stay comparable to a distance.
      const double t = tolerance * std::max((q - p).Norm(), (s - r).Norm());
      if ((Cross(p, q, r) > t && Cross(p, q, s) < -t) || (Cross(p, q, r) < -t && Cross(p, q, s) > t))
        if ((Cross(r, s, p) > t && Cross(r, s, q) < -t) || (Cross(r, s, p) < -t && Cross(r, s, q) > t)) return true;
    }
  return false;
}

// Along the traced path the orbiting polygon touches the stationary one and never overlaps it.
void ExpectTouchingWithoutOverlap(const Points& stationary, const Points& orbiting, const Points& path) {
  const double tolerance = 1e-7;
  // An empty path passes without a single check, so the tests also compare the area or the number
  // of points.
  for (const VekMathPoint& point : path) {
    const Points placed = Translated(orbiting, point - orbiting[0]);
    double gap = 1e300;
    // The smallest distance between two outlines that do not cross is reached at a vertex of one
    // of them, so measuring the vertices both ways is enough. One way alone would miss a corner of
    // the stationary polygon resting on the middle of an orbiting edge.
    for (const VekMathPoint& p : placed) gap = std::min(gap, BoundaryDistance(stationary, p));
    for (const VekMathPoint& p : stationary) gap = std::min(gap, BoundaryDistance(placed, p));
    EXPECT_LT(gap, tolerance) << point.x << " " << point.y;
    EXPECT_FALSE(EdgesCross(stationary, placed, tolerance)) << point.x << " " << point.y;
    for (const VekMathPoint& p : placed) EXPECT_FALSE(StrictlyInside(stationary, p, tolerance));
    for (const VekMathPoint& p : stationary) EXPECT_FALSE(StrictlyInside(placed, p, tolerance));
  }
}

Points RunOrbit(const Points& stationary, const Points& orbiting) {
  VekNoFitPolygonGenerator generator(nullptr, nullptr, stationary, orbiting);
  generator.Run();
  return generator.GetNFPPoints();
}

TEST(OrbitNoFitPolygon, SquaresTraceTheSquareOfTheSummedSidesInEitherOrientation) {
  for (const bool clockwise_stationary : {false, true}) {
    for (const bool clockwise_orbiting : {false, true}) {
      VekNoFitPolygonGenerator generator(nullptr, nullptr, Square(2, clockwise_stationary),
                                         Square(1, clockwise_orbiting));
      generator.Run();
      const Points& nfp = generator.GetNFPPoints();
      // (2 + 1) squared, and positive: the path runs counterclockwise whichever way the inputs
      // turn.
      EXPECT_NEAR(Area(nfp), 9, 1e-12);
      ASSERT_EQ(nfp.size(), 8u);  // a point at the end of every slide, the corners and the middles of the sides
      // The start puts the orbiting polygon's top right corner on the stationary polygon's bottom left one; the
      // reference point is the caller's first point.
      EXPECT_EQ(generator.GetAllResultTransfo().front(), VekMathVector(-1, -1, 0));
      EXPECT_EQ(nfp.front(), VekMathPoint(-1, -1, 0));
      // The path is not closed by repeating its first point; Area joins the last point to the
      // first itself.
      EXPECT_NE(nfp.back(), nfp.front());
      ExpectTouchingWithoutOverlap(Square(2, false), Square(1, false), nfp);
    }
  }
}

TEST(OrbitNoFitPolygon, NearlyParallelEdgesTraceTheWholeOutline) {
  // A diamond, a turned square and an L, each against itself, coordinates off by a few units in the last place.
  const std::vector<Points> shapes{{{10, 0, 0}, {20, 14, 0}, {10, 28, 0}, {0, 14, 0}},
                                   {{0, 0, 0}, {3, 4, 0}, {-1, 7, 0}, {-4, 3, 0}},
                                   {{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}};
  std::mt19937 random(17);
  const auto jitter = [&](Points points) { return JitterInTheLastPlace(std::move(points), random); };
  for (const Points& shape : shapes) {
    const double expected = std::abs(Area(RunOrbit(shape, shape)));
    // The difference of a shape with itself covers at least four times its area, so a reference
    // run that stopped early fails here instead of setting a wrong expectation for the trials.
    EXPECT_GT(expected, 3 * std::abs(Area(shape)));
    for (int trial = 0; trial < 10; ++trial) {
      const Points fixed = jitter(shape), moving = jitter(shape);
      const Points nfp = RunOrbit(fixed, moving);
      EXPECT_NEAR(std::abs(Area(nfp)), expected, 1e-6 * expected) << shape[1].x << " " << trial;
      ExpectTouchingWithoutOverlap(fixed, moving, nfp);
    }
  }
}

TEST(OrbitNoFitPolygon, ConvexPolygonsTraceTheHullOfTheDifferences) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> angle(0, 2 * VekPI), radius(1, 5);
  for (int trial = 0; trial < 30; ++trial) {
    // Sorted angles on an ellipse give a convex counterclockwise polygon; unsorted ones would make
    // it cross itself. The shift by (3, -2) keeps the polygons off the origin, so a mix-up of
    // translation and reference point shows.
    auto convex = [&](int n) {
      std::vector<double> angles(n);
      for (double& a : angles) a = angle(random);
      std::sort(angles.begin(), angles.end());
      const double rx = radius(random), ry = radius(random);
      Points points;
      for (double a : angles) points.emplace_back(rx * std::cos(a) + 3, ry * std::sin(a) - 2, 0);
      return points;
    };
    // Thirty trials pair each corner count from 3 to 8 with each from 3 to 7 exactly once.
    const Points stationary = convex(3 + trial % 6);
    Points orbiting = convex(3 + (trial / 6) % 5);
    if (trial % 2) std::reverse(orbiting.begin() + 1, orbiting.end());
    Points differences;
    for (const VekMathPoint& s : stationary)
      for (const VekMathPoint& o : orbiting) differences.push_back(s - (o - orbiting[0]));
    const VekNestingPolygonSet expected =
        ComputePolygonNoFitPolygon(VekNestingPolygon(stationary), VekNestingPolygon(orbiting));
    const Points nfp = RunOrbit(stationary, orbiting);
    EXPECT_NEAR(Area(nfp), expected.GetArea(), 1e-9 * expected.GetArea()) << trial;
    ExpectTouchingWithoutOverlap(stationary, orbiting, nfp);
  }
}

TEST(OrbitNoFitPolygon, ConcavePolygonsSlideIntoPockets) {
  // A U with a pocket two wide and the square of side 1, then of side 2 that fits the pocket exactly: the path goes
  // down into the pocket, and its area is that of the Minkowski difference less the blocked positions.
  const Points u{{0, 0, 0}, {6, 0, 0}, {6, 4, 0}, {4, 4, 0}, {4, 1, 0}, {2, 1, 0}, {2, 4, 0}, {0, 4, 0}};
  // With side 2 the square fits the pocket only at x = 2, so the ways down and up run along one
  // line and add nothing to the area. The area alone could not show that the pocket was entered.
  for (const double side : {1.0, 2.0, 1.5}) {
    const Points square = Square(side, false);
    const Points nfp = RunOrbit(u, square);
    const VekNestingPolygonSet expected = ComputePolygonNoFitPolygon(VekNestingPolygon(u), VekNestingPolygon(square));
    EXPECT_NEAR(Area(nfp), expected.GetOuterArea(), 1e-9) << side;
    // The reference point is the square's lower left corner, so y = 1 with x between 2 and 4 means
    // it stands on the pocket's floor. Side 1.5, for example, allows x from 2 to 2.5.
    EXPECT_TRUE(std::any_of(nfp.begin(), nfp.end(), [](const VekMathPoint& p) {
      return std::abs(p.y - 1) < 1e-9 && p.x > 2 - 1e-9 && p.x < 4 + 1e-9;
    })) << side;
    ExpectTouchingWithoutOverlap(u, square, nfp);
  }
}

TEST(OrbitNoFitPolygon, TurnedConcaveShapesTraceTheOuterBoundaryOfTheDifference) {
  const Points l{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
  const Points t{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}, {2, 2.5, 0}, {1, 2.5, 0}, {1, 1, 0}, {0, 1, 0}};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> angle(0, 2 * VekPI);
  // Each call draws its own angle, so the two polygons of a trial are turned differently and their
  // edges are in general not parallel.
  auto turned = [&](const Points& points) {
    const double a = angle(random);
    Points result;
    for (const VekMathPoint& p : points)
      result.emplace_back(p.x * std::cos(a) - p.y * std::sin(a) + 5, p.x * std::sin(a) + p.y * std::cos(a) - 1, 0);
    return result;
  };
  int traced = 0;
  for (int trial = 0; trial < 40; ++trial) {
    // The remainders by 2 and 3 together bring up all four pairings of the two shapes.
    const Points stationary = turned(trial % 2 ? l : t);
    const Points orbiting = turned(trial % 3 ? t : l);
    const Points nfp = RunOrbit(stationary, orbiting);
    const VekNestingPolygonSet expected =
        ComputePolygonNoFitPolygon(VekNestingPolygon(stationary), VekNestingPolygon(orbiting));
    ExpectTouchingWithoutOverlap(stationary, orbiting, nfp);
    // Counted instead of expected per trial, so a failure tells how many of the 40 outlines were
    // traced in full.
    if (std::abs(Area(nfp) - expected.GetOuterArea()) < 1e-6 * expected.GetOuterArea()) ++traced;
  }
  EXPECT_EQ(traced, 40);
}

TEST(OrbitNoFitPolygon, EmptyPolygonMakesNoMove) {
  for (const auto& [stationary, orbiting] : {std::pair{Points{}, Square(1, false)}, {Square(1, false), Points{}}}) {
    VekNoFitPolygonGenerator generator(nullptr, nullptr, stationary, orbiting);
    // Asked for on purpose: the contour must be empty because a polygon is, not because nobody
    // requested it.
    generator.SetComputeContour();
    generator.Run();
    EXPECT_TRUE(generator.GetNFPPoints().empty());
    EXPECT_TRUE(generator.GetAllResultTransfo().empty());
    EXPECT_EQ(generator.GetNFPResultTransfo(), VekMathVector());
    EXPECT_TRUE(generator.GetContourPoints().empty());
  }
}

TEST(OrbitNoFitPolygon, BestPositionIsTheSmallestFittingCombinedBox) {
  // A 4 x 1 bar against a 1 x 1 square: the combined box is 4 x 2 at best along a long side, 5 x 1 at an end.
  const Points bar{{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
  VekNoFitPolygonGenerator free(nullptr, nullptr, bar, Square(1, false));
  free.Run();
  // The end position wins with area 5 over the long side's 8.
  EXPECT_NEAR(free.GetResultBox2D().Area(), 5, 1e-12);
  double smallest = 1e300;
  // The best box must also be the smallest among the recorded ones. Records with an empty box, or
  // with a number beyond the count of translations, are left out.
  for (const auto& record : free.GetOrbitRecords())
    if (!record.combined_box.IsEmpty() && record.number <= static_cast<int>(free.GetAllResultTransfo().size()))
      smallest = std::min(smallest, record.combined_box.Area());
  EXPECT_NEAR(smallest, 5, 1e-12);
  const Points placed = Translated(Square(1, false), free.GetNFPResultTransfo());
  // The moved first point is a path of one point, so the chosen position gets the same contact and
  // overlap checks as a whole path.
  ExpectTouchingWithoutOverlap(bar, Square(1, false), {placed[0]});

  // A placement box 4 x 2 accepts only the positions along the long sides.
  VekNoFitPolygonGenerator narrow(nullptr, nullptr, bar, Square(1, false));
  // The box lies away from the bar, so its size decides and not its place. The 5 x 1 position is
  // too long for it, which leaves 4 x 2 although its area is larger.
  narrow.SetPlacementBox(VekMathBox(10, 14, 10, 12, 0, 0));
  narrow.Run();
  EXPECT_NEAR(narrow.GetResultBox2D().GetSize().x, 4, 1e-12);
  EXPECT_NEAR(narrow.GetResultBox2D().GetSize().y, 2, 1e-12);

  // Nothing fits a box smaller than the bar: the start stays the best, with the all-zero box.
  VekNoFitPolygonGenerator none(nullptr, nullptr, bar, Square(1, false));
  none.SetPlacementBox(VekMathBox(0, 3, 0, 3, 0, 0));
  none.Run();
  EXPECT_EQ(none.GetResultBox2D(), VekMathBox2D(0, 0, 0, 0));
  EXPECT_EQ(none.GetNFPResultTransfo(), none.GetAllResultTransfo().front());
}

TEST(OrbitNoFitPolygon, ContourOfThePlacedPairHoldsBoth) {
  const Points bar{{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 0}};
  const Points l{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
  for (const auto& [stationary, orbiting] : {std::pair{bar, Square(1, true)}, {l, l}, {l, Square(2, false)}}) {
    VekNoFitPolygonGenerator generator(nullptr, nullptr, stationary, orbiting);
    generator.SetComputeContour();
    generator.Run();
    const Points& contour = generator.GetContourPoints();
    ASSERT_GE(contour.size(), 3u);
    EXPECT_NE(contour.front(), contour.back());
    const Points placed = Translated(orbiting, generator.GetNFPResultTransfo());
    // The contour must run counterclockwise for this to hold, while the inputs may be clockwise,
    // hence std::abs on them only. It may exceed the sum where the outline closes off space
    // between the two.
    EXPECT_GE(Area(contour), std::abs(Area(stationary)) + std::abs(Area(orbiting)) - 1e-9);
    // Every point of both lies inside or on the outline, and the outline's box is the pair's best box.
    for (const Points* polygon : {&stationary, &placed})
      for (const VekMathPoint& p : *polygon)
        EXPECT_TRUE(StrictlyInside(contour, p, 1e-9) || BoundaryDistance(contour, p) < 1e-9) << p.x << " " << p.y;
    VekMathBox2D box;
    for (const VekMathPoint& p : contour) box.AddInside(VekMathPoint2D(p.x, p.y));
    EXPECT_NEAR(box.Area(), generator.GetResultBox2D().Area(), 1e-9);
  }
}

TEST(PlacedPairContour, TouchingPairsAreOutlinedAndApartOnesHulled) {
  // Side by side, sharing part of an edge: an outline of 8 corners and area 1 + 4.
  const Points big = Translated(Square(2, false), {1, 0.5, 0});
  const Points contour = ComputePlacedPairContour(Square(1, false), big, 0.001);
  EXPECT_NEAR(Area(contour), 5, 1e-12);
  EXPECT_EQ(contour.size(), 8u);
  // Apart: their convex hull.
  const Points hull = ComputePlacedPairContour(Square(1, false), Translated(Square(1, false), {3, 0, 0}), 0.001);
  // The hull spans x from 0 to 4 at height 1, so the gap of 2 between the squares counts as well.
  EXPECT_NEAR(Area(hull), 4, 1e-12);
  EXPECT_TRUE(ComputePlacedPairContour(Points{}, Square(1, false), 0.001).empty());
}

}  // namespace
