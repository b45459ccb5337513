#include <vek/base/levels.h>

#include <cmath>
#include <numbers>

#include "sweep/corners/extrapolation.h"
#include "sweep_fixture.h"

namespace {

using korvex::sweep::ComputeExtrapolationForOnePoint;
using korvex::sweep::ComputeExtrapolationStep;
using korvex::sweep::ExtrapolationCircle;
using korvex::sweep::ExtrapolationSide;
using korvex::sweep::VekExtruderBySweepComputeExtrapolationTuning;

TEST(ExtrapolationTuning, EachBehaviourStartsAtItsLevel) {
  const VekExtruderBySweepComputeExtrapolationTuning before(VekNoxVersionLevel_Sweep_SecuritySecond - 10);
  const VekExtruderBySweepComputeExtrapolationTuning from(VekNoxVersionLevel_Sweep_SecuritySecond);
  EXPECT_TRUE(before.scaleParallelTest && before.chordRatio && before.closedProfileSampling);
  EXPECT_FALSE(before.parallelFallback || before.segmentSectionsStraight || before.perpendicularFallback);
  EXPECT_TRUE(from.parallelFallback && from.segmentSectionsStraight && from.perpendicularFallback);
  EXPECT_FALSE(from.curvatureMode || from.curvatureModeV2 || from.mixedNegative || from.pCircleProfile);
  const VekExtruderBySweepComputeExtrapolationTuning newest(VekNoxVersionLevel_Sweep_SpecialC0ComputationMixedNegative);
  EXPECT_TRUE(newest.curvatureMode && newest.curvatureModeV2 && newest.mixedNegative && newest.closedCanonicProfile);
}

TEST(ExtrapolationCircle, PassesThroughTheSampleWithTheGuidesCentreScaled) {
  const ExtrapolationCircle none(true, kOrigin, {0, -2, 0}, kX, kY, 0);
  EXPECT_FALSE(none.failed);
  EXPECT_EQ(none.radius, 0);

  // A guide of radius 10 about (0, 10, 0); the sample lies 2 further out. The centre, 10 from the sample, is 8 from
  // the vertex, so the radius grows by 10 / 8.
  const ExtrapolationCircle scaled(true, kOrigin, {0, -2, 0}, kX, kY, 0.1);
  ASSERT_FALSE(scaled.failed);
  EXPECT_NEAR(scaled.radius, 12.5, 1e-12);
  EXPECT_THAT(scaled.circle.GetCenter(), IsAt({0, 10.5, 0}));
  EXPECT_NEAR(scaled.circle.DistanceTo({0, -2, 0}), 0, 1e-12);
  EXPECT_NEAR(scaled.circle.GetPlane().GetNormal().Dot(kZ), std::copysign(1.0, scaled.circle.GetPlane().GetNormal().z),
              1e-12);
}

TEST(ExtrapolationStep, DoublesTheLengthAndSaysHowFarItRunsOffTheCurve) {
  const VekCrvLimits limits{0, 10};
  const auto still = ComputeExtrapolationStep(limits, 1e-9, 2, 2, 0, 2, 1, 10);
  EXPECT_EQ(still.parameter, 10);
  EXPECT_EQ(still.shift, 0);
  EXPECT_EQ(still.overshoot, 0);

  // At speed 2, twice 5 is a parameter step of 5, all of it past the end of the curve.
  const auto past = ComputeExtrapolationStep(limits, 1e-9, 2, 2, 5, 2, 1, 10);
  EXPECT_EQ(past.length, 10);
  EXPECT_EQ(past.shift, 5);
  EXPECT_EQ(past.parameter, 15);
  EXPECT_EQ(past.overshoot, 20);
  // Backwards from inside the curve, it stays on it.
  const auto inside = ComputeExtrapolationStep(limits, 1e-9, 2, 2, 1, 2, -1, 6);
  EXPECT_EQ(inside.parameter, 5);
  EXPECT_EQ(inside.overshoot, 0);
}

/// A right-angled corner of straight arcs at the origin: in along x, out along y. A point of the section at the
/// vertex is carried by the turn about z.
class RightCorner : public testing::Test {
 protected:
  static ExtrapolationSide Side(const VekMathPoint& sample, const VekMathVector& along) {
    ExtrapolationSide side;
    side.sample = sample;
    side.vertex = kOrigin;
    side.unit = along;
    side.d1 = along;
    side.sample_before = sample - 0.1 * along;
    side.chord = 0.1;
    return side;
  }

  auto Solve(const VekMathPoint& before) const {
    const VekMathPoint after{-before.y, before.x, before.z};
    return ComputeExtrapolationForOnePoint(tuning, tolerance, tolerance.Resolution(), Side(before, kX),
                                           Side(after, kY));
  }

