/*
 * Runs the 2-D nesting strategies on small hand-made and random jobs and checks how many parts are
 * placed, which ones and how they are turned. A test builds parts with Part, gives them with a
 * tray and optional obstacles to Make, calls Run, and hands the placements with their strategy to
 * ExpectSoundLayout. Some tests wrap the created strategy, usually named base, in a box, pattern
 * or contour strategy to exercise that method by itself. Exact counts stand where the geometry
 * allows one best answer, and lower bounds elsewhere.
 */
#include "placement_checks.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_strategies.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <cmath>
#include <random>

namespace {

using nesting_test::ExpectSoundLayout;
using nesting_test::Rectangle;

const std::vector<double> kQuarterTurns{0, VekPI / 2, VekPI, 3 * VekPI / 2};

// googletest builds a new fixture for each test, so no context is carried from one test to the
// next. Strategies are locals of the test body and are gone before context_ is destroyed; a
// strategy kept in a fixture member declared before context_ would outlive it.
class Nesting2DTest : public ::testing::Test {
 protected:
  // The strategy receives the address of context_, while the obstacles and parts are taken by
  // value and moved on. A caller that still needs its parts or obstacles after the call must
  // therefore pass a copy.
  std::unique_ptr<VekNesting2DStrategy> Make(const VekMathBox& tray, std::vector<VekNesting2DPart> parts,
                                             VekNestingPolygonSet forbidden = {}) {
    return VekCreateNesting2DStrategy(&context_, tray, std::move(forbidden), std::move(parts));
  }
  // The fourth constructor argument is 0 for each part made here, so it cannot tell parts apart.
  // The tests compare placement.part with the position in the list given to Make.
  VekNesting2DPart Part(const VekNestingPolygonSet& contour, int count, std::vector<double> angles = kQuarterTurns) {
    return VekNesting2DPart(context_, contour, std::move(angles), 0, count);
  }

  VekNestingGeometryContext context_ = nesting_test::GridContext();
};

// A closed smooth curve about 30 x 20, dented on one side, as a fine polygon.
VekNestingPolygonSet Bean(double sag_points = 64) {
  std::vector<VekMathPoint> points;
  // The last point is one step short of a full turn. Going on to i = sag_points would repeat the
  // first point, as the contour closes by itself.
  for (int i = 0; i < sag_points; ++i) {
    const double t = 2 * VekPI * i / sag_points;
    // The eighth power keeps the dent narrow: the factor is 1 at t = 0 and 0.75 at t = pi/2. With
    // the cosine term the top point is (0, 7.5 - 3) = (0, 4.5), lower than its neighbours near
    // (10.4, 7) and (-10.4, 7), which makes the outline concave there.
    const double r = 1 - 0.25 * std::pow(std::sin(t), 8);
    points.emplace_back(15 * r * std::cos(t), 10 * r * std::sin(t) + 3 * std::cos(2 * t), 0);
  }
  return MakePolygonSetFromPoints(std::move(points));
}

// The tray has an area of 220 * 160 = 35200 and a box 1500, so 35200 / 1500 = 23.5 limits any
// layout to 23 of the 30 boxes. The expected count is thus the best possible one, not just a good
// one.
TEST_F(Nesting2DTest, ThirtyBoxesLoadLikeAPallet) {
  auto strategy = Make(VekMathBox(0, 220, 0, 160, 0, 0), {Part(Rectangle(0, 0, 50, 30), 30)});
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  EXPECT_EQ(placements.size(), 23u);
  ExpectSoundLayout(*strategy, placements);
}

// The 60 x 60 contour leaves a strip only 2 wide on the 62 x 62 tray, so a 15 x 15 block can go
// nowhere but into the hole. The 40 x 40 hole takes two by two of them, giving 1 + 4 = 5
// placements, against 1 for the solid square.
TEST_F(Nesting2DTest, BlocksGoIntoTheFramesHoleOnlyWhenItHasOne) {
  VekNestingPolygonSet frame = Rectangle(0, 0, 60, 60);
  // The copy has to be taken before the hole is added to frame, or both cases would test the same
  // contour.
  VekNestingPolygonSet square = frame;
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(10, 50, 10, 50, 0, 0)));
  for (const auto& [contour, expected] : {std::pair{frame, 5u}, std::pair{square, 1u}}) {
    std::vector<VekNesting2DPart> parts{Part(contour, 1), Part(Rectangle(0, 0, 15, 15), 4)};
    auto strategy = Make(VekMathBox(0, 62, 0, 62, 0, 0), std::move(parts));
    const std::vector<VekNestingPlacement> placements = strategy->Run();
    EXPECT_EQ(placements.size(), expected);
    ExpectSoundLayout(*strategy, placements);
  }
}

