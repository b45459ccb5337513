#include <vek/geometry/curves.h>
#include <vek/math/plane.h>
#include <vek/modeling/analysis/waviness.h>

#include <cmath>
#include <vector>

#include "kit/fixtures.h"

namespace {

class Waviness : public KernelTest {};

TEST_F(Waviness, WindowIsATenthOfThePointsWithinThreeAndAHundred) {
  const struct { std::size_t points, window; } cases[] = {{40, 4}, {20, 3}, {2, 3}, {999, 99}, {2000, 100}};
  for (const auto& c : cases) EXPECT_EQ(VekWavinessWindow(c.points, 10), c.window) << c.points;
}

TEST_F(Waviness, CountsTheWavesOfASquareishWave) {
  // y is 1, 1, -1, -1, ... at x = 0 .. 20. The average of three points crosses each falling or rising segment at its
  // middle: 9 crossings, 2 apart, at segments 1, 3, .., 17; the chord from point a to point a + 2 passes the point
  // between at 1 / sqrt(2). The polyline is 10 + 10 sqrt(5) long, so a wave may be 7 % of that, 2.265, long.
  std::vector<VekMathPoint> points;
  for (int x = 0; x <= 20; ++x) points.emplace_back(x, x % 4 < 2 ? 1 : -1, 0);
  std::vector<VekMathPoint> average;
  for (int j = 0; j + 3 <= 21; ++j) {
    average.emplace_back(j + 1, (points[j].y + points[j + 1].y + points[j + 2].y) / 3, 0);
  }
  const std::vector<VekPolylineCrossing> crossings = VekFindPolylineCrossings(points, average);
  ASSERT_EQ(crossings.size(), 9u);
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    EXPECT_EQ(crossings[i].segment, 2 * i + 1);
    EXPECT_NEAR(crossings[i].point.DistanceTo({2.0 * i + 1.5, 0, 0}), 0, 1e-12);
  }
  const double length = 10 + 10 * std::sqrt(5.0);
  EXPECT_NEAR(VekPolylineWaviness(points), 8 * 16 / (9 * length), 1e-12);
  // Waves longer than the wavelength do not count; nor do those lower than the amplitude asks, unless they stand out
  // by half a unit: at half the height the point between stands 1 / sqrt(5) off the chord.
  EXPECT_EQ(VekPolylineWaviness(points, {10, 6, 1}), 0);
  EXPECT_NEAR(VekPolylineWaviness(points, {10, 7, 40}), 8 * 16 / (9 * length), 1e-12);
  for (VekMathPoint& point : points) point.y /= 2;
  const double half_length = 10 + 10 * std::sqrt(2.0);  // a wave may be 10 % of that, 2.414, long
  EXPECT_NEAR(VekPolylineWaviness(points, {10, 10, 20}), 8 * 16 / (9 * half_length), 1e-12);
  EXPECT_EQ(VekPolylineWaviness(points, {10, 10, 40}), 0);
}

TEST_F(Waviness, CurvesThatDoNotOscillateHaveNone) {
  const VekCurve& line = *factory.CreateLine(VekMathPoint(0, 0, 0), VekMathPoint(30, 5, 0));
  const VekCurve& arc = *factory.CreateCircle(VekMathPlane(kOrigin, kZ), 10, 0, 3);
  EXPECT_EQ(VekComputeWaviness(line, line.GetLimits(), 1e-3), 0);
  EXPECT_EQ(VekComputeWaviness(arc, arc.GetLimits(), 1e-3), 0);
}

}  // namespace
