#include <gmock/gmock.h>
#include <korvex/nesting/pallet_loading.h>
#include <vek/base/error.h>

#include <cmath>

namespace {

TEST(PalletLoading, CountsOfKnownInstances) {
  struct Case {
    int L, W, l, w, count;
  };
  // The last two need cuts that are not guillotine, the last one a recursive five-block pattern.
  for (const Case& c : {Case{5, 5, 3, 2, 4}, Case{10, 10, 3, 3, 9}, Case{22, 16, 5, 3, 23}, Case{86, 82, 15, 11, 42},
                        Case{2, 2, 3, 1, 0}, Case{2, 9, 3, 1, 6}, Case{3, 9, 1, 3, 9}}) {
    VekPalletLoadingSolver solver;
    EXPECT_EQ(solver.Solve(c.L, c.W, c.l, c.w), c.count) << c.L << " " << c.W << " " << c.l << " " << c.w;
    EXPECT_EQ(solver.Solve(c.L, c.W, c.l, c.w), c.count);  // nothing carries over
  }
  VekPalletLoadingSolver solver;
  solver.SetWantedCount(5);
  EXPECT_EQ(solver.Solve(100, 100, 3, 2), 5);
  EXPECT_THROW(solver.Solve(10, 10, 0, 2), VekException);
}

// Checks the placements with the test's own geometry: rigid quarter turns, in the tray, no two overlapping.
void ExpectSound(const std::vector<VekNestingPlacement>& placements, const VekMathBox& tray, const VekMathBox& part) {
  std::vector<VekMathBox> cells;
  for (const VekNestingPlacement& placement : placements) {
    EXPECT_EQ(placement.part, 0);
    const VekMath3x3Matrix& m = placement.transformation.GetMatrix();
    const VekMathVector x = m * VekMathVector(1, 0, 0), y = m * VekMathVector(0, 1, 0), z = m * VekMathVector(0, 0, 1);
    EXPECT_NEAR(x.Norm(), 1, 1e-12);
    EXPECT_NEAR(y.Norm(), 1, 1e-12);
    EXPECT_NEAR(x.Dot(y), 0, 1e-12);
    EXPECT_NEAR(x.Cross(y).Dot(z), 1, 1e-12);
    EXPECT_NEAR(std::abs(x.x * x.y), 0, 1e-12);  // along the tray's sides
    VekMathBox cell;
    for (const VekMathPoint& corner : part.GetCorners()) cell.AddInside(placement.transformation * corner);
    EXPECT_TRUE(tray.Inflated(1e-9).IsContaining(cell));
    for (const VekMathBox& other : cells) {
      const VekMathBox common = cell.Intersection(other);
      EXPECT_TRUE(common.IsEmpty() || common.GetSize().x < 1e-9 || common.GetSize().y < 1e-9);
    }
    cells.push_back(cell);
  }
}

TEST(PalletLoading, PatternsPlaceTheCountSoundly) {
  struct Case {
    double L, W, l, w;
    int count;
  };
  const VekTolerance tolerance;
  for (const Case& c : {Case{22, 16, 5, 3, 23}, Case{86, 82, 15, 11, 42}, Case{16, 22, 3, 5, 23}, Case{5, 5, 3, 2, 4},
                        Case{2, 2, 3, 1, 0}, Case{2, 9, 3, 1, 6}}) {
    const VekMathBox tray(-10, -10 + c.L, 5, 5 + c.W, 1, 10);
    const VekMathBox part(3, 3 + c.l, -7, -7 + c.w, 0, 4);
    VekPalletLoadingSolver solver(tray, part, tolerance);
    const std::vector<VekNestingPlacement> placements = solver.BuildPattern();
    EXPECT_EQ(static_cast<int>(placements.size()), c.count) << c.L << " " << c.W;
    ExpectSound(placements, tray, part);
    // Each part stands on the tray's floor.
    for (const VekNestingPlacement& placement : placements)
      EXPECT_NEAR((placement.transformation * part.GetLow()).z, 1, 1e-12);
  }
}

TEST(PalletLoading, IncommensurateSidesEndWithASoundPattern) {
  // 13.7 x 9.1 on 400 x 400: the sides share no divisor on the grid, so the search runs on its budget.
  const VekMathBox tray(0, 400, 0, 400, 0, 1), part(0, 13.7, 0, 9.1, 0, 1);
  VekPalletLoadingSolver solver(tray, part, VekTolerance());
  const std::vector<VekNestingPlacement> placements = solver.BuildPattern();
  EXPECT_GE(placements.size(), 29u * 43u);  // at least one homogeneous fill
  EXPECT_LE(placements.size(), static_cast<std::size_t>(400 * 400 / (13.7 * 9.1)));
  ExpectSound(placements, tray, part);
}

}  // namespace