// A 40 x 40 block in a 40 x 40 hole has no play at all: the positions it may take shrink to a
// single point. A search that keeps only regions with an area would lose it.
TEST_F(Nesting2DTest, ABlockThatFitsTheHoleExactlyGoesIn) {
  VekNestingPolygonSet frame = Rectangle(0, 0, 60, 60);
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(10, 50, 10, 50, 0, 0)));
  std::vector<VekNesting2DPart> parts{Part(frame, 1), Part(Rectangle(0, 0, 40, 40), 1)};
  auto strategy = Make(VekMathBox(0, 62, 0, 62, 0, 0), std::move(parts));
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  EXPECT_EQ(placements.size(), 2u);
  ExpectSoundLayout(*strategy, placements);
}

// Spacing is obtained by widening, not by a parameter of the strategy. Each bean grows by 1, so
// two widened contours that just touch leave 1 + 1 = 2 between the beans themselves.
TEST_F(Nesting2DTest, CurvedPartsKeepTheirSpacing) {
  constexpr double kSpacing = 2;
  const VekNestingPolygonSet bean = Bean();
  // Each contour widened by half the spacing; the gaps are measured between the true shapes.
  auto widened = Make(VekMathBox(0, 150, 0, 150, 0, 0), {Part(OffsetPolygonSet(context_, bean, kSpacing / 2), 6)});
  const std::vector<VekNestingPlacement> placements = widened->Run();
  // Stops the test on a wrong count, since the spacing check below would say little about a layout
  // with parts missing.
  ASSERT_EQ(placements.size(), 6u);
  ExpectSoundLayout(*widened, placements);
  // This strategy is never run. It only supplies the true contours against which the placements of
  // the widened parts are measured, and the accepted gap is 1.999 so that a thousandth of
  // inaccuracy in the widening does not count.
  auto shapes = Make(VekMathBox(0, 150, 0, 150, 0, 0), {Part(bean, 6)});
  std::vector<VekNestingPlacement> same = placements;
  // The widened contour's first point is not the bean's, but both strategies place by transformation.
  ExpectSoundLayout(*shapes, same, kSpacing - 1e-3);
}

// The 300 long bar exceeds even the tray's diagonal of about 212, so no angle could help. The bean
// widened by 200 is more than 400 across, which covers the same case for a curved contour.
TEST_F(Nesting2DTest, APartLongerThanTheTrayIsNotPlaced) {
  for (const VekNestingPolygonSet& contour : {Rectangle(0, 0, 300, 10), OffsetPolygonSet(context_, Bean(), 200)}) {
    auto strategy = Make(VekMathBox(0, 150, 0, 150, 0, 0), {Part(contour, 2)});
    EXPECT_TRUE(strategy->Run().empty());
  }
}

// An empty contour and three points on one line have no area and must be skipped without stopping
// the parts that do. The jobs at the end hold nothing but such parts, so their result must be
// empty.
TEST_F(Nesting2DTest, PartsWithoutAreaAreLeftOut) {
  const VekNestingPolygonSet bar = MakePolygonSetFromPoints({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
  for (const VekNestingPolygonSet& other : {Rectangle(0, 0, 10, 10), Bean()}) {
    std::vector<VekNesting2DPart> parts{Part(VekNestingPolygonSet(), 3), Part(bar, 2), Part(other, 2)};
    auto strategy = Make(VekMathBox(0, 100, 0, 100, 0, 0), std::move(parts));
    const std::vector<VekNestingPlacement> placements = strategy->Run();
    ASSERT_EQ(placements.size(), 2u);
    // The usable part stands third in the list. Skipping the first two must not renumber it, or
    // callers would match placements to the wrong parts.
    for (const VekNestingPlacement& placement : placements) EXPECT_EQ(placement.part, 2);
  }
  // Alone, as one or two parts for patterns.
  EXPECT_TRUE(Make(VekMathBox(0, 100, 0, 100, 0, 0), {Part(bar, 5)})->Run().empty());
  EXPECT_TRUE(Make(VekMathBox(0, 100, 0, 100, 0, 0), {Part(bar, 5), Part(VekNestingPolygonSet(), 1)})->Run().empty());
}

// Lying, the L is 50 x 20 and too long for the 25 wide tray; turned by a quarter it is 20 x 50 and
// fits the 25 x 60 tray.
TEST_F(Nesting2DTest, APartThatFitsOnlyTurnedIsPlacedTurned) {
  // An L that is longer than the tray is wide.
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {50, 0, 0}, {50, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}});
  auto strategy = Make(VekMathBox(0, 25, 0, 60, 0, 0), {Part(ell, 1)});
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  ASSERT_EQ(placements.size(), 1u);
  const double angle = GetRotationAngleAndAxis(placements[0].transformation.GetMatrix()).angle;
  // The sine is 1 for a quarter turn and -1 for three quarters. Both stand the L upright, so
  // either is accepted, while 0 and half a turn give 0 and fail.
  EXPECT_NEAR(std::abs(std::sin(angle)), 1, 1e-9);
  ExpectSoundLayout(*strategy, placements);
}

