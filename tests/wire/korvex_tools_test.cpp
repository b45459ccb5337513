/*
 * Calls static helpers of VekKorvexTools on small bodies whose answers can be worked out by hand.
 * One group vets a pair of wires for blending, one finds a wire on the border of a face and gives
 * its sense there, and one measures a radius between two bodies. The answers come back as plain
 * numbers, where a refused blend is 1 and a wire off the border has sense 0.
 */
#include <korvex/wire/korvex_tools.h>

#include <vek/modeling/laydown/lay_down.h>

#include "kit/fixtures.h"

namespace {

using KorvexToolsTest = KernelTest;

TEST_F(KorvexToolsTest, BlendWiresMayOnlyMeetAtTheirEnds) {
  const VekBody& base = Line(kOrigin, {10, 0, 0});
  const auto check = [&](const Points& other) {
    const VekBody* wires[] = {&base, &Polyline(other)};
    return VekKorvexTools::BlendCheckInput(&factory, &top_data, 2, wires);
  };
  EXPECT_EQ(check({{0, 1, 0}, {10, 1, 0}}), 0);
  EXPECT_EQ(check({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}), 0);
  // The refusals are, in turn, an end in the middle of the base, an overlap from x = 8 to 10, a
  // crossing at (5, 0) although the wires also share an end, and the same crossing made by a later
  // segment.
  EXPECT_EQ(check({{5, 0, 0}, {5, 5, 0}}), 1);
  EXPECT_EQ(check({{8, 0, 0}, {20, 0, 0}}), 1);
  EXPECT_EQ(check({{5, -5, 0}, {5, 5, 0}, {10, 0, 0}}), 1);
  EXPECT_EQ(check({{0, 0, 0}, {5, 5, 0}, {5, -5, 0}}), 1);
  EXPECT_TRUE(journal.IsEmpty());
}

TEST_F(KorvexToolsTest, BorderWireIsRecognisedAndOriented) {
  const VekBody& outline = Rectangle(kOrigin, 10, 10);
  const VekBody& face = Face(outline);
  const auto lay = [&](const VekBody& wire) { return &Run(VekCreateTopLayDown(factory, top_data, wire, face)); };
  const struct {
    const VekBody* wire;
    int sign;
  } cases[] = {{&outline, 1},
               {&Reversed(outline), -1},
               {lay(Line({7, 0, 0}, {9, 0, 0})), 1},
               {lay(Line({3, 0, 0}, {1, 0, 0})), -1},
               {lay(Line({1, 1, 0}, {9, 1, 0})), 0}};
  for (const auto [wire, sign] : cases) {
    EXPECT_EQ(VekKorvexTools::CheckIfWireIsOnShellBoundary(&top_data, wire, &face), sign != 0);
    EXPECT_EQ(VekKorvexTools::OrientWireLyingOnBoundaryOfAShell(&top_data, wire, &face), sign);
    // Turning the face over swaps the sense of its border, so 1 becomes -1, while the wire inside
    // stays at 0.
    EXPECT_EQ(VekKorvexTools::OrientWireLyingOnBoundaryOfAShell(&top_data, wire, &Reversed(face)), -sign);
  }
  EXPECT_EQ(VekKorvexTools::CheckIfWireIsOnShellBoundary(&top_data, &Line({10, 0, 0}, {10, 10, 0}), &face), 1);
}

TEST_F(KorvexToolsTest, UntilRadiusShrinksNearAPlane) {
  const VekBody& floor = Face(Rectangle({-150, -200, 0}, 300, 400));
  VekMathPoint centers[2];
  EXPECT_NEAR(VekKorvexTools::ComputeUntilRadius(&Line({0, 0, 1}, {4, 0, 2}), &floor, centers), 120, 1e-6);
  EXPECT_THAT(centers[0], IsAt({2, 0, 1.5}));
  EXPECT_NEAR(VekKorvexTools::ComputeUntilRadius(&Point({0, 0, 1200}), &floor), 1300, 1e-6);
  // 5 is the distance to the far end of the line, sqrt(3 * 3 + 4 * 4); the near end is 3 away.
  EXPECT_NEAR(VekKorvexTools::ComputeUntilRadius(&Point({3, 0, 0}), &Line(kOrigin, {0, 4, 0})), 5, 1e-6);
}

}  // namespace
