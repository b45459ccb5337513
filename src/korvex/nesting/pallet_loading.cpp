/*
 * Packs equal rectangles, laid straight or turned by 90 degrees, into a larger one and turns the
 * best pattern found into part placements. Lengths are rounded to grid units and divided by the
 * common divisor of the part's sides. The search then fills memo_, indexed by pairs of raster
 * lengths, by cutting a rectangle into two or five blocks and solving those in turn. BuildPattern
 * walks the same memo_ to place the parts, so SolveReduced must run before PlaceRectangle, with l_
 * and w_ unchanged in between.
 */
#include <korvex/nesting/pallet_loading.h>
#include <vek/base/error.h>
#include <vek/math/constants.h>
#include <vek/math/line.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

namespace {

// Block evaluations before the search settles for the best pattern found.
constexpr long kBudget = 20'000'000;
// Sides longer than this, in small-side units, are not searched: the raster and its tables grow with them.
constexpr int kMaxSearchedLength = 1 << 20;
// The most placements that a pattern builds.
constexpr std::int64_t kMaxPlacements = 1'000'000;

}  // namespace

// The unit is a power of two, between a quarter and half of the resolution, so scaling by it does
// not round the digits. A resolution of 0.001 has the binary exponent -10, which gives 2^-11,
// about 0.00049.
VekPalletLoadingSolver::VekPalletLoadingSolver(const VekMathBox& tray, const VekMathBox& part,
                                               const VekTolerance& tolerance)
    : tray_(tray), part_(part), unit_(std::ldexp(1.0, std::ilogb(tolerance.Resolution()) - 1)) {}

std::int64_t VekPalletLoadingSolver::ToGridUnits(double length) const {
  const double units = std::round(length / unit_);
  // The negated test also catches NaN, which fails the comparison. What passes is below 2^31 in
  // size, so BuildPattern can narrow it to int.
  if (!(std::abs(units) < 0x1p31)) VekThrow<VekInputError>("NestingSizeOutOfRange", "a length has no grid value");
  return static_cast<std::int64_t>(units);
}

int VekPalletLoadingSolver::Solve(int tray_length, int tray_width, int length, int width) {
  if (length <= 0 || width <= 0) VekThrow<VekInputError>("NestingFlatPart", "the small rectangle is flat");
  // Sums of the part's sides are multiples of g, so a tray remainder below g is of no use. A 6 by
  // 4 part in a 21 by 10 tray becomes 3 by 2 in 10 by 5.
  const int g = std::gcd(length, width);
  l_ = length / g;
  w_ = width / g;
  return SolveReduced(std::max(tray_length, 0) / g, std::max(tray_width, 0) / g);
}

int VekPalletLoadingSolver::SolveReduced(int length, int width) {
  raster_.clear();
  floor_.clear();
  index_.clear();
  memo_.clear();
  budget_ = kBudget;
  // Every count is an int: a tray that could hold more rectangles than that is refused before anything is counted.
  const std::int64_t most = static_cast<std::int64_t>(length) * width / (static_cast<std::int64_t>(l_) * w_);
  if (most > std::numeric_limits<int>::max()) {
    VekThrow<VekInputError>("NestingCountOutOfRange",
                            VekText("up to ", most, " rectangles could fit, more than a count can hold (",
                                    std::numeric_limits<int>::max(), ")"));
  }
  const int homogeneous = LowerBound(length, width);
  // A negative wanted_ turns this exit off. On this return and the next one memo_ stays empty,
  // which PlaceRectangle takes as the sign to lay a homogeneous pattern.
  if (wanted_ >= 0 && homogeneous >= wanted_) return wanted_;
  if (std::max(length, width) > kMaxSearchedLength) return homogeneous;
  try {
    BuildRaster(std::max(length, width));
    memo_.assign(raster_.size() * raster_.size(), {});
    // Entry needs raster lengths, so both sides are rounded down to one. The strip cut off is too
    // narrow to let another sum of part sides fit.
    return SolveRectangle(floor_[length], floor_[width]);
  } catch (const std::bad_alloc&) {
    return homogeneous;
  }
}