// A bar of 60 must stand upright on a tray 50 wide, and 50 / 10 = 5 of them fill the width. Above
// them stays a strip of 50 x 40, too small for a sixth bar but large enough for the 20 x 30 part,
// so the count of bars is the same in both cases.
TEST_F(Nesting2DTest, RectanglesThatFitOnlyTurnedArePlacedTurned) {
  // 60 x 10 on a tray 50 wide: five stand turned side by side, by pallet loading alone or boxed with another kind.
  const VekMathBox tray(0, 50, 0, 100, 0, 0);
  for (const bool with_other : {false, true}) {
    std::vector<VekNesting2DPart> parts{Part(Rectangle(0, 0, 60, 10), 10)};
    if (with_other) parts.push_back(Part(Rectangle(0, 0, 20, 30), 1));
    auto strategy = Make(tray, std::move(parts));
    const std::vector<VekNestingPlacement> placements = strategy->Run();
    EXPECT_EQ(std::ranges::count_if(placements, [](const VekNestingPlacement& p) { return p.part == 0; }), 5)
        << with_other;
    for (const VekNestingPlacement& placement : placements)
      if (placement.part == 0) {
        // Entry (1, 0) of a rotation about z is the sine of its angle, so an absolute value of 1
        // means a quarter or three-quarter turn.
        EXPECT_NEAR(std::abs(placement.transformation.GetMatrix()(1, 0)), 1, 1e-9);
      }
    ExpectSoundLayout(*strategy, placements);
  }
}

// Here the single allowed angle is not 0, so the angle itself is compared and not just its sine.
// Applying the turn twice would give pi and lay the 50 long L across a tray 25 wide.
TEST_F(Nesting2DTest, APartWhoseFirstAngleIsAQuarterTurnIsTurnedOnce) {
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {50, 0, 0}, {50, 10, 0}, {10, 10, 0}, {10, 20, 0}, {0, 20, 0}});
  auto strategy = Make(VekMathBox(0, 25, 0, 60, 0, 0), {Part(ell, 1, {VekPI / 2})});
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_NEAR(GetRotationAngleAndAxis(placements[0].transformation.GetMatrix()).angle, VekPI / 2, 1e-9);
  ExpectSoundLayout(*strategy, placements);
}

// The ring is 60 x 60 with a free middle of 30 x 30, in which a 25 x 20 L has room. The band
// between ring and tray edge is 20 wide, just enough for an L along its short side.
TEST_F(Nesting2DTest, ObstaclesAreAvoidedAndTheirHolesUsed) {
  // A ring on the tray whose middle is free.
  VekNestingPolygonSet ring = Rectangle(20, 20, 80, 80);
  ring.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(35, 65, 35, 65, 0, 0)));
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  auto strategy = Make(VekMathBox(0, 100, 0, 100, 0, 0), {Part(ell, 12)}, ring);
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  EXPECT_GE(placements.size(), 9u);
  // The ring is passed to the check as well, so that parts are tested against the obstacle and not
  // only against each other. It is still usable here because Make was given a copy.
  ExpectSoundLayout(*strategy, placements, 0, &ring);
  int inside = 0;
  for (const VekNestingPlacement& placement : placements) {
    // The point (4, 4) lies inside the L, whose arms are 8 thick, so it follows the part under any
    // turn. In a layout that passed the check above, such a point in the middle means that the
    // whole L is there, as it cannot cross the ring.
    const VekMathPoint corner = placement.transformation * VekMathPoint(4, 4, 0);
    if (corner.x > 35 && corner.x < 65 && corner.y > 35 && corner.y < 65) ++inside;
  }
  EXPECT_GE(inside, 1);
}

