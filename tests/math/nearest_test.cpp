#include <vek/math/nearest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>

namespace {

// Dense samples of the triangle and of the segments are the oracle: the exact answer is never farther than the
// sampling step from the nearest sample.
TEST(NearestTest, TriangleAndSegmentsAgreeWithDenseSampling) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-2, 2);
  const auto point = [&] { return VekMathPoint(coordinate(random), coordinate(random), coordinate(random)); };
  constexpr int kSteps = 200;
  for (int trial = 0; trial < 40; ++trial) {
    const VekMathPoint a = point(), b = point(), c = point(), p = point(), q = point();
    double sampled = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; i + j <= kSteps; ++j) {
        const double u = double(i) / kSteps, v = double(j) / kSteps;
        sampled = std::min(sampled, p.DistanceTo(a + (b - a) * u + (c - a) * v));
      }
    }
    const double exact = p.DistanceTo(VekMathNearestOnTriangle(p, a, b, c));
    EXPECT_LE(exact, sampled + 1e-12);
    EXPECT_GE(exact, sampled - 16.0 / kSteps);

    double segments = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        const double u = double(i) / kSteps, v = double(j) / kSteps;
        segments = std::min(segments, (p + (q - p) * u).DistanceTo(a + (b - a) * v));
      }
    }
    const double between = VekMathSegmentDistance(p, q, a, b);
    EXPECT_LE(between, segments + 1e-12);
    EXPECT_GE(between, segments - 16.0 / kSteps);
  }
  // Degenerate cases: a segment of length 0 is a point, a triangle of three equal corners is that corner.
  const VekMathPoint o(0, 0, 0), x(1, 0, 0), up(0.5, 0, 2);
  EXPECT_DOUBLE_EQ(VekMathSegmentDistance(up, up, o, x), 2);
  EXPECT_DOUBLE_EQ(up.DistanceTo(VekMathNearestOnTriangle(up, x, x, x)), up.DistanceTo(x));
}

}  // namespace
