/*
 * Files boxes by the cells of a uniform grid over their common bounds, in a compact table of two
 * arrays. The constructor picks a cell size, counts the entries of each cell, then writes them.
 * Span turns a box into a range of cells for filing and for queries alike, so the two agree on
 * where a box lies.
 */
#include "support/volumes/box_grid.h"

#include <algorithm>
#include <cmath>

namespace korvex::support {
namespace {

constexpr int kMostCellsAnAxis = 1024;

}  // namespace

BoxGrid::BoxGrid(std::vector<VekMathBox> boxes) : boxes_(std::move(boxes)), seen_(boxes_.size(), 0) {
  for (const VekMathBox& box : boxes_) bounds_.AddInside(box);
  if (boxes_.empty()) return;
  const VekMathVector size = bounds_.GetSize();
  const double wanted = static_cast<double>(boxes_.size());
  const auto count = [&](double extent, double cell) {
    return std::clamp(static_cast<int>(std::ceil(extent / cell)), 1, kMostCellsAnAxis);
  };
  // Cubic cells, shrunk until there are about as many as boxes; a flat set of boxes gets one layer.
  cell_ = std::max({size.x, size.y, size.z, 1e-300});
  // Eight boxes filling a unit cube start with one cell of size 1; at 0.8 each axis takes
  // ceil(1.25) = 2 cells, which makes 8 and ends the loop.
  for (int step = 0; step < 200; ++step) {
    const double cells = static_cast<double>(count(size.x, cell_)) * count(size.y, cell_) * count(size.z, cell_);
    if (cells >= wanted) break;
    cell_ *= 0.8;
  }
  counts_ = {count(size.x, cell_), count(size.y, cell_), count(size.z, cell_)};
  // Counted first, then filed, so that each cell's boxes lie together.
  starts_.assign(static_cast<std::size_t>(counts_[0]) * counts_[1] * counts_[2] + 1, 0);
  const auto cover = [&](const VekMathBox& box, auto&& visit) {
    const Range x = Span(box, 0), y = Span(box, 1), z = Span(box, 2);
    for (int k = z.first; k <= z.last; ++k) {
      for (int j = y.first; j <= y.last; ++j) {
        for (int i = x.first; i <= x.last; ++i) visit((k * counts_[1] + j) * counts_[0] + i);
      }
    }
  };
  // Counting one place further on lets the running sum yield starts: counts of 2, 0 and 1 become
  // 0, 2, 2, 3, so a cell ends where the next begins.
  for (const VekMathBox& box : boxes_) cover(box, [&](int cell) { ++starts_[cell + 1]; });
  for (std::size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
  entries_.resize(starts_.back());
  // Filing advances a copy, because queries still need the starts.
  std::vector<int> filled(starts_.begin(), starts_.end() - 1);
  for (std::size_t b = 0; b < boxes_.size(); ++b) {
    cover(boxes_[b], [&](int cell) { entries_[filled[cell]++] = static_cast<int>(b); });
  }
}

BoxGrid::Range BoxGrid::Span(const VekMathBox& box, int axis) const {
  const double origin = bounds_.GetLow()[axis];
  const auto index = [&](double value) {
    // A query box may reach past the bounds, and a value on the upper face can land one cell too
    // far; both are clamped before the cast.
    const double at = std::floor((value - origin) / cell_);
    return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(counts_[axis] - 1)));
  };
  return {index(box.GetLow()[axis]), index(box.GetHigh()[axis])};
}

}  // namespace korvex::support