// The hole runs from 25 to 35 and from 10 to 20, and both the square and the step have a bounding
// box of exactly 10 x 10. One position remains, and a second part cannot join the first, so the
// count in the hole must be 1 and not merely positive.
TEST_F(Nesting2DTest, AnObstaclesHoleTakesAPartThatFitsItExactly) {
  VekNestingPolygonSet ring = Rectangle(20, 5, 40, 25);
  ring.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(25, 35, 10, 20, 0, 0)));
  const VekNestingPolygonSet step =
      MakePolygonSetFromPoints({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 10, 0}, {5, 6, 0}, {0, 6, 0}});
  for (const VekNestingPolygonSet& part : {Rectangle(0, 0, 10, 10), step}) {
    auto strategy = Make(VekMathBox(0, 60, 0, 30, 0, 0), {Part(part, 20)}, ring);
    const std::vector<VekNestingPlacement> placements = strategy->Run();
    ExpectSoundLayout(*strategy, placements, 0, &ring);
    const auto in_hole = [&](const VekNestingPlacement& placement) {
      // The step is 6 high at its lower end, so (2, 2) is an inner point of both shapes.
      const VekMathPoint corner = placement.transformation * VekMathPoint(2, 2, 0);
      return corner.x > 25 && corner.x < 35 && corner.y > 10 && corner.y < 20;
    };
    EXPECT_EQ(std::ranges::count_if(placements, in_hole), 1);
  }
}

// The slot is 19 - 11 = 8 wide and 26 - 4 = 22 high, the bar 21 x 7. It fits only when turned to 7
// x 21, with a play of 1 in each direction.
TEST_F(Nesting2DTest, HolesTakePartsThatFitThemOnlyTurned) {
  // Two frames fill the tray; their upright slots take the lying bars only turned, and the second frame reuses the
  // first one's hole layout.
  VekNestingPolygonSet frame = Rectangle(0, 0, 30, 30);
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(11, 19, 4, 26, 0, 0)));
  const VekNestingPolygonSet bar =
      MakePolygonSetFromPoints({{0, 0, 0}, {21, 0, 0}, {21, 7, 0}, {10, 7, 0}, {10, 6, 0}, {0, 6, 0}});
  // Allowing the frames angle 0 only keeps their slots upright. Two of them take 60 of the 61 wide
  // tray, so no bar fits outside, and four placements mean one bar in each slot.
  auto strategy = Make(VekMathBox(0, 61, 0, 31, 0, 0), {Part(frame, 2, {0}), Part(bar, 2)});
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  EXPECT_EQ(placements.size(), 4u);
  ExpectSoundLayout(*strategy, placements);
  for (const VekNestingPlacement& placement : placements)
    if (placement.part == 1) {
      EXPECT_NEAR(std::abs(placement.transformation.GetMatrix()(1, 0)), 1, 1e-9);
    }
}

// The strategy returned by Make serves as the source of tray and parts and is not run itself. The
// contour strategy is built from it, once for each mode.
TEST_F(Nesting2DTest, ContourModes) {
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  std::vector<VekNesting2DPart> parts{Part(Rectangle(0, 0, 6, 6), 3), Part(ell, 4)};
  auto base = Make(VekMathBox(0, 60, 0, 50, 0, 0), std::move(parts));
  for (int mode : {VekNestingContourStrategy::kBottomLeft, VekNestingContourStrategy::kBestFit}) {
    VekNestingContourStrategy contours(*base, mode);
    const std::vector<VekNestingPlacement> placements = contours.Run();
    ASSERT_EQ(placements.size(), 7u) << mode;
    ExpectSoundLayout(*base, placements);
    // Bottom-left takes the larger part while it has instances and room.
    if (mode == VekNestingContourStrategy::kBottomLeft) {
      // The order of the returned list matters here. The L with its area of 296 stands second in
      // the part list, yet its four instances must come before the 6 x 6 squares. The size was
      // asserted above, so the index is in range.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(placements[i].part, 1);
    }
  }
  // A mode that is neither of the two above is expected to give an empty result, not an exception.
  EXPECT_TRUE(VekNestingContourStrategy(*base, 5).Run().empty());
}

