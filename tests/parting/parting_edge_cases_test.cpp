/*
 * Runs the parting line operator at the limits of its input: a second run on one operator, a body
 * without faces, a truncated stream, and eyes outside and inside a sphere. Areas ahead, behind and
 * along are read from the operator after a run and compared with closed formulas.
 */
#include <korvex/parting/parting_line.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <numbers>

#include "kit/errors.h"
#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/replay.h"
#include "kit/validity.h"
#include "parting/parting_test.h"

VEK_LOADER(TopPartingLine);

namespace {

class PartingEdgeCases : public PartingTest {};

TEST_F(PartingEdgeCases, ARerunAfterANewPullListsTheNewSides) {
  const VekBody& box = Box(kOrigin, {10, 20, 30});
  const Operator op = Make(box);
  op->SetViewDirection(VekMathDirection(0, 0, 1));
  ASSERT_EQ(op->Run(), 0);
  // Only the 10 x 20 top lies ahead of a pull along z.
  EXPECT_NEAR(SidesOf(*op).ahead, 200, 1e-9);
  op->SetViewDirection(VekMathDirection(1, 0, 0));
  ASSERT_EQ(op->Run(), 0);
  const Sides sides = SidesOf(*op);
  EXPECT_EQ(sides.faces, 6);
  EXPECT_NEAR(sides.ahead, 600, 1e-9);
  EXPECT_NEAR(sides.behind, 600, 1e-9);
  // Across x the 20 x 30 walls face the pull; the 10 x 20 and 10 x 30 pairs lie along it, 1000 in
  // all.
  EXPECT_NEAR(sides.along, 2 * 200 + 2 * 300, 1e-9);
}

TEST_F(PartingEdgeCases, ABodyWithoutFacesFailsCleanly) {
  const VekBody& empty = *VekBody::Create(factory);
  const Operator none = Make(empty);
  ASSERT_NE(none, nullptr);
  none->SetViewDirection(VekMathDirection(0, 0, 1));
  // Body and operator are made outside the lambda, so only what the run itself leaves counts.
  EXPECT_TRUE(LeavesNothingBehind([&] {
    int status = 0;
    const VekRef<VekError> error = VekCatch([&] { status = none->Run(); });
    // Either way of failing is accepted, a thrown error or a nonzero status.
    EXPECT_TRUE(error || status != 0);
  }));
}

TEST_F(PartingEdgeCases, AStreamCutAnywhereLoadsNothing) {
  const VekBody& sphere = Sphere(kOrigin, 10);
  const Operator op = Make(sphere);
  op->SetViewPoint({0, 0, 30});
  op->SetVolumetricSweepMode({1, 0, 0}, {0, 0.5, 0});
  ExpectLoadsOnlyWhole(*op, VekLoadTopPartingLine, 1, 1);
}

TEST_F(PartingEdgeCases, FromAnEyeTheSidesFollowTheRays) {
  // Seen from (0, 0, 26), the cap within the circle of tangency faces the eye; from inside, every ray leaves through
  // the sphere. Seen from (0, 26, 0), the cap lies across the middle of the parameter box of the face beside it, which
  // takes its side from a point inside itself.
  const VekBody& sphere = Sphere(kOrigin, 10);
  // The circle of tangency lies 100/26 = 3.85 from the centre towards the eye, so the cap is 6.15
  // high and its area about 387 of 1257.
  const double cap = 2 * std::numbers::pi * 10 * (10 - 100.0 / 26);
  const double whole = 400 * std::numbers::pi;
  struct Case {
    VekMathPoint eye;
    double ahead, behind;
  };
  for (const Case& c :
       {Case{{0, 0, 26}, whole - cap, cap}, Case{{1, 2, 3}, whole, 0}, Case{{0, 26, 0}, whole - cap, cap}}) {
    SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z);
    const Operator op = Make(sphere);
    op->SetViewDirection(VekMathDirection(0, 0, 1));
    // The eye is set after a pull and must replace it: the pull alone would give 628 on both
    // sides.
    op->SetViewPoint(c.eye);
    ASSERT_EQ(op->Run(), 0);
    const Sides sides = SidesOf(*op);
    // Scaled by the whole area, because a tolerance relative to the expected value would be zero
    // where nothing lies behind.
    EXPECT_NEAR(sides.ahead, c.ahead, 1e-6 * whole);
    EXPECT_NEAR(sides.behind, c.behind, 1e-6 * whole);
    EXPECT_EQ(sides.along, 0);
  }
}

}  // namespace