  const VekExtruderBySweepComputeExtrapolationTuning tuning{VekNoxVersionLevel_Sweep_SpecialC0ComputationMixedNegative};
  const VekTolerance tolerance{1};
};

TEST_F(RightCorner, TheOutsideOfTheSectionMeetsOnTheMitre) {
  const auto outside = Solve({0, -5, 0});
  EXPECT_NEAR(outside.length1, 5, 1e-12);
  EXPECT_NEAR(outside.length2, 5, 1e-12);
  EXPECT_NEAR(outside.total, 10, 1e-12);
  EXPECT_NEAR(outside.gap, 0, 1e-12);
  EXPECT_THAT(outside.meet, IsAt({5, -5, 0}));
  // The inside crosses before the vertex on both sides, and no side alone reaches the other.
  const auto inside = Solve({0, 5, 0});
  EXPECT_NEAR(inside.length1, -5, 1e-12);
  EXPECT_NEAR(inside.length2, -5, 1e-12);
  // A point on the axis of the turn stays where it is.
  const auto on_axis = Solve({0, 0, 3});
  EXPECT_NEAR(on_axis.total, 0, 1e-12);
  EXPECT_NEAR(on_axis.gap, 0, 1e-12);
}

TEST_F(RightCorner, OneSideAloneClosesTheGapWhereTheOtherWouldGoBackALittle) {
  // The point leaves along a path through the arriving point's: only side 2 must go back to it.
  ExtrapolationSide in = Side({0, 0, 2}, kX);
  const ExtrapolationSide out = Side({0, 4, 2}, kY);
  const auto found = ComputeExtrapolationForOnePoint(tuning, tolerance, tolerance.Resolution(), in, out);
  EXPECT_NEAR(found.length1, 0, 1e-12);
  EXPECT_NEAR(found.length2, 4, 1e-12);
  EXPECT_NEAR(found.gap, 0, 1e-12);
  // A hair past the vertex, side 1 stays where it is and leaves a gap within the resolution.
  in.sample = {1e-4, 0, 2};
  in.sample_before = in.sample - 0.1 * kX;
  const auto hair = ComputeExtrapolationForOnePoint(tuning, tolerance, tolerance.Resolution(), in, out);
  EXPECT_EQ(hair.length1, 0);
  EXPECT_NEAR(hair.length2, 4, 1e-12);
  EXPECT_NEAR(hair.gap, 1e-4, 1e-12);
  // Well past it, the two-sided solution stands, its negative length included.
  in.sample = {3, 0, 2};
  in.sample_before = in.sample - 0.1 * kX;
  const auto past = ComputeExtrapolationForOnePoint(tuning, tolerance, tolerance.Resolution(), in, out);
  EXPECT_NEAR(past.length1, -3, 1e-12);
  EXPECT_NEAR(past.length2, 4, 1e-12);
}

/// Across a joint without a corner the two paths are parallel. From the level of the second security, sections that
/// already overlap are each carried on by half the overlap; before it, neither is. A section that lags behind the other
/// is carried to it at every level.
TEST(ParallelPaths, TakeTheHalvedSolutionOnlyFromItsLevel) {
  const VekTolerance tolerance{1};
  const auto side = [](const VekMathPoint& sample) {
    ExtrapolationSide along_x;
    along_x.sample = sample;
    along_x.vertex = {1, 0, 0};
    along_x.unit = along_x.d1 = kX;
    along_x.sample_before = sample - 0.1 * kX;
    along_x.chord = 0.1;
    return along_x;
  };
  const VekExtruderBySweepComputeExtrapolationTuning before(VekNoxVersionLevel_Sweep_SecuritySecond - 10);
  const VekExtruderBySweepComputeExtrapolationTuning from(VekNoxVersionLevel_Sweep_SecuritySecond);
  const ExtrapolationSide ahead = side({2, 1, 0}), behind = side({0, 1, 0});
  const auto overlap_from = ComputeExtrapolationForOnePoint(from, tolerance, tolerance.Resolution(), ahead, behind);
  EXPECT_NEAR(overlap_from.length1, 1, 1e-12);
  EXPECT_NEAR(overlap_from.length2, 1, 1e-12);
  const auto overlap_before = ComputeExtrapolationForOnePoint(before, tolerance, tolerance.Resolution(), ahead, behind);
  EXPECT_EQ(overlap_before.length1, 0);
  EXPECT_EQ(overlap_before.length2, 0);
  // Side 1 lags behind side 2 by 2: it alone goes on, and the paths then meet.
  for (const auto& tuning : {before, from}) {
    const auto lag = ComputeExtrapolationForOnePoint(tuning, tolerance, tolerance.Resolution(), behind, ahead);
    EXPECT_NEAR(lag.length1, 2, 1e-12);
    EXPECT_EQ(lag.length2, 0);
    EXPECT_NEAR(lag.gap, 0, 1e-12);
  }
}

}  // namespace