// Even a plain grid would hold 29 * 43 = 1247 boxes, as 400 / 13.7 is 29.2 and 400 / 9.1 is 43.9.
// Only the wanted count of 100 can end this run.
TEST_F(Nesting2DTest, IncommensurateBoxesStopAtTheWantedCount) {
  auto strategy = Make(VekMathBox(0, 400, 0, 400, 0, 0), {Part(Rectangle(0, 0, 13.7, 9.1), 100)});
  const std::vector<VekNestingPlacement> placements = strategy->Run();
  EXPECT_EQ(placements.size(), 100u);
  ExpectSoundLayout(*strategy, placements);
}

// The second part is wanted 0 times and must not appear, although it would fit easily beside the
// first.
TEST_F(Nesting2DTest, ASingleBoxIsPacked) {
  std::vector<VekNesting2DPart> parts{Part(Rectangle(0, 0, 30, 20), 1), Part(Rectangle(0, 0, 10, 10), 0)};
  auto base = Make(VekMathBox(0, 100, 0, 100, 0, 0), std::move(parts));
  VekNestingBoxStrategy boxes(*base);
  const std::vector<VekNestingPlacement> placements = boxes.Run();
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].part, 0);
  ExpectSoundLayout(*base, placements);
}

// The boxes cover 6 * 600 + 5 * 540 = 6300 of the tray's 8000, so placing all 11 leaves little
// waste.
TEST_F(Nesting2DTest, BoxesOfSeveralKindsArePackedAlike) {
  std::vector<VekNesting2DPart> parts{Part(Rectangle(0, 0, 30, 20), 6), Part(Rectangle(0, 0, 12, 45), 5)};
  auto strategy = Make(VekMathBox(0, 100, 0, 80, 0, 0), std::move(parts));
  const std::vector<VekNestingPlacement> first = strategy->Run();
  EXPECT_EQ(first.size(), 11u);
  ExpectSoundLayout(*strategy, first);
  // The same object is run again: a run must leave nothing behind that changes the next one.
  // Transformations are compared exactly and in order, without a tolerance.
  const std::vector<VekNestingPlacement> second = strategy->Run();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].transformation, first[i].transformation);
}

// Five columns of 20 and five rows of 10 fit on 101 x 51, giving 25. The area allows no more,
// since 5151 / 200 is 25.75.
TEST_F(Nesting2DTest, PatternsOfBlocksTileALattice) {
  // The parts' heights, which layers of parts set, do not move them off the tray's plane.
  VekNesting2DPart block = Part(Rectangle(0, 0, 20, 10), 40);
  block.SetHeightRange(2, 12);
  auto base = Make(VekMathBox(0, 101, 0, 51, 0, 0), {block});
  VekNestingBoxPatternStrategy patterns(*base);
  const std::vector<VekNestingPlacement> placements = patterns.Run();
  EXPECT_EQ(placements.size(), 25u);
  ExpectSoundLayout(*base, placements);
  for (const VekNestingPlacement& placement : placements) EXPECT_EQ(placement.transformation.GetVector().z, 0);
}

// A grid of the bar's 40 x 30 bounding boxes would already hold 5 * 6 = 30 copies. The bound of 20
// is therefore modest, and the soundness check carries the test.
TEST_F(Nesting2DTest, SlantedPatternsDoNotOverlapTheirNeighbours) {
  // A slanted bar: copies side by side along the tray's edges fit, but a diagonal neighbour would cut it.
  const VekNestingPolygonSet slant = MakePolygonSetFromPoints({{0, 0, 0}, {10, 0, 0}, {40, 30, 0}, {30, 30, 0}});
  auto base = Make(VekMathBox(0, 200, 0, 200, 0, 0), {Part(slant, 60, {0, VekPI})});
  VekNestingBoxPatternStrategy patterns(*base);
  const std::vector<VekNestingPlacement> placements = patterns.Run();
  EXPECT_GE(placements.size(), 20u);
  ExpectSoundLayout(*base, placements);
}