// Lists in rising order the sums i * l_ + j * w_ up to bound, by merging two sequences: earlier
// points plus l_ and earlier points plus w_. Sides 5 and 3 with bound 10 give 0, 3, 5, 6, 8, 9,
// 10.
void VekPalletLoadingSolver::BuildRaster(int bound) {
  raster_ = {0};
  for (std::size_t i = 0, j = 0;;) {
    const int a = raster_[i] + l_, b = raster_[j] + w_;
    if (std::min(a, b) > bound) break;
    if (a >= b) {
      raster_.push_back(b);
      ++j;
      // Both sequences reached the same sum, as 3 + 5 and 5 + 3 do for 8. Moving both on keeps the
      // raster free of duplicates.
      if (a == b) ++i;
    } else {
      raster_.push_back(a);
      ++i;
    }
  }
  // floor_ maps a length to the largest raster point not above it, and index_ maps a raster point
  // to its position, with -1 for other lengths. Above, floor_[7] is 6 and index_[7] is -1.
  floor_.assign(bound + 1, 0);
  index_.assign(bound + 1, -1);
  index_[0] = 0;
  for (int v = 0, k = 0; v <= bound; ++v) {
    if (k + 1 < static_cast<int>(raster_.size()) && raster_[k + 1] <= v) {
      ++k;
      index_[raster_[k]] = k;
    }
    floor_[v] = raster_[k];
  }
}

// Thins the cut positions to those that remain after rounding down the rest of the length. Going
// from the largest raster point to the smallest yields rising values, so comparing with the last
// one removes duplicates. For sides 5 and 3, length 10 keeps 0, 3, 5, 6, 10 and drops 8 and 9.
std::vector<int> VekPalletLoadingSolver::ReducedRaster(int length) const {
  std::vector<int> points{0};
  for (auto p = raster_.rbegin(); p != raster_.rend(); ++p)
    if (*p <= length && floor_[length - *p] != points.back()) points.push_back(floor_[length - *p]);
  return points;
}

// The area quotient, or 0 when a single part does not fit in either orientation.
int VekPalletLoadingSolver::UpperBound(int a, int b) const {
  if (std::min(l_, w_) > std::min(a, b) || std::max(l_, w_) > std::max(a, b)) return 0;
  return static_cast<int>(static_cast<std::int64_t>(a) * b / (static_cast<std::int64_t>(l_) * w_));
}

int VekPalletLoadingSolver::LowerBound(int a, int b) const {
  return std::max((a / l_) * (b / w_), (b / l_) * (a / w_));
}

// Sorting the sides lets a rectangle and its turned twin share one entry. Both lengths must be
// raster points, or index_ yields -1.
VekPalletLoadingSolver::Pattern& VekPalletLoadingSolver::Entry(int a, int b) {
  return memo_[static_cast<std::size_t>(index_[std::max(a, b)]) * raster_.size() + index_[std::min(a, b)]];
}

