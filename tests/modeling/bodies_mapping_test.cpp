/*
 * Checks that body comparison goes by shape and direction within a tolerance, not by how the
 * geometry is represented. Pairs that should match are set against near misses, and a debug save
 * is loaded back and compared with its source.
 */
#include <vek/occt/debug_save.h>
#include <vek/occt/model_file.h>

#include <cmath>
#include <cstdlib>

#include "kit/fixtures.h"
#include "kit/replay.h"
#include "kit/scratch_folder.h"

namespace {

using BodiesMappingTest = KernelTest;

// The shifts 0.0005 and 0.002 lie on either side of the default tolerance; an explicit 0.01 admits
// the larger one.
TEST_F(BodiesMappingTest, ACopyIsEqualUntilItMovesByMoreThanTheTolerance) {
  for (const VekBody* body :
       {&Model("Pump_Nut.brep"), &Sphere(kOrigin, 5), &SplineS(), &PointSet({{0, 0, 0}, {1, 0, 0}})}) {
    EXPECT_TRUE(AreSameBody(*body, Moved(*body, 0.0005 * kX)));
    EXPECT_FALSE(AreSameBody(*body, Moved(*body, 0.002 * kX)));
    EXPECT_TRUE(AreSameBody(*body, Moved(*body, 0.002 * kX), 0.01));
  }
}

TEST_F(BodiesMappingTest, OnlyTheShapeAndTheDirectionMatter) {
  const VekBody& line = Line(kOrigin, {9, 0, 0});
  const VekBody& arc = Arc(kOrigin, 5, 90_deg);
  // The uneven middle pole changes only the parametrization: at t = 0.5 the curve is at x = 2.75,
  // not 4.5, yet still on the segment.
  EXPECT_TRUE(AreSameBody(line, Bezier({{0, 0, 0}, {1, 0, 0}, {9, 0, 0}})));
  EXPECT_TRUE(AreSameBody(line, Reversed(Line({9, 0, 0}, kOrigin))));
  EXPECT_TRUE(AreSameBody(Group({line, arc}), Group({arc, line})));
  EXPECT_FALSE(AreSameBody(line, Reversed(line)));
  // A pole 0.1 off the line lifts the curve by 0.05 at t = 0.5.
  EXPECT_FALSE(AreSameBody(line, Bezier({{0, 0, 0}, {4, 0.1, 0}, {9, 0, 0}})));
  EXPECT_FALSE(AreSameBody(line, Cut(line, 2)));
}

TEST_F(BodiesMappingTest, FacesWithTheSameBorderCanDiffer) {
  const VekBody& square = Face(Rectangle(kOrigin, 10, 10));
  // Both sines vanish on the border, so height shows only inside, peaking at the centre.
  const auto dome = [&](double height) -> const VekBody& {
    return HeightField(10,
                       [=](double x, double y) { return height * std::sin(x * kPi / 10) * std::sin(y * kPi / 10); });
  };
  EXPECT_TRUE(AreSameBody(square, dome(0)));
  EXPECT_FALSE(AreSameBody(square, dome(0.01)));
  EXPECT_FALSE(AreSameBody(square, Reversed(square)));
}

TEST_F(BodiesMappingTest, ADebugSaveReadsBackAsTheSameBody) {
  const ScratchFolder folder;
  setenv("VekDebugSaveDir", (folder / "").c_str(), 1);
  setenv("VekDebugSave", "Other,Box", 1);
  const auto debug = VekCX_NNox::GetDebug("Box-12");
  // A name that merely begins a listed entry does not match, whereas "Box-12" is enabled by "Box".
  EXPECT_FALSE(VekCX_NNox::GetDebug("Bo"));
  unsetenv("VekDebugSave");
  ASSERT_TRUE(debug);
  const VekBody& box = Box(kOrigin, {1, 2, 3});
  const std::string path = debug->Save({&box, nullptr});
  EXPECT_TRUE(AreSameBody(box, *VekLoadBody(factory, path)));
  unsetenv("VekDebugSaveDir");
}

}  // namespace