TEST_F(Nesting2DTest, PatternsOfSlantedShapesKeepEveryCopyApart) {
  // Thin slanted bands, a chevron and a zigzag: copies two steps apart, or one row up and several steps along, can
  // cut one another where the nearest neighbours do not.
  const std::vector<std::vector<VekMathPoint>> shapes{
      {{0, 0, 0}, {100, 10, 0}, {100, 13, 0}, {0, 3, 0}},
      {{0, 0, 0}, {60, 25, 0}, {60, 27, 0}, {0, 2, 0}},
      {{0, 0, 0}, {12, 0, 0}, {30, 15, 0}, {12, 30, 0}, {0, 30, 0}, {18, 15, 0}},
      {{0, 0, 0}, {10, 8, 0}, {20, 0, 0}, {30, 8, 0}, {30, 12, 0}, {20, 4, 0}, {10, 12, 0}, {0, 4, 0}},
      {{0, 0, 0}, {5, 0, 0}, {45, 40, 0}, {45, 44, 0}, {40, 44, 0}, {0, 4, 0}},
  };
  for (const std::vector<VekMathPoint>& shape : shapes) {
    // Of the five shapes only the chevron looks different after half a turn, when it points the
    // other way. The others map onto themselves, so for them the second list offers a turn that
    // brings nothing new.
    for (const std::vector<double>& angles : {std::vector<double>{0}, std::vector<double>{0, VekPI}}) {
      auto base = Make(VekMathBox(0, 230, 0, 170, 0, 0), {Part(MakePolygonSetFromPoints(shape), 80, angles)});
      const std::vector<VekNestingPlacement> placements = VekNestingBoxPatternStrategy(*base).Run();
      // The second point's abscissa differs for each shape (100, 60, 12, 10 and 5), so it names
      // the failing one in the message.
      EXPECT_GE(placements.size(), 4u) << shape[1].x;
      ExpectSoundLayout(*base, placements);
    }
  }
}

// A step covers 20 * 4 + 10 * 2 = 100, and the tray 200. Two of the three offered steps can fit at
// most, and only if the second is the exact complement of the first.
TEST_F(Nesting2DTest, InterlockingPartsFillTheirTrayExactly) {
  // Two steps, one turned half a turn, make the tray exactly: the second fits only at a lone point.
  const VekNestingPolygonSet step =
      MakePolygonSetFromPoints({{0, 0, 0}, {20, 0, 0}, {20, 4, 0}, {10, 4, 0}, {10, 6, 0}, {0, 6, 0}});
  auto base = Make(VekMathBox(0, 20, 0, 10, 0, 0), {Part(step, 3, {0, VekPI})});
  for (int mode : {VekNestingContourStrategy::kBottomLeft, VekNestingContourStrategy::kBestFit}) {
    const std::vector<VekNestingPlacement> placements = VekNestingContourStrategy(*base, mode).Run();
    EXPECT_EQ(placements.size(), 2u) << mode;
    ExpectSoundLayout(*base, placements);
  }
  // The strategy that Make selects for this job has to find the same exact fit as the two contour
  // modes.
  EXPECT_EQ(base->Run().size(), 2u);
}

TEST_F(Nesting2DTest, RandomPartsWithHolesOnTraysWithObstacles) {
  // A fixed seed repeats the same shapes on each run with a given standard library. The
  // distribution's results may differ between libraries, so the expectations below are bounds and
  // not exact counts.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0, 1);
  // A star of n points about (0, 0), radii between r0 and r1.
  const auto star = [&](int n, double r0, double r1) {
    std::vector<VekMathPoint> points;
    const double phase = unit(random);
    for (int i = 0; i < n; ++i) {
      // Even points take the outer radius r1 and odd ones r0, each scaled by 0.8 to 1, so n has to
      // be even for the tips to alternate all the way round. The hole star(10, 6, 11) has inner
      // points no nearer than 4.8, and the small star reaches 4.5 at most, so it fits the hole at
      // any angle.
      const double t = 2 * VekPI * (i + phase) / n, r = (i % 2 ? r0 : r1) * (0.8 + 0.2 * unit(random));
      points.emplace_back(r * std::cos(t), r * std::sin(t), 0);
    }
    return points;
  };
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<VekNesting2DPart> parts;
    // A frame whose hole is a star, and a small star that may go into it.
    VekNestingPolygonSet frame = Rectangle(-14, -14, 14, 14);
    frame.AddPolygon(-1, false, VekNestingPolygon(star(10, 6, 11)));
    // Even trials ask for two frames at angle 0, odd ones for three with all quarter turns.
    parts.push_back(Part(frame, 2 + trial % 2, trial % 2 ? kQuarterTurns : std::vector<double>{0}));
    parts.push_back(Part(MakePolygonSetFromPoints(star(8, 2, 4.5)), 6, kQuarterTurns));
    VekNestingPolygonSet obstacles;
    if (trial >= 3) {
      obstacles = Rectangle(40, 30, 60, 50);
      obstacles.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(44, 56, 34, 46, 0, 0)));
    }
    // The obstacles are copied, not moved, because the check below reads them again.
    auto strategy = Make(VekMathBox(0, 100, 0, 80, 0, 0), std::move(parts), obstacles);
    const std::vector<VekNestingPlacement> placements = strategy->Run();
    EXPECT_GE(placements.size(), 5u) << trial;
    ExpectSoundLayout(*strategy, placements, 0, obstacles.IsEmpty() ? nullptr : &obstacles);
  }
}