// Starts from the homogeneous layout and tries cuts until the area bound or the end of the budget
// is reached. Blocks are smaller than the rectangle, so the recursion ends. memo_ keeps its size
// meanwhile, so references into it stay valid.
int VekPalletLoadingSolver::SolveRectangle(int a, int b) {
  const int A = std::max(a, b), B = std::min(a, b);
  Pattern& stored = Entry(A, B);
  if (stored.kind != Kind::kNone) return stored.count;
  Pattern best{LowerBound(A, B), Kind::kHomogeneous, {}};
  const int upper = UpperBound(A, B);
  if (best.count < upper && budget_ > 0) {
    const std::vector<int> X = ReducedRaster(A), Y = ReducedRaster(B);
    const auto done = [&] { return best.count >= upper || budget_ <= 0; };
    for (std::size_t i1 = 1; i1 < X.size() && X[i1] <= A / 2 && !done(); ++i1) {
      const int x1 = X[i1];
      for (std::size_t i2 = i1 + 1; i2 < X.size() && x1 + X[i2] <= A && !done(); ++i2) {
        const int x2 = X[i2];
        for (std::size_t j1 = 1; j1 < Y.size() && Y[j1] < B && !done(); ++j1) {
          const int y1 = Y[j1];
          for (std::size_t j2 = j1 + 1; j2 < Y.size() && !done(); ++j2) {
            const int y2 = Y[j2];
            // Turning a pattern by 180 degrees replaces x1, x2 by A - x2, A - x1, and y likewise.
            // With x1 + x2 == A the x cuts map to themselves, so a y sum above B repeats a pattern
            // whose sum is below B.
            if (x1 + x2 == A && y1 + y2 > B) break;
            const int blocks[5][2] = {{floor_[x1], floor_[B - y1]},
                                      {floor_[A - x1], floor_[B - y2]},
                                      {floor_[x2 - x1], floor_[y2 - y1]},
                                      {floor_[x2], floor_[y1]},
                                      {floor_[A - x2], floor_[y2]}};
            const int value = EvaluateBlocks(best.count, blocks, 5);
            if (value > best.count) best = {value, Kind::kFiveBlock, {x1, x2, y1, y2}};
          }
        }
      }
    }
    for (std::size_t i = 1; i < X.size() && X[i] <= A / 2 && !done(); ++i) {
      const int blocks[2][2] = {{floor_[X[i]], floor_[B]}, {floor_[A - X[i]], floor_[B]}};
      const int value = EvaluateBlocks(best.count, blocks, 2);
      if (value > best.count) best = {value, Kind::kLongCut, {X[i]}};
    }
    for (std::size_t j = 1; j < Y.size() && Y[j] <= B / 2 && !done(); ++j) {
      const int blocks[2][2] = {{floor_[A], floor_[B - Y[j]]}, {floor_[A], floor_[Y[j]]}};
      const int value = EvaluateBlocks(best.count, blocks, 2);
      if (value > best.count) best = {value, Kind::kShortCut, {Y[j]}};
    }
  }
  // The best pattern is also stored when the budget ran out, so this size is not searched again.
  Entry(A, B) = best;
  return best.count;
}

// Returns the block total if it beats best, and otherwise best. It swaps the bounds of unsolved
// blocks for solved counts one at a time and stops once the upper sum cannot improve the result.
// With best 7 and bounds 3..4 and 3..5, solving the first to 3 leaves 6..8, and solving the second
// to 5 gives 8.
int VekPalletLoadingSolver::EvaluateBlocks(int best, const int (*blocks)[2], int count) {
  --budget_;
  int lower[5], upper[5];
  bool solved[5];
  int sum_lower = 0, sum_upper = 0;
  for (int k = 0; k < count; ++k) {
    const int P = std::max(blocks[k][0], blocks[k][1]), Q = std::min(blocks[k][0], blocks[k][1]);
    const Pattern& entry = Entry(P, Q);
    solved[k] = entry.kind != Kind::kNone;
    lower[k] = solved[k] ? entry.count : LowerBound(P, Q);
    upper[k] = UpperBound(P, Q);
    sum_lower += lower[k];
    sum_upper += upper[k];
  }
  if (best >= sum_upper) return best;
  int result = std::max(best, sum_lower);
  for (int k = 0; k < count && result < sum_upper && budget_ > 0; ++k) {
    if (solved[k]) continue;
    const int value = SolveRectangle(blocks[k][0], blocks[k][1]);
    sum_lower += value - lower[k];
    sum_upper += value - upper[k];
    result = std::max(result, sum_lower);
  }
  return result;
}

std::vector<VekNestingPlacement> VekPalletLoadingSolver::BuildPattern() {
  if (unit_ == 0) VekThrow<VekInputError>("NestingNoTolerance", "the pallet solver has no tray, part or tolerance");
  const VekMathVector tray = tray_.GetSize(), part = part_.GetSize();
  const std::int64_t L = ToGridUnits(tray.x), W = ToGridUnits(tray.y), l = ToGridUnits(part.x), w = ToGridUnits(part.y);
  if (l <= 0 || w <= 0) VekThrow<VekInputError>("NestingFlatPart", "the part's box is flat");
  const int g = static_cast<int>(std::gcd(l, w));
  l_ = static_cast<int>(l / g);
  w_ = static_cast<int>(w / g);
  const int length = static_cast<int>(std::max<std::int64_t>(L, 0) / g),
            width = static_cast<int>(std::max<std::int64_t>(W, 0) / g);
  const int count = SolveReduced(length, width);
  if (count > kMaxPlacements) {
    VekThrow<VekInputError>("NestingCountOutOfRange",
                            VekText(count, " parts would fit; a pattern places at most ", kMaxPlacements));
  }
  placements_.clear();
  PlaceRectangle(0, 0, length, width);
  std::vector<VekNestingPlacement> placements = std::move(placements_);
  for (VekNestingPlacement& placement : placements) {
    // Positions are still in reduced units here, so g and unit_ bring them back to lengths.
    const VekMathVector move = placement.transformation.GetVector();
    const double x = std::round(move.x * g) * unit_, y = std::round(move.y * g) * unit_;
    // The turned low corner of the part's box is subtracted, so the box lands at the planned spot
    // wherever it lies in the part's own coordinates.
    const VekMathVector turned_low = placement.transformation.GetMatrix() * part_.GetLow().AsVector();
    placement.transformation.SetVector(VekMathVector(
        tray_.GetLow().x + x - turned_low.x, tray_.GetLow().y + y - turned_low.y, tray_.GetLow().z - turned_low.z));
  }
  return placements;
}

