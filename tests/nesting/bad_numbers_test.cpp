#include <gmock/gmock.h>
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/pallet_loading.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>

// The nesting primitives on numbers that they cannot use: refused by key, never answered wrongly.
namespace {

using Points = std::vector<VekMathPoint>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string KeyOf(const std::function<void()>& action) {
  const VekRef<VekError> error = VekCatch(action);
  return error ? error->GetKey() : "nothing";
}

Points Star(int tips, double outer, double inner) {
  Points points;
  for (int i = 0; i < 2 * tips; ++i) {
    const double a = i * VekPI / tips, r = i % 2 ? inner : outer;
    points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  return points;
}

TEST(NestingBadNumbers, NonFiniteCoordinatesAreRefused) {
  const VekNestingPolygon square(Points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const VekNestingPolygon damaged(Points{{0, 0, 0}, {10, 0, 0}, {kNaN, 10, 0}, {0, 10, 0}});
  const VekNestingPolygon far(Points{{0, 0, 0}, {INFINITY, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  for (const VekNestingPolygon* bad : {&damaged, &far}) {
    EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(square, *bad); }), "NestingNonFiniteCoordinate");
    EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(*bad, square); }), "NestingNonFiniteCoordinate");
    EXPECT_EQ(KeyOf([&] { ComputePolygonInnerFitPolygon(*bad, square); }), "NestingNonFiniteCoordinate");
    EXPECT_EQ(KeyOf([&] { ConvolvePolygons(square, *bad, false); }), "NestingNonFiniteCoordinate");
    VekNoFitPolygonGenerator generator(nullptr, nullptr, square.GetPoints(), bad->GetPoints());
    EXPECT_EQ(KeyOf([&] { generator.Run(); }), "NestingNonFiniteCoordinate");
  }
}

TEST(NestingBadNumbers, CountsThatOverflowAreRefused) {
  EXPECT_EQ(KeyOf([] { VekPalletLoadingSolver().Solve(INT_MAX, INT_MAX, 1, 1); }), "NestingCountOutOfRange");
  EXPECT_EQ(VekPalletLoadingSolver().Solve(INT_MAX, 1, 1, 1), INT_MAX);  // the count fits, unsearched
  // 1e6 by 1e6 with parts of 0.01: 1e16 placements; 1e5 by 1e5: 1e14, each refused before any is made.
  for (const double side : {1e6, 1e5, 1e4}) {
    VekPalletLoadingSolver solver(VekMathBox(0, side, 0, side, 0, 1), VekMathBox(0, 0.01, 0, 0.01, 0, 1),
                                  VekTolerance());
    EXPECT_THAT(KeyOf([&] { solver.BuildPattern(); }), testing::StartsWith("Nesting")) << side;
  }
}

TEST(NestingBadNumbers, NoFitPolygonsOfHugePolygonsAreRefusedAtOnce) {
  // Two stars of 20,000 points: refused before any work, by every no-fit polygon computation.
  const VekNestingPolygon star(Star(10000, 50, 20));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(star, star); }), "NestingPolygonTooLarge");
  EXPECT_EQ(KeyOf([&] { ComputePolygonInnerFitPolygon(star, star); }), "NestingPolygonTooLarge");
  VekNoFitPolygonGenerator generator(nullptr, nullptr, star.GetPoints(), star.GetPoints());
  EXPECT_EQ(KeyOf([&] { generator.Run(); }), "NestingPolygonTooLarge");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Stars of 200 points pass that product but took tens of seconds in the union of their swept pieces: refused too,
  // by the edges of that union. Below both limits the no-fit polygon is computed.
  const VekNestingPolygon mid(Star(100, 50, 20));
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(mid, mid); }), "NestingPolygonTooLarge");
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
  const VekNestingPolygon small(Star(40, 50, 20));
  EXPECT_FALSE(ComputePolygonNoFitPolygon(small, small).IsEmpty());
}

TEST(NestingBadNumbers, CoordinatesBeyondTheExactRangeAreRefused) {
  // A square of side 2e80 ran the exact in-circle test into infinities, and its convex pieces were flipped for ever.
  const VekNestingPolygon square(Points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const auto centred = [](double h) {
    return VekNestingPolygon(Points{{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}});
  };
  const VekNestingPolygon huge = centred(1e80);
  EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(square, huge); }), "NestingCoordinateOutOfRange");
  EXPECT_EQ(KeyOf([&] { ComputePolygonNoFitPolygon(huge, square); }), "NestingCoordinateOutOfRange");
  EXPECT_EQ(KeyOf([&] { ComputePolygonInnerFitPolygon(huge, square); }), "NestingCoordinateOutOfRange");
  EXPECT_EQ(KeyOf([&] { ConvolvePolygons(square, huge, false); }), "NestingCoordinateOutOfRange");
  VekNoFitPolygonGenerator generator(nullptr, nullptr, square.GetPoints(), huge.GetPoints());
  EXPECT_EQ(KeyOf([&] { generator.Run(); }), "NestingCoordinateOutOfRange");

  // At the limit the polygons are still exact: the no-fit polygon of two centred squares is the square of their sums.
  const VekNestingPolygon large = centred(kVekNestingMaxCoordinate / 2);
  const VekNestingPolygonSet nfp = ComputePolygonNoFitPolygon(large, centred(kVekNestingMaxCoordinate / 2));
  ASSERT_EQ(nfp.GetNbPolygons(), 1);
  EXPECT_DOUBLE_EQ(nfp.GetArea(), 4 * kVekNestingMaxCoordinate * kVekNestingMaxCoordinate);
}

}  // namespace