// Only soundness is checked, not the number of copies, as the room needed by a random strip is not
// known beforehand.
TEST_F(Nesting2DTest, PatternsOfRandomSlantedStripsKeepEveryCopyApart) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 40; ++trial) {
    // A strip between two chains over the same abscissas, as high as 7 and rising or falling by up to 40.
    const int n = 3 + trial % 3;
    std::vector<VekMathPoint> lower, upper;
    double x = 0;
    for (int i = 0; i < n; ++i) {
      const double y = 40 * unit(random);
      lower.emplace_back(x, y, 0);
      upper.emplace_back(x, y + 1 + 6 * unit(random), 0);
      // Abscissas advance by 5 to 35. With at most five points a strip is no wider than 4 * 35 =
      // 140 and stays below the tray's 230.
      x += 5 + 30 * unit(random);
    }
    std::vector<VekMathPoint> strip = lower;
    // The upper chain is appended backwards so that the outline runs right along the bottom and
    // left along the top. Appended forwards, the contour would cross itself.
    strip.insert(strip.end(), upper.rbegin(), upper.rend());
    const std::vector<double> angles = trial % 2 ? std::vector<double>{0} : std::vector<double>{0, VekPI};
    auto base = Make(VekMathBox(0, 230, 0, 170, 0, 0), {Part(MakePolygonSetFromPoints(strip), 80, angles)});
    ExpectSoundLayout(*base, VekNestingBoxPatternStrategy(*base).Run());
    // Ends at the first bad trial, which keeps the report to one strip.
    if (HasFailure()) break;
  }
}

TEST_F(Nesting2DTest, EmptyAndFlatTraysPlaceNothing) {
  const VekNestingPolygonSet ell =
      MakePolygonSetFromPoints({{0, 0, 0}, {25, 0, 0}, {25, 8, 0}, {8, 8, 0}, {8, 20, 0}, {0, 20, 0}});
  VekNestingPolygonSet frame = Rectangle(0, 0, 30, 30);
  frame.AddPolygon(-1, false, VekNestingPolygon(VekMathBox(5, 25, 5, 25, 0, 0)));
  // One kind of rectangle, two kinds, a concave contour, and a contour together with a frame that
  // has a hole: each must cope with a tray that has no area.
  const std::vector<std::vector<VekNesting2DPart>> part_lists{
      {Part(Rectangle(0, 0, 5, 3), 4)},
      {Part(Rectangle(0, 0, 5, 3), 4), Part(Rectangle(0, 0, 2, 7), 3)},
      {Part(ell, 4)},
      {Part(ell, 2), Part(frame, 2)},
  };
  for (const VekMathBox& tray : {VekMathBox(), VekMathBox(0, 0, 0, 0, 0, 0), VekMathBox(0, 100, 0, 0, 0, 0)}) {
    for (const std::vector<VekNesting2DPart>& parts : part_lists) {
      EXPECT_TRUE(Make(tray, parts)->Run().empty());
      // The obstacle lies wholly off each of these trays, and must not give them any usable room.
      EXPECT_TRUE(Make(tray, parts, Rectangle(10, 10, 20, 20))->Run().empty());
    }
  }
}

}  // namespace
