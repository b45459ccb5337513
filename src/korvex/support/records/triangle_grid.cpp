/*
 * Sorts triangles into the cells of a uniform XY grid and finds those that share a cell with a
 * convex shape. Each cell heads a chain of entries, linked from newest to oldest, so an insertion
 * only appends entries and moves heads. Inserting, clearing and querying walk the cells through
 * ForEachCell, so a triangle is taken out of exactly the cells it went into. What a query returns
 * shares a cell with the shape but need not touch it, so callers test the shapes themselves.
 */
#include "support/records/triangle_grid.h"

#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>

namespace korvex::support {
namespace {

// In cells: whatever touches a cell's boundary enters both cells.
constexpr double kMargin = 1e-6;

// The range of y over a convex polygon within a range of x.
VekMathInterval SpanWithin(std::span<const VekMathPoint2D> corners, const VekMathInterval& strip) {
  VekMathInterval span{VekMathInfinite, -VekMathInfinite};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const VekMathPoint2D& a = corners[i];
    const VekMathPoint2D& b = corners[i + 1 < corners.size() ? i + 1 : 0];
    if (std::max(a.x, b.x) < strip.low || std::min(a.x, b.x) > strip.high) continue;
    const auto clamped = [&](const VekMathPoint2D& end) {
      // An end outside the strip gives way to the point where the edge crosses the strip's side:
      // for an edge from (0,0) to (4,8), a strip from 1 to 2 leaves y from 2 to 4. A vertical edge
      // that gets here has both ends in the strip, so nothing is divided by zero.
      return strip.Contains(end.x) ? end.y : a.y + (b.y - a.y) * (strip.Clamp(end.x) - a.x) / (b.x - a.x);
    };
    for (double y : {clamped(a), clamped(b)}) span = {std::min(span.low, y), std::max(span.high, y)};
  }
  return span;
}

}  // namespace

int VekAdMfgTriangleGrid::Axis::CellOf(double value) const {
  // Clamped before the cast, so values beyond either end, and the far end itself, fall in a border
  // cell.
  return static_cast<int>(std::clamp((value - start) / step, 0.0, cells - 1.0));
}

VekAdMfgTriangleGrid::VekAdMfgTriangleGrid(int count, const VekMathBox2D& box) {
  const VekMathVector2D size = box.GetSize();
  if (count < 1 || !(size.x > VekMathEpsilon && size.y > VekMathEpsilon)) return;
  const double ratio = size.x / size.y;
  const double a = std::trunc(std::sqrt(count / ratio));
  const double b = std::trunc(a * ratio);
  const auto axis = [&](double start, double length, double cells) {
    // Truncation can leave no cells: 100 triangles in a box 400 times as wide as high give
    // sqrt(0.25), cut to 0.
    cells = std::clamp<double>(cells, 1, count);
    return Axis{start, length / cells, static_cast<int>(cells)};
  };
  box_ = box;
  x_ = axis(box.GetLow().x, size.x, ratio > 1 ? b : a);
  y_ = axis(box.GetLow().y, size.y, ratio > 1 ? a : b);
  newest_.assign(static_cast<std::size_t>(x_.cells) * y_.cells, -1);
}

namespace {

// About one cell for the shadow of a triangle of mean size, and no more cells than triangles. Triangles that lie over
// one another, as the layers of a stack do, then share cells instead of each spreading over many.
int CellCountFor(TriangleSpan triangles, const VekMathBox2D& box) {
  const int count = static_cast<int>(triangles.size());
  double shadows = 0;
  for (const VekAdMfgSupportTriangle& triangle : triangles) shadows += triangle.GetProjectedArea();
  const VekMathVector2D size = box.GetSize();
  // The box's area over the mean shadow: 50 triangles of 8 each in a box of 10 by 10 give 12.5, so
  // 13 cells.
  const double cells = size.x * size.y * count / shadows;
  return shadows > 0 && cells < count ? std::max(1, static_cast<int>(std::ceil(cells))) : count;
}

}  // namespace

