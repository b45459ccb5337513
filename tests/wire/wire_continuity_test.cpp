/*
 * Measures how well consecutive edges of a wire join: the gap, the angle between the tangents and
 * the ratio of the curvatures, summed up as an order from -1 for a gap to 2 for matching
 * curvature. Vertices count from 1, the ends of an open wire are left out, and a closed wire adds
 * its closing vertex. The measure mode changes how curvature is judged but not the gap or the
 * angle.
 */
#include <korvex/wire/wire_continuity.h>

#include "kit/fixtures.h"
#include "kit/replay.h"

namespace {

class WireContinuityTest : public KernelTest {
 protected:
  std::unique_ptr<VekTopWireContinuity> Measure(const VekBody& wire, int mode) {
    std::unique_ptr<VekTopWireContinuity> measure(VekCreateTopWireContinuity(&factory, &top_data, &wire));
    measure->SetMeasureMode(mode);
    return measure;
  }
  /// A quarter circle that leaves the origin along x, turning left or right; `Reversed` of it arrives there.
  VekBody& Bend(const VekMathVector& along, double radius) {
    // The first axis points from the centre to the origin, so angle 0 is the origin for either
    // sign. With radius 5 along x the centre is (0, 5, 0) and the arc ends at (5, 5, 0), heading
    // along y.
    return Arc(VekMathPlane({0, radius, 0}, radius > 0 ? -kY : kY, along), std::abs(radius), 0, 90_deg);
  }
};

TEST_F(WireContinuityTest, MeasuresEachInnerVertex) {
  const VekBody& wire =
      Chain({Line({-10, 0, 0}, kOrigin), Bend(kX, 5), Line({5, 5, 0}, {15, 5, 0}), Line({15.05, 5, 0}, {20, 5, 0})});
  struct Expected {
    int order;
    double gap, angle;
  };
  // The line runs smoothly into the bend, the bend meets the next line at a right angle, and the
  // last two lines are 0.05 apart. A gap gives -1 even though the tangents agree.
  const Expected expected[] = {{1, 0, 0}, {0, 0, 90}, {-1, 0.05, 0}};
  for (const int mode : {1, 2}) {
    const auto measure = Measure(wire, mode);
    ASSERT_TRUE(RunsAndReplays(*measure));
    ASSERT_EQ(measure->NbVertex(), 3);
    double value = -1;
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(measure->GetResult(i), expected[i - 1].order);
      EXPECT_EQ(measure->GetDeltaPt(i, value), 0);
      EXPECT_NEAR(value, expected[i - 1].gap, 1e-9);
      EXPECT_EQ(measure->GetDeltaTg(i, value), 0);
      EXPECT_NEAR(value, expected[i - 1].angle, 1e-6);
    }
    // A line meets an arc here, so one curvature is zero: mode 1 gives 1 and mode 2 gives 0.
    EXPECT_EQ(measure->GetRatioCv(1, value), mode == 1 ? 1 : 0);
    EXPECT_EQ(measure->GetDeltaPt(4, value), 1);
    // An index out of range also gives -1, the same value as a gap, so GetResult alone cannot tell
    // them apart.
    EXPECT_EQ(measure->GetResult(0), -1);
  }
}

TEST_F(WireContinuityTest, TheModesJudgeCurvatureDifferently) {
  // Both arcs pass the origin along x. A radius of 99 bends to the same side as the 100, while
  // -100 bends equally hard to the other side.
  const auto joined = [&](double radius) -> const VekBody& {
    return Chain({Reversed(Bend(-kX, 100)), Bend(kX, radius)});
  };
  EXPECT_EQ(Measure(Cut(SplineS(), 2), 1)->GetResult(1), 2);
  EXPECT_EQ(Measure(joined(99), 1)->GetResult(1), 1);
  EXPECT_EQ(Measure(joined(-100), 2)->GetResult(1), 1);
  const auto measure = Measure(joined(99), 2);
  measure->SetMeasureMode(3);
  EXPECT_EQ(measure->GetResult(1), 2);
  double ratio = 0;
  measure->GetRatioCv(1, ratio);
  // The curvatures are 1/100 and 1/99, and their ratio is 99/100.
  EXPECT_NEAR(ratio, 0.99, 1e-9);
}

TEST_F(WireContinuityTest, TheClosingVertexComesLast) {
  VekWireContinuity measure(&factory, &Polygon({kOrigin, {10, 0, 0}, {10, 10, 0}}));
  EXPECT_EQ(measure.NbVertex(), 0);
  EXPECT_EQ(measure.Run(), 0);
  ASSERT_EQ(measure.NbVertex(), 3);
  double first = 0, last = 0;
  measure.GetDeltaTg(1, first);
  measure.GetDeltaTg(3, last);
  EXPECT_NEAR(first, 90, 1e-9);
  // The last edge comes back to the origin along (-1, -1) and the first leaves along x, a turn of
  // 135 degrees.
  EXPECT_NEAR(last, 135, 1e-9);
}

TEST_F(WireContinuityTest, RefusesAnythingButOneWire) {
  for (const VekBody* body : {&Group({SplineS(), SplineS()}), &Point(kOrigin), &SkinX()}) {
    EXPECT_TRUE(FailsCleanly([&] { Measure(*body, 1)->Run(); }, "TopOpInWireContinuityInvalidBodyWire_ERR_6800"));
  }
}

}  // namespace
