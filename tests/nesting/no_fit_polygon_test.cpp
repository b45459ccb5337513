/*
 * Checks no-fit and inner-fit regions: the places of a moving part's first point where it overlaps
 * a fixed shape, or where it fits inside a container. Simple shapes are compared with areas and
 * corners known in advance. Concave and random shapes are sampled instead: the part is moved so
 * that its first point lands on a random position, a direct geometric test judges the placement,
 * and the region must give the same answer for that position. Further tests cover nearly parallel
 * edges, nearly aligned points, simplification and convex decomposition. Random generators have
 * fixed seeds, so a failing trial can be repeated.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "nesting/jitter.h"

namespace {

using Points = std::vector<VekMathPoint>;

// The first point must stay the same in both orientations because the computed regions describe
// where that point may go; another first point would shift the expected boxes.
VekNestingPolygon Square(double side, bool clockwise) {
  Points points{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
  if (clockwise) std::reverse(points.begin() + 1, points.end());  // keeps the first point
  return VekNestingPolygon(std::move(points));
}

// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a, zero when the three are aligned.
double Cross(const VekMathPoint& o, const VekMathPoint& a, const VekMathPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Gift wrapping, for general points.
Points Hull(const Points& points) {
  Points hull;
  // The leftmost point, the lower one on a tie, is certainly a corner of the hull, so the walk can
  // start there and end on returning to it.
  std::size_t start = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    if (points[i].x < points[start].x || (points[i].x == points[start].x && points[i].y < points[start].y)) start = i;
  std::size_t current = start;
  do {
    hull.push_back(points[current]);
    std::size_t next = (current + 1) % points.size();
    // Any point to the right of the current candidate line replaces the candidate. At the end no
    // point lies to the right, so the hull comes out counterclockwise.
    for (std::size_t i = 0; i < points.size(); ++i)
      if (Cross(points[current], points[next], points[i]) < 0) next = i;
    current = next;
  } while (current != start);
  return hull;
}

// Whether the insides of two polygons meet, for a position in general: edges cross, or a vertex lies inside.
bool InsideOf(const Points& polygon, const VekMathPoint& point) {
  // Counts the edges crossed by a ray towards larger x; an odd number means inside. Comparing with
  // > on one end and its negation on the other counts a vertex on the ray once and skips
  // horizontal edges, which also keeps the division away from zero.
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
    if ((polygon[i].y > point.y) != (polygon[j].y > point.y) &&
        point.x <
            (polygon[j].x - polygon[i].x) * (point.y - polygon[i].y) / (polygon[j].y - polygon[i].y) + polygon[i].x)
      inside = !inside;
  return inside;
}

bool EdgesCross(const Points& a, const Points& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) {
      const VekMathPoint &p = a[i], &q = a[(i + 1) % a.size()], &r = b[j], &s = b[(j + 1) % b.size()];
      // Both segments must have their ends strictly on opposite sides of the other. Touching ends
      // give a zero product and don't count as crossing.
      if (Cross(p, q, r) * Cross(p, q, s) < 0 && Cross(r, s, p) * Cross(r, s, q) < 0) return true;
    }
  return false;
}

// When no edges cross, the polygons are either apart or one holds the other entirely, so testing a
// single vertex of each is enough.
bool Overlap(const Points& a, const Points& b) { return EdgesCross(a, b) || InsideOf(a, b[0]) || InsideOf(b, a[0]); }

TEST(NoFitPolygon, SquaresGiveTheSquareOfTheSummedSides) {
  for (const bool clockwise_stationary : {false, true}) {
    for (const bool clockwise_orbiting : {false, true}) {
      const VekNestingPolygonSet nfp =
          ComputePolygonNoFitPolygon(Square(2, clockwise_stationary), Square(1, clockwise_orbiting));
      // The unit square overlaps the other while its first corner is between -1 and 2 on both
      // axes, which gives a side of 3 and an area of 9.
      EXPECT_DOUBLE_EQ(nfp.GetArea(), 9);
      EXPECT_EQ(nfp.GetBox().GetLow(), VekMathPoint(-1, -1, 0));
      EXPECT_EQ(nfp.GetBox().GetHigh(), VekMathPoint(2, 2, 0));
      EXPECT_EQ(nfp.GetNbPolygons(), 1);
      EXPECT_TRUE(nfp.GetMembers()[0].polygon.IsCounterClockwise());
    }
  }
}

TEST(NoFitPolygon, ConvexPolygonsGiveTheHullOfTheDifferences) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(0, 2 * VekPI), radius(1, 5);
  for (int trial = 0; trial < 20; ++trial) {
    // Convex polygons of points on ellipses, 3 to 8 corners.
    const auto make = [&](int n) {
      std::vector<double> angles(n);
      for (double& a : angles) a = angle(random);
      // Sorted angles put the points in counterclockwise order around the ellipse, and points on
      // an ellipse taken in order form a convex polygon.
      std::ranges::sort(angles);
      const double rx = radius(random), ry = radius(random), x = radius(random) * 3, y = -radius(random);
      Points points;
      for (double a : angles) points.emplace_back(x + rx * std::cos(a), y + ry * std::sin(a), 0);
      return points;
    };
    // The two counts vary separately: trial 1 gives 4 and 8 corners, trial 2 gives 5 and 7.
    const Points a = make(3 + trial % 6), b = make(3 + (trial * 5) % 6);
    Points differences;
    // Moving b by p - q puts its corner q on the corner p. Adding b[0] turns that move into the
    // position of b's first point, which is what the region is expressed in.
    for (const VekMathPoint& p : a)
      for (const VekMathPoint& q : b) differences.emplace_back(p.x - q.x + b[0].x, p.y - q.y + b[0].y, 0);
    const VekNestingPolygon hull(Hull(differences));

    const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(VekNestingPolygon(a), VekNestingPolygon(b));
    ASSERT_EQ(nfp.GetNbPolygons(), 1);
    EXPECT_NEAR(nfp.GetArea(), hull.GetArea(), 1e-9 * hull.GetArea());
    // Equal area alone could hide a shifted or distorted region, so each corner must also match
    // one of the differences.
    for (const VekMathPoint& corner : nfp.GetMembers()[0].polygon.GetPoints())
      EXPECT_THAT(differences, testing::Contains(testing::AllOf(
                                   testing::Field(&VekMathPoint::x, testing::DoubleNear(corner.x, 1e-12)),
                                   testing::Field(&VekMathPoint::y, testing::DoubleNear(corner.y, 1e-12)))));
  }
}

TEST(NoFitPolygon, ConcavePolygonsAgreeWithADirectOverlapTest) {
  // An L and a T, in general positions; the T's foot reaches into the L's corner.
  const Points ell{{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}};
  const Points tee{{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {3, 2, 0}, {3, 3, 0}, {0, 3, 0}, {0, 2, 0}, {1, 2, 0}};
  const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(VekNestingPolygon(ell), VekNestingPolygon(tee));
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-5, 9);
  int inside = 0;
  for (int sample = 0; sample < 2000; ++sample) {
    const VekMathVector move(coordinate(random), coordinate(random), 0);
    Points placed;
    // The sampled value is where the first point ends up, not the distance moved. The T starts at
    // (1, 0), so that point has to be subtracted first.
    for (const VekMathPoint& point : tee) placed.push_back(point + (move - tee[0].AsVector()));
    const bool overlap = Overlap(ell, placed);
    inside += overlap;
    // Strictly inside is asked for because shapes that only touch don't overlap, so the boundary
    // of the region is allowed.
    EXPECT_EQ(nfp.ContainsPoint(VekMathPoint(move), true), overlap) << move.x << " " << move.y;
  }
  // Agreement would mean little if nearly all samples missed, so a minimum number of real overlaps
  // is required.
  EXPECT_GT(inside, 200);
}

TEST(NoFitPolygon, StarsAgreeWithADirectOverlapTest) {
  // Concave on both sides, with pockets the other star may or may not reach into.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> outer(6, 9), inner(1, 5), phase(0, 1), coordinate(-20, 20);
  const auto star = [&](int n) {
    Points points;
    const double p = phase(random);
    for (int i = 0; i < n; ++i) {
      // Even points take the outer radius and odd ones the inner, which makes the notches. The
      // shared phase turns the whole star by a part of one step.
      const double r = i % 2 ? inner(random) : outer(random), a = 2 * VekPI * (i + p) / n;
      points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
    }
    return points;
  };
  for (int trial = 0; trial < 12; ++trial) {
    // The first star grows from 6 to 28 points while the second has 6 to 10. With an odd count,
    // the last and first points are both outer ones.
    const Points a = star(6 + 2 * trial), b = star(10 - trial % 5);
    const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(VekNestingPolygon(a), VekNestingPolygon(b));
    for (int sample = 0; sample < 400; ++sample) {
      const VekMathVector move(coordinate(random), coordinate(random), 0);
      Points placed;
      for (const VekMathPoint& point : b) placed.push_back(point + (move - b[0].AsVector()));
      EXPECT_EQ(nfp.ContainsPoint(VekMathPoint(move), true), Overlap(a, placed))
          << trial << ": " << move.x << " " << move.y;
    }
  }
}

TEST(NoFitPolygon, NearlyParallelEdgesGiveTheSameRegion) {
  // Shapes whose edges are pairwise parallel, with coordinates off by a few units in the last place, as contours
  // made from bodies have them: a diamond, a turned square, a hexagon and an L.
  std::vector<Points> shapes{{{10, 0, 0}, {20, 14, 0}, {10, 28, 0}, {0, 14, 0}},
                             {{0, 0, 0}, {3, 4, 0}, {-1, 7, 0}, {-4, 3, 0}},
                             {},
                             {{0, 0, 0}, {6, 0, 0}, {6, 2, 0}, {2, 2, 0}, {2, 6, 0}, {0, 6, 0}}};
  // The hexagon is appended to the empty entry left for it in the list, at index 2.
  for (int i = 0; i < 6; ++i) shapes[2].emplace_back(5 * std::cos(i * VekPI / 3), 5 * std::sin(i * VekPI / 3), 0);
  std::mt19937 random(13);
  const auto jitter = [&](Points points) { return JitterInTheLastPlace(std::move(points), random); };
  std::uniform_real_distribution<double> coordinate(-30, 40);
  for (const Points& shape : shapes) {
    // The undisturbed shape against itself sets the reference. The turned square has side 5 and
    // area 25; its region has side 10 and area 100, four times as much.
    const double expected = ComputePolygonNoFitPolygon(VekNestingPolygon(shape), VekNestingPolygon(shape)).GetArea();
    EXPECT_GT(expected, 3.9 * VekNestingPolygon(shape).GetArea());  // at least four times the shape's area
    for (int trial = 0; trial < 20; ++trial) {
      // The two copies are disturbed separately, so edges that were exactly parallel now differ
      // slightly in direction between the fixed and the moving shape.
      const Points fixed = jitter(shape), moving = jitter(shape);
      const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(VekNestingPolygon(fixed), VekNestingPolygon(moving));
      EXPECT_NEAR(nfp.GetArea(), expected, 1e-6 * expected) << shape[1].x << " " << trial;
      for (int sample = 0; sample < 50; ++sample) {
        const VekMathVector move(coordinate(random), coordinate(random), 0);
        Points placed;
        for (const VekMathPoint& point : moving) placed.push_back(point + (move - moving[0].AsVector()));
        // The area could agree while a thin false hole or spur remains, so positions are also
        // compared with the direct test.
        EXPECT_EQ(nfp.ContainsPoint(VekMathPoint(move), true), Overlap(fixed, placed)) << move.x << " " << move.y;
      }
    }
  }
}

TEST(NoFitPolygon, NearlyAlignedPointsChangeNothing) {
  // Squares whose sides carry many points a few units in the last place off the line, as tessellated contours have.
  std::mt19937 random(29);
  std::uniform_int_distribution<int> ulps(-4, 4);
  const auto square = [&](double side, int per_side) {
    Points points;
    const VekMathPoint corners[] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < per_side; ++k) {
        // Each side contributes its starting corner and the points after it, but not its end,
        // which the next side adds. With 7 per side the square has 28 points.
        const VekMathPoint p = corners[c] + (corners[(c + 1) % 4] - corners[c]) * (double(k) / per_side);
        // The noise grows with the coordinate, as the spacing of doubles does: at 20 it is at most
        // 4 * 4e-16 * 20 = 3.2e-14. Below 1 it is held at the size used for 1.
        points.emplace_back(p.x + ulps(random) * 4e-16 * std::max(1.0, p.x),
                            p.y + ulps(random) * 4e-16 * std::max(1.0, p.y), 0);
      }
    return points;
  };
  for (int trial = 0; trial < 10; ++trial) {
    const VekNestingPolygonSet nfp =
        ComputePolygonNoFitPolygon(VekNestingPolygon(square(20, 7)), VekNestingPolygon(square(10, 5)));
    // The sides add up for the no-fit region, (20 + 10)^2 = 900, and subtract for the inner fit
    // below, (20 - 10)^2 = 100.
    EXPECT_NEAR(nfp.GetArea(), 900, 1e-6) << trial;
    const VekNestingPolygonSet fit =
        ComputePolygonInnerFitPolygon(VekNestingPolygon(square(20, 7)), VekNestingPolygon(square(10, 5)));
    EXPECT_NEAR(fit.GetArea(), 100, 1e-6) << trial;
  }
}

TEST(NoFitPolygon, SimplifyPolygonDropsRedundantPoints) {
  const VekNestingGeometryContext context(VekPolyExactArithmetic(), nullptr, VekTolerance());
  const double tol = context.GetLengthTolerance();
  struct Case {
    const char* name;
    Points points;
    // When true, only repeated points and points exactly on the line are dropped; when false,
    // points within the length tolerance of the line go as well.
    bool exact;
    Points expected;
  };
  // The order of the survivors matters as well as the choice. In the case of repeats, the closing
  // (0, 0, 0) is the copy that stays, so the result begins at (10, 0, 0).
  const Case cases[] = {
      {"first point on a side",
       {{5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
       true,
       {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}},
      {"repeats",
       {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
       true,
       {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}},
      {"a run of aligned points",
       {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {6, 6, 0}},
       true,
       {{0, 0, 0}, {6, 0, 0}, {6, 6, 0}}},
      {"near the line: kept when exact",
       {{0, 0, 0}, {5, 0.1 * tol, 0}, {10, 0, 0}, {10, 10, 0}},
       true,
       {{0, 0, 0}, {5, 0.1 * tol, 0}, {10, 0, 0}, {10, 10, 0}}},
      {"near the line: dropped within the tolerance",
       {{0, 0, 0}, {5, 0.1 * tol, 0}, {10, 0, 0}, {10, 10, 0}},
       false,
       {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}},
      {"off the line by more than the tolerance",
       {{0, 0, 0}, {5, 10 * tol, 0}, {10, 0, 0}, {10, 10, 0}},
       false,
       {{0, 0, 0}, {5, 10 * tol, 0}, {10, 0, 0}, {10, 10, 0}}},
      {"a spike back: its tip dropped only when exact",
       {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}},
       true,
       {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}},
      {"a spike back is kept within the tolerance",
       {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}},
       false,
       {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 5, 0}}},
  };
  for (const Case& c : cases) {
    const VekNestingPolygon simplified = SimplifyPolygon(context, c.points, c.exact);
    // Points are compared exactly: simplifying may remove points but must not move the ones it
    // keeps.
    EXPECT_EQ(simplified.GetPoints(), c.expected) << c.name;
  }
  EXPECT_EQ(SimplifyPolygon(context, {}, true).GetNbPoints(), 0);
}

TEST(NoFitPolygon, PointsWithinTheToleranceOfASideLeaveNoTrace) {
  // Sides bent by less than the tolerance trace the plain square's regions; the same bend beyond it is kept.
  const double tol = VekNestingGeometryContext(VekPolyExactArithmetic(), nullptr, VekTolerance()).GetLengthTolerance();
  // The middles of the bottom and top sides are both pushed inwards by 0.3 of the tolerance, so
  // each bend is small enough to be ignored when a tolerance is passed.
  const VekNestingPolygon bent(
      Points{{0, 0, 0}, {10, 0.3 * tol, 0}, {20, 0, 0}, {20, 20, 0}, {10, 20 - 0.3 * tol, 0}, {0, 20, 0}});
  const VekNestingPolygon part = Square(5, false);
  const VekNestingPolygon plain = Square(20, false);
  const auto points_of = [](const VekNestingPolygonSet& set) {
    EXPECT_EQ(set.GetMembers().size(), 1u);
    // The empty case returns no points, so a wrong member count is reported as a failure instead
    // of reading past the end of the list.
    return set.GetMembers().empty() ? Points() : set.GetMembers()[0].polygon.GetPoints();
  };
  const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(bent, part, tol);
  // With the tolerance the bends vanish entirely, so even the points equal those of the plain
  // square. The area is (20 + 5)^2 = 625.
  EXPECT_EQ(points_of(nfp), points_of(ComputePolygonNoFitPolygon(plain, part)));
  EXPECT_NEAR(nfp.GetArea(), 625, 1e-9);
  const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(bent, part, tol);
  // For the inner fit only the number of points and the area, (20 - 5)^2 = 225, are compared, not
  // the points themselves.
  EXPECT_EQ(points_of(fit).size(), points_of(ComputePolygonInnerFitPolygon(plain, part)).size());
  EXPECT_NEAR(fit.GetArea(), 225, 1e-9);
  // Without a tolerance the bends are kept and show up as additional points in the region.
  EXPECT_GT(points_of(ComputePolygonNoFitPolygon(bent, part)).size(), points_of(nfp).size());
}

TEST(NoFitPolygon, TooFewPointsGiveNothing) {
  // Fewer than three points have no inside to overlap, whether they belong to the fixed or the
  // moving polygon; the result is an empty set, not an error.
  EXPECT_TRUE(ComputePolygonNoFitPolygon(VekNestingPolygon(), Square(1, false)).IsEmpty());
  EXPECT_TRUE(ComputePolygonNoFitPolygon(Square(1, false), VekNestingPolygon(Points{{0, 0, 0}, {1, 0, 0}})).IsEmpty());
  EXPECT_TRUE(DecomposeIntoConvexPolygons(VekNestingPolygon(Points{{0, 0, 0}, {1, 0, 0}})).empty());
}

TEST(NoFitPolygon, ConvexPiecesCoverAStar) {
  Points star;
  for (int i = 0; i < 30; ++i) {
    // The negative angle gives clockwise input, while the pieces are still expected
    // counterclockwise by the turn check below.
    const double r = i % 2 ? 2 : 5, a = -2 * VekPI * i / 30;  // clockwise
    star.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  const VekNestingPolygon polygon(star);
  const std::vector<VekNestingPolygon> pieces = DecomposeIntoConvexPolygons(polygon);
  double area = 0;
  for (const VekNestingPolygon& piece : pieces) {
    area += piece.GetArea();
    const Points& p = piece.GetPoints();
    // No three successive points may turn right; aligned points are accepted.
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_GE(Cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]), 0);
  }
  // The pieces must add up to the star's area, so overlaps or gaps between them would show as a
  // difference.
  EXPECT_NEAR(area, polygon.GetArea(), 1e-9);
  // Cutting 30 corners into triangles gives 30 - 2 = 28 of them, so fewer pieces prove that some
  // were merged.
  EXPECT_LT(pieces.size(), 28u);  // fewer than the triangles
}

}  // namespace

namespace {

TEST(InnerFitPolygon, ExactFitsAreBarsAndPoints) {
  const VekNestingPolygonSet roomy = ComputePolygonInnerFitPolygon(Square(2, true), Square(1, false));
  // A unit square in a square of side 2 has 2 - 1 = 1 of play on both axes.
  EXPECT_DOUBLE_EQ(roomy.GetArea(), 1);
  EXPECT_EQ(roomy.GetBox(), VekMathBox(0, 1, 0, 1, 0, 0));

  const VekNestingPolygonSet point = ComputePolygonInnerFitPolygon(Square(1, false), Square(1, true));
  ASSERT_EQ(point.GetNbPolygons(), 1);
  // Without any play the region shrinks to one point, which is still reported because the part
  // does fit there.
  EXPECT_THAT(point.GetMembers()[0].polygon.GetPoints(), testing::ElementsAre(VekMathPoint(0, 0, 0)));

  const VekNestingPolygon strip(Points{{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}});
  const VekNestingPolygonSet bar = ComputePolygonInnerFitPolygon(strip, Square(1, false));
  ASSERT_EQ(bar.GetNbPolygons(), 1);
  // The part can slide along the strip from 0 to 3 - 1 = 2 but not across it, which leaves a bar
  // of two points. Their order is left open.
  EXPECT_THAT(bar.GetMembers()[0].polygon.GetPoints(),
              testing::UnorderedElementsAre(VekMathPoint(0, 0, 0), VekMathPoint(2, 0, 0)));

  EXPECT_TRUE(ComputePolygonInnerFitPolygon(Square(1, false), Square(2, false)).IsEmpty());
  EXPECT_TRUE(ComputePolygonInnerFitPolygon(VekNestingPolygon(), Square(1, false)).IsEmpty());
}

TEST(InnerFitPolygon, ConcaveContainerAgreesWithADirectTest) {
  // A U-shaped pocket and an L that fits only in its arms or its floor.
  const Points pocket{{0, 0, 0}, {9, 0, 0}, {9, 7, 0}, {6, 7, 0}, {6, 3, 0}, {3, 3, 0}, {3, 7, 0}, {0, 7, 0}};
  const Points ell{{0, 0, 0}, {2.5, 0, 0}, {2.5, 1, 0}, {1, 1, 0}, {1, 2.5, 0}, {0, 2.5, 0}};
  const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(VekNestingPolygon(pocket), VekNestingPolygon(ell));
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-1, 10);
  int inside = 0;
  for (int sample = 0; sample < 2000; ++sample) {
    const VekMathVector move(coordinate(random), coordinate(random), 0);
    Points placed;
    // The first point of this L is the origin, so the position and the move are the same and
    // nothing has to be subtracted.
    for (const VekMathPoint& point : ell) placed.push_back(point + move);
    const bool crossing = EdgesCross(pocket, placed);
    // The part lies in the pocket when no edges cross, its first point is inside and no corner of
    // the pocket pokes into it.
    const bool within =
        !crossing && InsideOf(pocket, placed[0]) &&
        std::ranges::none_of(pocket, [&](const VekMathPoint& corner) { return InsideOf(placed, corner); });
    inside += within;
    // The boundary counts as inside here, the opposite of the no-fit tests: a part touching the
    // wall still fits.
    EXPECT_EQ(fit.ContainsPoint(VekMathPoint(move), false), within) << move.x << " " << move.y;
  }
  EXPECT_GT(inside, 100);
}

}  // namespace

namespace {

TEST(InnerFitPolygon, ConvolutionIsTheRegionWithRoom) {
  // The hole in either orientation; the piece's first point traces the region.
  for (bool clockwise : {false, true}) {
    // With true as last argument the result is the region inside the hole, here of side 2 - 1 = 1.
    // The two orientations are swapped together to show that neither affects it.
    const VekNestingPolygonSet roomy = ConvolvePolygons(Square(2, clockwise), Square(1, !clockwise), true);
    EXPECT_NEAR(roomy.GetArea(), 1, 1e-12);
    EXPECT_EQ(roomy.GetBox(), VekMathBox(0, 1, 0, 1, 0, 0));
    // With false the same call traces the outside instead, with side 2 + 1 = 3 and area 9.
    EXPECT_NEAR(ConvolvePolygons(Square(2, clockwise), Square(1, false), false).GetArea(), 9, 1e-12);
  }
  // No room: the convolution has no region; the inner fit still finds the exact fit.
  EXPECT_TRUE(ConvolvePolygons(Square(1, false), Square(1, false), true).IsEmpty());
  EXPECT_EQ(ComputePolygonInnerFitPolygon(Square(1, false), Square(1, false)).GetNbPolygons(), 1);
}

TEST(InnerFitPolygon, NearlyParallelEdgesGiveTheSameRegion) {
  // A square in a square and a diamond in a diamond twice its size, off by a few units in the last place.
  const std::vector<std::pair<Points, Points>> cases{
      {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}},
      {{{20, 0, 0}, {40, 28, 0}, {20, 56, 0}, {0, 28, 0}}, {{10, 0, 0}, {20, 14, 0}, {10, 28, 0}, {0, 14, 0}}},
  };
  const std::vector<double> areas{36, 280};  // (10 - 4)^2; a diamond as large as the part
  std::mt19937 random(19);
  const auto jitter = [&](Points points) { return JitterInTheLastPlace(std::move(points), random); };
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (int trial = 0; trial < 10; ++trial) {
      // Container and part are disturbed one after the other from the same generator, so their
      // matching sides are no longer exactly parallel.
      const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(VekNestingPolygon(jitter(cases[c].first)),
                                                                     VekNestingPolygon(jitter(cases[c].second)));
      EXPECT_NEAR(fit.GetArea(), areas[c], 1e-6) << c << " " << trial;
    }
}

// A star of n points, the odd ones at radius r0 and the even ones at r1, each radius shortened by a random share of up
// to `spread`; the first point stands `phase` of a step past the x axis.
Points RandomStar(std::mt19937& random, int n, double r0, double r1, double phase, double spread) {
  std::uniform_real_distribution<double> unit(0, 1);
  Points points;
  for (int i = 0; i < n; ++i) {
    // With a spread of 0.3 the radius falls between 0.7 and 1.0 times its base value. The step
    // angle grows with i, so the points run counterclockwise.
    const double t = 2 * VekPI * (i + phase) / n, r = (i % 2 ? r0 : r1) * (1 - spread + spread * unit(random));
    points.emplace_back(r * std::cos(t), r * std::sin(t), 0);
  }
  return points;
}

TEST(InnerFitPolygon, RandomStarsAgreeWithADirectTest) {
  std::mt19937 random(9);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto star = [&](int n, double r0, double r1) { return RandomStar(random, n, r0, r1, 0.3, 0.3); };
  int inside = 0;
  for (int trial = 0; trial < 30; ++trial) {
    // The even corners reach up to 12 and the odd ones only 5 to 8, which leaves narrow arms that
    // some parts enter and others don't.
    const Points hole = star(6 + 2 * (trial % 5), 5 + 3 * unit(random), 12);
    Points part = star(4 + 2 * (trial % 3), 1 + 2 * unit(random), 3 + 3 * unit(random));
    // Odd trials use a clockwise part. The first point is left in place because the region is
    // traced by it.
    if (trial % 2) std::reverse(part.begin() + 1, part.end());
    const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(VekNestingPolygon(hole), VekNestingPolygon(part));
    for (int sample = 0; sample < 200; ++sample) {
      // The container reaches at most 12 from the origin, so this range covers all positions where
      // the part can fit, with a margin outside.
      const VekMathVector move(-14 + 28 * unit(random), -14 + 28 * unit(random), 0);
      Points placed;
      for (const VekMathPoint& point : part) placed.push_back(point + (move - part[0].AsVector()));
      const bool within = !EdgesCross(hole, placed) && InsideOf(hole, placed[0]) &&
                          std::ranges::none_of(hole, [&](const VekMathPoint& c) { return InsideOf(placed, c); });
      inside += within;
      EXPECT_EQ(fit.ContainsPoint(VekMathPoint(move), false), within) << trial << ": " << move.x << " " << move.y;
    }
  }
  EXPECT_GT(inside, 100);
}

// Many-cornered stars, judged by Clipper: a move is inside the region exactly when no part of the moved part lies
// outside the container.
TEST(InnerFitPolygon, LargeStarsAgreeWithClipper) {
  // Clipper works on integers, so coordinates are multiplied by 2^20 and rounded, which keeps
  // steps of about 1e-6. At a radius of 80 the values stay near 8.4e7.
  constexpr double kScale = 1 << 20;
  const auto path = [&](const Points& points) {
    ClipperLib::Path scaled;
    for (const VekMathPoint& p : points) scaled.emplace_back(std::llround(p.x * kScale), std::llround(p.y * kScale));
    return scaled;
  };
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(0, 1);
  const Points container = RandomStar(random, 120, 60, 80, 0.3, 0.3);
  const Points part = RandomStar(random, 90, 4, 8, 0.3, 0.3);
  const VekNestingPolygonSet fit = ComputePolygonInnerFitPolygon(VekNestingPolygon(container), VekNestingPolygon(part));
  int inside = 0;
  for (int sample = 0; sample < 400; ++sample) {
    const VekMathVector move(-80 + 160 * unit(random), -80 + 160 * unit(random), 0);
    Points placed;
    for (const VekMathPoint& point : part) placed.push_back(point + (move - part[0].AsVector()));
    ClipperLib::Clipper clipper;
    clipper.AddPath(path(placed), ClipperLib::ptSubject, true);
    clipper.AddPath(path(container), ClipperLib::ptClip, true);
    ClipperLib::Paths outside;
    // Subject minus clip leaves whatever part of the moved polygon sticks out of the container; an
    // empty result means that it fits. The non-zero rule fills a simple outline in either
    // orientation.
    clipper.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    // Clipper signs areas by orientation, so the absolute value keeps pieces from cancelling.
    // Dividing by the square of the scale returns to the original units.
    for (const ClipperLib::Path& piece : outside) area += std::abs(ClipperLib::Area(piece)) / (kScale * kScale);
    // One integer cell measures 2^-40, about 9e-13, so the limit is worth some 1100 cells. Slivers
    // below it can come from rounding alone.
    if (area > 0 && area < 1e-9) continue;  // grazing the wall: too close to call
    inside += area == 0;
    EXPECT_EQ(fit.ContainsPoint(VekMathPoint(move), false), area == 0) << move.x << " " << move.y;
  }
  EXPECT_GT(inside, 50);
}

TEST(NoFitPolygonSet, RandomFramesWithStarHolesAgreeWithADirectTest) {
  // Forbidden: the part overlaps the frame's outer boundary without lying wholly in its hole.
  const VekNestingGeometryContext context(VekPolyExactArithmetic(), nullptr, VekTolerance());
  std::mt19937 random(23);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto star = [&](int n, double r0, double r1) { return RandomStar(random, n, r0, r1, 0.4, 0.25); };
  int freed = 0;
  for (int trial = 0; trial < 12; ++trial) {
    // The outer square reaches 16 from the origin and the hole at most 13, so the hole never
    // breaks through the frame.
    const Points outer{{-16, -16, 0}, {16, -16, 0}, {16, 16, 0}, {-16, 16, 0}};
    const Points hole = star(8 + 2 * (trial % 3), 6 + 2 * unit(random), 13);
    const Points part = star(6, 1.5 + unit(random), 3 + 2 * unit(random));
    VekNestingPolygonSet frame;
    frame.AddPolygon(1, true, VekNestingPolygon(outer));
    // The star's points run counterclockwise like the outer contour's, so it is the arguments -1
    // and false that mark it as a hole.
    frame.AddPolygon(-1, false, VekNestingPolygon(hole));
    const VekNestingPolygonSet forbidden =
        ComputeNoFitPolygonSet(context, frame, MakePolygonSetFromPoints(part), false);
    std::uniform_real_distribution<double> coordinate(-24, 24);
    for (int sample = 0; sample < 150; ++sample) {
      const VekMathVector move(coordinate(random), coordinate(random), 0);
      Points placed;
      for (const VekMathPoint& point : part) placed.push_back(point + (move - part[0].AsVector()));
      const bool within = !EdgesCross(hole, placed) && InsideOf(hole, placed[0]) &&
                          std::ranges::none_of(hole, [&](const VekMathPoint& c) { return InsideOf(placed, c); });
      freed += within;
      // A part lying wholly in the hole still overlaps the filled outer square, so that case has
      // to be taken out. Strictly inside is asked for because touching the frame is allowed.
      EXPECT_EQ(forbidden.ContainsPoint(VekMathPoint(move), true), Overlap(outer, placed) && !within)
          << trial << ": " << move.x << " " << move.y;
    }
  }
  // Requires enough placements inside the hole; otherwise the test could pass with the hole
  // ignored.
  EXPECT_GT(freed, 30);
}

}  // namespace
