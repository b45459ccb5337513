#include <vek/mesh/polygon_hatch.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kit/fixtures.h"

namespace {

using Points = std::vector<VekMathPoint2D>;

/// Lines at an angle through an origin, `spacing` apart, solid without dashes, whose dashes move by `shift` from line
/// to line.
struct Family {
  Family(double angle = 0, const VekMathPoint2D& origin = {}, double spacing = 1, const VekRawColldouble& dashes = {},
         double shift = 0)
      : angle(angle), origin(origin), spacing(spacing), dashes(dashes), shift(shift) {}

  double angle;
  VekMathPoint2D origin;
  double spacing;
  VekRawColldouble dashes;
  double shift;
};

struct Hatching {
  VekStatus status = kVekOk;
  int dots = 0;
  int dashes = 0;
  double length = 0;
};

Hatching Hatch(const VekPolyPolygon2D& polygon, const std::vector<Family>& families, double angle = 0,
               double scale = 1) {
  VekPolyHatchGenericPattern2D pattern;
  for (const Family& family : families) {
    const double offset[] = {family.shift, family.spacing};
    pattern.AddLineFamily(family.angle, family.origin, offset, family.dashes);
  }
  const VekPolyHatchOper2D engine(polygon, 1e-6);
  std::unique_ptr<VekPolyHatchResult2D> result;
  Hatching hatching{engine.Hatch(pattern, angle, scale, result)};
  for (const auto& element : result ? result->elements : std::vector<VekPolyHatchResult2D::Element>()) {
    ++(element.dimension == 0 ? hatching.dots : hatching.dashes);
    hatching.length += element.start.DistanceTo(element.end);
  }
  return hatching;
}

/// The 40 x 30 rectangle with one hole.
VekPolyPolygon2D WithHole(const Points& hole) {
  VekPolyPolygon2D polygon(Points{{0, 0}, {40, 0}, {40, 30}, {0, 30}});
  polygon.FaceAddLoop(1, polygon.AddLoop(hole));
  return polygon;
}

// Lines through vertices and along sides, holes and faces that touch: each line is cut only where the region is left,
// a line along a side counts on the side of the region, and the dashes of lines one unit apart measure the area.
TEST(PolygonHatch, CutsLinesOnlyWhereTheRegionIsLeft) {
  const VekPolyPolygon2D diamond = WithHole({{0, 15}, {5, 20}, {10, 15}, {5, 10}});  // touching the left side
  const VekPolyPolygon2D notch = WithHole({{10, 0}, {10, 10}, {20, 10}, {20, 0}});   // along the bottom side
  VekPolyPolygon2D pair(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}});                 // sharing a side
  pair.AddFace(pair.AddLoop(Points{{10, 0}, {20, 0}, {20, 10}, {10, 10}}));
  VekPolyPolygon2D overlap(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  overlap.AddFace(overlap.AddLoop(Points{{5, 0}, {15, 0}, {15, 10}, {5, 10}}));
  const VekPolyPolygon2D triangle(Points{{0, 0}, {10, 0}, {0, 10}});
  const double diagonal = std::sqrt(0.5);
  struct Case {
    const char* name;
    const VekPolyPolygon2D* polygon;
    Family family;
    int dashes;
    double length;
  };
  const Case cases[] = {
      // Lines 10.5 to 19.5 are cut in two.
      {"diamond, between vertices", &diamond, {0, {0, 0.5}}, 40, 1150},
      // Lines 11 to 19 but 15, where the hole reaches the side; 10 and 20 only touch a vertex.
      {"diamond, through its vertices", &diamond, {0, {0, 0}}, 38, 1150},
      {"notch, along it", &notch, {0, {0, 0}}, 40, 1100},
      {"notch, across it", &notch, {kPi / 2, {0, 0}}, 40, 1100},
      {"faces sharing a side, along it", &pair, {kPi / 2, {0, 0}}, 20, 200},
      {"faces sharing a side, across it", &pair, {0, {0, 0.5}}, 10, 200},
      {"overlapping faces", &overlap, {0, {0, 0.5}}, 10, 150},
      // Across the hypotenuse from each point of the legs; the one through the corner (10, 0) has no length.
      {"triangle, across its long side", &triangle, {kPi / 4, {0, 0}, diagonal}, 19, 50 / diagonal},
      // Along the long side, which has the region on its right: lines x + y = 1 ... 9.
      {"triangle, along its long side", &triangle, {-kPi / 4, {0, 10}, diagonal}, 9, 45 * std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Hatching hatching = Hatch(*c.polygon, {c.family});
    EXPECT_EQ(hatching.status, kVekOk);
    EXPECT_EQ(hatching.dashes, c.dashes);
    EXPECT_NEAR(hatching.length, c.length, 1e-9 * c.length);
  }
}

// Lines a hair off the sides of a rectangle, and dashes or gaps longer than it.
TEST(PolygonHatch, CoversARectangleOnceAtAnglesCloseToItsSides) {
  const VekPolyPolygon2D rectangle(Points{{0, 0}, {40, 0}, {40, 30}, {0, 30}});
  for (const double angle :
       {1e-15, 1e-12, 1e-9, -1e-9, 1e-6, kPi - 1e-12, kPi / 2 - 1e-12, kPi / 2 + 1e-9, -kPi / 2 + 1e-12}) {
    const int lines = std::abs(std::cos(angle)) > 0.5 ? 30 : 40;
    for (const double through : {0.0, 0.5}) {
      const Hatching hatching = Hatch(rectangle, {{angle, {through, through}}});
      EXPECT_EQ(hatching.dashes, lines) << angle << " " << through;
      EXPECT_NEAR(hatching.length, 1200, 1e-6) << angle << " " << through;
    }
  }
  struct Case {
    VekMathPoint2D origin;
    VekRawColldouble dashes;
    int dots, dashes_made;
    double length;
  };
  for (const Case& c : {Case{{0, 0.5}, {100, -5}, 0, 30, 1200}, Case{{-60, 0.5}, {100, -5}, 0, 30, 1200},
                        Case{{-3, 0.5}, {1, -100}, 0, 0, 0}, Case{{0, 0.5}, {0, -1}, 30 * 41, 0, 0}}) {
    const Hatching hatching = Hatch(rectangle, {{0, c.origin, 1, c.dashes}});
    EXPECT_EQ(hatching.status, kVekOk);
    EXPECT_EQ(hatching.dots, c.dots);
    EXPECT_EQ(hatching.dashes, c.dashes_made);
    EXPECT_NEAR(hatching.length, c.length, 1e-9);
  }
}

// A shift by whole periods more draws the same dashes, however many.
TEST(PolygonHatch, ShiftsDashesByTheRestOfAPeriod) {
  const VekPolyPolygon2D rectangle(Points{{0, 0}, {40, 0}, {40, 30}, {0, 30}});
  const Hatching shifted = Hatch(rectangle, {{0, {0, 0.5}, 1, {2, -1}, 1.5}});
  // Even lines: dashes from 0, 3, ... 39, the last cut to 1. Odd ones: from -1.5, cut to 0.5, then 1.5, ... 37.5.
  EXPECT_EQ(shifted.dashes, 30 * 14);
  EXPECT_NEAR(shifted.length, 15 * (13 * 2 + 1) + 15 * (0.5 + 13 * 2), 1e-9);
  for (const double periods : {1.0, 1e9, 1e15}) {
    const Hatching same = Hatch(rectangle, {{0, {0, 0.5}, 1, {2, -1}, 1.5 + 3 * periods}});
    EXPECT_EQ(same.dashes, shifted.dashes) << periods;
    EXPECT_NEAR(same.length, shifted.length, 1e-9) << periods;
  }
}

// Scales that are not positive, values that are not finite, and patterns too fine to be drawn fail, a pattern whose
// families are each within bounds but not together as well.
TEST(PolygonHatch, FailsForWhatCannotBeDrawn) {
  const VekPolyPolygon2D rectangle(Points{{0, 0}, {40, 0}, {40, 30}, {0, 30}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  for (const double scale : {-1.0, 0.0, nan}) EXPECT_EQ(Hatch(rectangle, {{}}, 0, scale).status, kVekFail) << scale;
  const Family failing[] = {{nan, {0, 0.5}},       {0, {0, infinity}},    {0, {0, 0.5}, infinity},
                            {0, {0, 0.5}, 1e-300}, {0, {0, 0.5}, 1, {0}}, {0, {0, 0.5}, 1, {1e-300, -1e-300}}};
  for (const Family& family : failing) EXPECT_EQ(Hatch(rectangle, {family}).status, kVekFail);
  // An origin so far away that places along or across its lines lose the smallest length.
  for (const VekMathPoint2D& origin : {VekMathPoint2D(1e18, 0.5), VekMathPoint2D(0, 1e18), VekMathPoint2D(-1e300, 0)})
    EXPECT_EQ(Hatch(rectangle, {{0, origin}}).status, kVekFail) << origin.x << " " << origin.y;
  EXPECT_EQ(Hatch(VekPolyPolygon2D(Points{{1e9, 1e9}, {1e9 + 40, 1e9}, {1e9 + 40, 1e9 + 30}, {1e9, 1e9 + 30}}),
                  {{0, {0, 0.5}}})
                .length,
            1200);

  // One line of 4 million repeats of two steps each, whose dashes are too short to keep.
  const VekPolyPolygon2D band(Points{{0, 0}, {40, 0}, {40, 1}, {0, 1}});
  const Family fine = {0, {0, 0.5}, 1, {1e-9, -(1e-5 - 1e-9)}};
  const Hatching once = Hatch(band, {fine});
  EXPECT_EQ(once.status, kVekOk);
  EXPECT_EQ(once.dashes, 0);
  EXPECT_EQ(Hatch(band, {fine, fine}).status, kVekOk);
  EXPECT_EQ(Hatch(band, {fine, fine, fine}).status, kVekFail);
}

}  // namespace
