#pragma once

#include <korvex/nesting/nesting_placement.h>
#include <vek/math/box.h>
#include <vek/math/tolerance.h>

#include <cstdint>
#include <vector>

/// How many equal rectangles, along the sides of a larger one and turned by 0 or a quarter turn, fit in it, and where.
/// Sizes are reduced by the common divisor of the small sides; guillotine cuts and five-block partitions are searched
/// on the points that sums of the small sides reach, each sub-rectangle once. The search stops after a fixed budget of
/// evaluations with the best pattern found so far; a side longer than 2^20 small-side units gets the better of the two
/// grids unsearched. A count beyond an int's range, and a pattern of more than 1,000,000 placements, throw
/// "NestingCountOutOfRange".
class KORVEX_API VekPalletLoadingSolver {
 public:
  VekPalletLoadingSolver() = default;
  /// Lengths are rounded to grid units of half the largest power of two not above the tolerance's resolution.
  VekPalletLoadingSolver(const VekMathBox& tray, const VekMathBox& part, const VekTolerance& tolerance);

  /// Once this many rectangles are found the search stops; -1 for the most.
  void SetWantedCount(int count) { wanted_ = count; }

  /// The number of l x w rectangles in an L x W one. The small sides must be positive.
  int Solve(int tray_length, int tray_width, int length, int width);
  /// The placements of part 0 that take the part box's low corner to its cell in the tray box, low corner first.
  /// Throws a kernel error when the part box is flat or a length has no grid value.
  std::vector<VekNestingPlacement> BuildPattern();

  /// The nearest number of grid units, halves away from zero.
  std::int64_t ToGridUnits(double length) const;

 private:
  enum class Kind : std::uint8_t { kNone, kHomogeneous, kFiveBlock, kLongCut, kShortCut };
  struct Pattern {
    int count = 0;
    Kind kind = Kind::kNone;
    int parameters[4] = {};
  };

  int SolveReduced(int length, int width);
  void BuildRaster(int bound);
  std::vector<int> ReducedRaster(int length) const;
  int UpperBound(int a, int b) const;
  int LowerBound(int a, int b) const;
  int SolveRectangle(int a, int b);
  int EvaluateBlocks(int best, const int (*blocks)[2], int count);
  Pattern& Entry(int a, int b);
  void PlaceRectangle(int x0, int y0, int a, int b);
  void FillHomogeneous(int x0, int y0, int a, int b);

  VekMathBox tray_, part_;
  double unit_ = 0;
  int wanted_ = -1;
  int l_ = 1, w_ = 1;
  long budget_ = 0;
  std::vector<int> raster_, floor_, index_;
  std::vector<Pattern> memo_;
  std::vector<VekNestingPlacement> placements_;
};