VekAdMfgTriangleGrid::VekAdMfgTriangleGrid(TriangleSpan triangles)
    : VekAdMfgTriangleGrid(CellCountFor(triangles, BoxXY(triangles)), BoxXY(triangles)) {
  triangles_.reserve(triangles.size());
  for (const VekAdMfgSupportTriangle& triangle : triangles) Insert(triangle);
}

template <class Visit>
void VekAdMfgTriangleGrid::ForEachCell(std::span<const VekMathPoint2D> corners, Visit visit) const {
  VekMathBox2D box;
  for (const VekMathPoint2D& corner : corners) box.AddInside(corner);
  // CellOf would clamp a shape wholly outside into the border cells.
  if (!box_.IsIntersecting(box)) return;
  const double x_margin = kMargin * x_.step;
  const double y_margin = kMargin * y_.step;
  const int last_column = x_.CellOf(box.GetHigh().x + x_margin);
  for (int column = x_.CellOf(box.GetLow().x - x_margin); column <= last_column; ++column) {
    const VekMathInterval strip = x_.RangeOf(column);
    const VekMathInterval span = SpanWithin(corners, {strip.low - x_margin, strip.high + x_margin});
    const int last_row = y_.CellOf(span.high + y_margin);
    for (int row = y_.CellOf(span.low - y_margin); row <= last_row; ++row) visit(column * y_.cells + row);
  }
}

void VekAdMfgTriangleGrid::Insert(const VekAdMfgSupportTriangle& triangle) {
  ForEachCell(triangle.GetShadow(), [&](int cell) {
    // The size is the index that the triangle gets when it is appended below.
    entries_.push_back({static_cast<int>(triangles_.size()), newest_[cell]});
    newest_[cell] = static_cast<int>(entries_.size()) - 1;
  });
  triangles_.push_back(triangle);
}

void VekAdMfgTriangleGrid::Clear() {
  for (const VekAdMfgSupportTriangle& triangle : triangles_) {
    // Walks the triangles again to find their cells, so triangles_ is emptied only afterwards.
    // Marks in seen_ may stay, since the next query brings a new stamp.
    ForEachCell(triangle.GetShadow(), [&](int cell) { newest_[cell] = -1; });
  }
  triangles_.clear();
  entries_.clear();
}

Triangles VekAdMfgTriangleGrid::QueryBox(const VekMathBox2D& box) const {
  return box.IsEmpty() ? Triangles() : QueryShadow(box.GetCorners());
}

Triangles VekAdMfgTriangleGrid::QueryShadow(std::span<const VekMathPoint2D> corners) const {
  constexpr std::size_t kUsualCount = 64;
  std::vector<int> met;
  met.reserve(kUsualCount);
  // A triangle over many cells is met in each: it is kept once, then all are put in the order they were added.
  if (seen_.size() < triangles_.size()) seen_.assign(triangles_.size(), 0);
  // Zero stands for never met. When the counter wraps, marks of old queries could equal new
  // stamps, so they are wiped and counting restarts at 1.
  if (++stamp_ == 0) {
    std::ranges::fill(seen_, 0);
    stamp_ = 1;
  }
  ForEachCell(corners, [&](int cell) {
    for (int entry = newest_[cell]; entry >= 0; entry = entries_[entry].older) {
      const int triangle = entries_[entry].triangle;
      if (seen_[triangle] == stamp_) continue;
      seen_[triangle] = stamp_;
      met.push_back(triangle);
    }
  });
  std::ranges::sort(met);
  Triangles found;
  found.reserve(met.size());
  for (int triangle : met) found.push_back(triangles_[triangle]);
  return found;
}

VekMathBox2D BoxXY(TriangleSpan triangles) {
  VekMathBox2D box;
  for (const VekAdMfgSupportTriangle& triangle : triangles) box.AddInside(triangle.GetBoxXY());
  return box;
}

}  // namespace korvex::support
