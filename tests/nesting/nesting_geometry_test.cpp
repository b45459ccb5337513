/*
 * Checks the small geometry helpers of nesting against values worked out by hand: extents of
 * bodies, operations on boxes, turns about z and the version level query. Each test calls the
 * helpers directly and shares no state with the others. Empty boxes get special attention, as they
 * must stay empty and count as area 0.
 */
#include <gmock/gmock.h>
#include <korvex/nesting/nesting_geometry.h>
#include <vek/base/levels.h>
#include <vek/math/constants.h>
#include "kit/modeler.h"

#include <cmath>

namespace {

TEST(NestingGeometry, BodyBoxesAreExact) {
  // A sphere's tessellation would fall short of its extent; the box comes from the geometry.
  Modeler modeler;
  // Centre minus or plus radius gives the limits: 1 - 2 = -1, 2 + 2 = 4 and 3 + 2 = 5.
  const VekMathBox box = ComputeBodyBox(modeler.Sphere({1, 2, 3}, 2));
  EXPECT_NEAR(box.GetLow().x, -1, 1e-9);
  EXPECT_NEAR(box.GetHigh().y, 4, 1e-9);
  EXPECT_NEAR(box.GetHigh().z, 5, 1e-9);
  EXPECT_NEAR(ComputeBodyExtremum(modeler.Box({0, 0, 0}, {1, 2, 3}), VekMathDirection(0, 0, 1), VekMinMax::kMax), 3,
              1e-12);
}

TEST(NestingGeometry, Boxes) {
  EXPECT_TRUE(TranslateBox(VekMathBox(), {1, 2, 3}).IsEmpty());
  VekMathBox box(0, 1, 0, 1, 0, 0);
  TranslateBoxInPlace(box, {1, 2, 3});
  EXPECT_EQ(box, VekMathBox(1, 2, 2, 3, 3, 3));
  // Only the two stored corners are turned: a quarter of a right angle gives a box of width 0.
  VekMathBox turned(0, 1, 0, 1, 0, 0);
  TransformBox(MakeZRotation(VekPI / 4), turned);
  EXPECT_NEAR(GetBoxXLength(turned), 0, 1e-15);
  // The corner (1, 1) turns onto (0, sqrt(2)) while (0, 0) stays.
  EXPECT_NEAR(GetBoxYLength(turned), std::sqrt(2), 1e-15);
  EXPECT_EQ(GetBoxXYArea(VekMathBox()), 0);
  EXPECT_EQ(GetBox2DArea(VekMathBox2D()), 0);
  EXPECT_EQ(GetBoxXYArea(VekMathBox(0, 2, 0, 3, 0, 9)), 6);
  EXPECT_EQ(UniteBoxes(VekMathBox(), VekMathBox(0, 1, 0, 1, 0, 1)), VekMathBox(0, 1, 0, 1, 0, 1));
  const std::vector<VekMathPoint> points{{1, 5, 0}, {-1, 2, 4}};
  EXPECT_EQ(ComputePointListBox(points), VekMathBox(-1, 1, 2, 5, 0, 4));
}

TEST(NestingGeometry, TurnsAboutZ) {
  const VekMathTransformation move = MakeZRotationWithTranslation(VekPI / 2, {10, 0, 0});
  const VekMathPoint image = move * VekMathPoint(1, 0, 0);  // turned first, then moved
  EXPECT_NEAR(image.x, 10, 1e-15);
  EXPECT_NEAR(image.y, 1, 1e-15);
  // Three quarters of a turn about +z must not come back as one quarter about -z.
  const VekMathRotationData data = GetRotationAngleAndAxis(MakeZRotation(3 * VekPI / 2).GetMatrix());
  EXPECT_NEAR(data.angle, 3 * VekPI / 2, 1e-12);
  EXPECT_NEAR(data.axis.z, 1, 1e-12);
  EXPECT_EQ(GetMaxAbsCoordinate({1, -4, 2}), 4);
  const VekRef<VekSoftwareConfiguration> old = GetNoxSoftwareConfiguration(VekNoxVersionLevel_Nesting_PolygonSet - 1);
  EXPECT_FALSE(IsVersionLevelAtLeast(old.Get(), VekNoxVersionLevel_Nesting_PolygonSet));
  // A null configuration counts as having reached the level, unlike one set just below it.
  EXPECT_TRUE(IsVersionLevelAtLeast(nullptr, VekNoxVersionLevel_Nesting_PolygonSet));
}

}  // namespace