void VekPalletLoadingSolver::PlaceRectangle(int x0, int y0, int a, int b) {
  if (memo_.empty() || a < 0 || b < 0) return FillHomogeneous(x0, y0, a, b);
  // Sides may exceed their raster points here. Cuts are raster points themselves, so the spare
  // length does not change which entry a block finds.
  const Pattern& pattern = Entry(floor_[std::max(a, b)], floor_[std::min(a, b)]);
  const int* p = pattern.parameters;
  switch (pattern.kind) {
    // A block can be unsolved because EvaluateBlocks counted it by its lower bound, which is just
    // what the homogeneous fill places.
    case Kind::kNone:
    case Kind::kHomogeneous:
      return FillHomogeneous(x0, y0, a, b);
    case Kind::kFiveBlock: {
      const int x1 = p[0], x2 = p[1], y1 = p[2], y2 = p[3];
      // Blocks as (u, v, long size, short size) with u along the long side.
      const int A = std::max(a, b), B = std::min(a, b);
      const int blocks[5][4] = {{0, y1, x1, B - y1},
                                {x1, y2, A - x1, B - y2},
                                {x1, y1, x2 - x1, y2 - y1},
                                {0, 0, x2, y1},
                                {x2, 0, A - x2, y2}};
      for (const auto& block : blocks) {
        // For an upright rectangle the pattern is turned by a quarter: v runs along x, and u runs
        // down from the top edge.
        if (a >= b)
          PlaceRectangle(x0 + block[0], y0 + block[1], block[2], block[3]);
        else
          PlaceRectangle(x0 + block[1], y0 + b - block[0] - block[2], block[3], block[2]);
      }
      return;
    }
    case Kind::kLongCut:
      if (b > a) {
        PlaceRectangle(x0, y0, a, p[0]);
        return PlaceRectangle(x0, y0 + p[0], a, b - p[0]);
      }
      PlaceRectangle(x0, y0, p[0], b);
      return PlaceRectangle(x0 + p[0], y0, a - p[0], b);
    case Kind::kShortCut:
      if (b > a) {
        PlaceRectangle(x0, y0, p[0], b);
        return PlaceRectangle(x0 + p[0], y0, a - p[0], b);
      }
      PlaceRectangle(x0, y0, a, p[0]);
      return PlaceRectangle(x0, y0 + p[0], a, b - p[0]);
  }
}

void VekPalletLoadingSolver::FillHomogeneous(int x0, int y0, int a, int b) {
  if (a <= 0 || b <= 0) return;
  const VekMathTransformation turn =
      VekMathTransformation::Rotation(VekMathLine(VekMathPoint(0, 0, 0), VekMathVector(0, 0, 1)), VekPI / 2);
  // The turned layout is taken only if it holds more parts, so a tie stays unturned.
  if ((a / l_) * (b / w_) < (a / w_) * (b / l_)) {
    // The quarter turn about the origin swings the part to negative x, so the shift uses i + 1 to
    // bring it back into column i.
    for (int i = 0; i < a / w_; ++i)
      for (int j = 0; j < b / l_; ++j)
        placements_.push_back(
            {0, VekMathTransformation::Translation(VekMathVector((i + 1) * w_ + x0, j * l_ + y0, 0)) * turn});
    return;
  }
  for (int i = 0; i < a / l_; ++i)
    for (int j = 0; j < b / w_; ++j)
      placements_.push_back({0, VekMathTransformation::Translation(VekMathVector(i * l_ + x0, j * w_ + y0, 0))});
}
