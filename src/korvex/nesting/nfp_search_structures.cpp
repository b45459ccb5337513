/*
 * Finds the edges of two closed outlines that may meet when one is swept along a vector, so that
 * later work can skip the rest. Each EdgeRaster lays an n by n grid over its outline's box and
 * records, per row and per column, spans of cells touched by edges, joined across the interior.
 * FindCandidateEdges then sweeps the spans of each raster against those of the other, once over
 * columns and once over rows, and keeps the edges found in both. Translate moves a built raster
 * without rasterising it again.
 */
#include <korvex/nesting/nfp_search_structures.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Edge indices each once, in the order first seen.
class EdgeTable {
 public:
  // The table grows on demand to the highest index met, so no edge count is needed beforehand; a
  // negative index would not be caught.
  void Insert(int edge) {
    if (edge >= static_cast<int>(seen_.size())) seen_.resize(edge + 1, false);
    if (seen_[edge]) return;
    seen_[edge] = true;
    items_.push_back(edge);
  }
  bool Locate(int edge) const { return edge < static_cast<int>(seen_.size()) && seen_[edge]; }
  const std::vector<int>& Items() const { return items_; }

 private:
  std::vector<bool> seen_;  // by edge index, which is small and positive
  std::vector<int> items_;
};

// The comparisons are closed, so boxes that share just a side or a corner overlap; an edge in mere
// contact stays a candidate.
bool Overlap(const VekMathBox2D& a, const VekMathBox2D& b) {
  return a.GetLow().x <= b.GetHigh().x && b.GetLow().x <= a.GetHigh().x && a.GetLow().y <= b.GetHigh().y &&
         b.GetLow().y <= a.GetHigh().y;
}

// Every span of X whose corners, moved along v, meet a span of Y: both spans' edges are candidates. A corner's path
// lies in the span's box swept along v, so only the bands of Y across that swept box, found by bisection along the
// bands' axis (0 for column bands, which follow one another along x; 1 for row bands), and their spans that meet it
// are given the segment tests: the pairs left out are ones the segments cannot meet.
void SweepSpansOneWay(const std::vector<std::vector<RasterSpan>>& x, const std::vector<std::vector<RasterSpan>>& y,
                      const VekMathVector2D& v, int n, int axis, EdgeTable& tx, EdgeTable& ty) {
  const auto low = [axis](const VekMathBox2D& box) { return axis == 0 ? box.GetLow().x : box.GetLow().y; };
  const auto high = [axis](const VekMathBox2D& box) { return axis == 0 ? box.GetHigh().x : box.GetHigh().y; };
  struct Band {
    int index;
    VekMathBox2D box;
  };
  std::vector<Band> bands;  // the non-empty bands of Y, in order along the axis
  for (int by = 0; by < n && by < static_cast<int>(y.size()); ++by) {
    if (y[by].empty()) continue;
    Band& band = bands.emplace_back(Band{by, {}});
    for (const RasterSpan& tau : y[by]) band.box.AddInside(tau.box);
  }
  for (int bx = 0; bx < n && bx < static_cast<int>(x.size()); ++bx) {
    for (const RasterSpan& sigma : x[bx]) {
      const std::array<VekMathPoint2D, 4> corners = sigma.box.GetCorners();
      VekMathBox2D swept = sigma.box;
      swept.AddInside(sigma.box.GetLow() + v);
      swept.AddInside(sigma.box.GetHigh() + v);
      // The edges of sigma go in once, at its first hit, while those of tau go in at each hit and
      // rely on the table to drop repeats.
      bool inserted = false;
      // Bisection needs the bands' upper ends to ascend along the axis, which holds because they
      // are gathered in index order over a rising grid. The walk then stops at the first band that
      // begins beyond the swept box.
      auto band =
          std::partition_point(bands.begin(), bands.end(), [&](const Band& b) { return high(b.box) < low(swept); });
      for (; band != bands.end() && low(band->box) <= high(swept); ++band) {
        if (!Overlap(band->box, swept)) continue;
        for (const RasterSpan& tau : y[band->index]) {
          if (!Overlap(tau.box, swept)) continue;
          const bool meets = std::any_of(corners.begin(), corners.end(),
                                         [&](const VekMathPoint2D& c) { return tau.box.IsIntersecting(c, c + v); });
          if (!meets) continue;
          if (!inserted) {
            for (int e : sigma.edges) tx.Insert(e);
            inserted = true;
          }
          for (int e : tau.edges) ty.Insert(e);
        }
      }
    }
  }
}

// Walks the shorter list and looks up in the other, so the order of the output depends on which
// list is shorter. Results are appended; what `out` already holds stays.
void Intersect(const EdgeTable& a, const EdgeTable& b, std::vector<int>& out) {
  const EdgeTable& walked = a.Items().size() < b.Items().size() ? a : b;
  const EdgeTable& other = &walked == &a ? b : a;
  for (int e : walked.Items()) {
    if (other.Locate(e)) out.push_back(e);
  }
}

}  // namespace

// A cell count below 1 is raised to 1. Without points the raster keeps no grid and no bands.
EdgeRaster::EdgeRaster(const std::vector<VekMathPoint>& points, int n) : n_(std::max(n, 1)), points_(points) {
  for (const VekMathPoint& p : points_) box_.AddInside(p);
  if (points_.empty()) return;
  dx_ = box_.GetSize().x / n_;
  dy_ = box_.GetSize().y / n_;
  BuildGrid();
  // One band more than there are cells; CellOf returns at most n_ - 1, so the last one stays
  // empty.
  columns_.assign(n_ + 1, {});
  rows_.assign(n_ + 1, {});
  const int m = static_cast<int>(points_.size());
  for (int i = 0; i < m; ++i) {
    const int k = i == 0 ? m : i;  // the closing edge first, then 1, 2, ...
    const VekMathPoint& a = points_[k - 1];
    // Edge k runs from point k - 1 to point k, counted from 0. With 4 points, edge 4 closes the
    // outline from point 3 to point 0.
    const VekMathPoint& b = points_[k % m];
    RasteriseEdge(k, a, b, 0);
    RasteriseEdge(k, a, b, 1);
  }
  FillInteriorSpans(rows_);
  FillInteriorSpans(columns_);
}

void EdgeRaster::BuildGrid() {
  x_grid_.resize(n_ + 1);
  y_grid_.resize(n_ + 1);
  for (int i = 0; i < n_; ++i) {
    x_grid_[i] = box_.GetLow().x + i * dx_;
    y_grid_[i] = box_.GetLow().y + i * dy_;
  }
  // The last line is set to the box's own limit, since low + n * step may round to slightly less
  // or more.
  x_grid_[n_] = box_.GetHigh().x;
  y_grid_[n_] = box_.GetHigh().y;
}

int EdgeRaster::CellOf(double c, const std::vector<double>& grid) const {
  for (int i = 0; i < n_; ++i) {
    if (c == grid[i] || (grid[i] < c && c < grid[i + 1])) return i;
  }
  return c <= grid[0] ? 0 : n_ - 1;
}

void EdgeRaster::RasteriseEdge(int k, const VekMathPoint& a, const VekMathPoint& b, int direction) {
  // Direction 0: row bands, along y, runs along x; direction 1 the same with x and y exchanged.
  const std::vector<double>& band_grid = direction == 0 ? y_grid_ : x_grid_;
  const std::vector<double>& cell_grid = direction == 0 ? x_grid_ : y_grid_;
  const double a_band = direction == 0 ? a.y : a.x, b_band = direction == 0 ? b.y : b.x;
  const double a_cell = direction == 0 ? a.x : a.y, b_cell = direction == 0 ? b.x : b.y;
  const int band_a = CellOf(a_band, band_grid), band_b = CellOf(b_band, band_grid);
  const int low = std::min(band_a, band_b), high = std::max(band_a, band_b);
  for (int band = low; band <= high; ++band) {
    // The piece of the edge inside the band, widened to the cells it touches.
    double t0 = 0, t1 = 1;
    if (a_band != b_band) {
      const double ta = (band_grid[band] - a_band) / (b_band - a_band);
      const double tb = (band_grid[band + 1] - a_band) / (b_band - a_band);
      t0 = std::clamp(std::min(ta, tb), 0.0, 1.0);
      t1 = std::clamp(std::max(ta, tb), 0.0, 1.0);
    }
    const double c0 = a_cell + t0 * (b_cell - a_cell), c1 = a_cell + t1 * (b_cell - a_cell);
    const int first = CellOf(std::min(c0, c1), cell_grid);
    // One past the last cell touched, which is also the index of the grid line that closes the
    // span.
    const int last = CellOf(std::max(c0, c1), cell_grid) + 1;
    const int span = InsertSpan(direction, first, last, band);
    std::vector<RasterSpan>& spans = direction == 0 ? rows_[band] : columns_[band];
    spans[span].edges.push_back(k);
    // Counts passages over the line between this band and the one before. An edge from band 1 to
    // band 3 adds one in bands 2 and 3 and none in band 1, so a closed outline gives each band an
    // even total.
    if (band > low) ++spans[span].crossings;
  }
}

// Keeps a band's spans sorted and separated by at least one free cell, and returns the index of
// the span that now holds the range. With [0,2) and [4,5) present, inserting [2,4) leaves the
// single span [0,5). The caller adds the edge and its crossing afterwards, so the index must be
// used before another insertion.
int EdgeRaster::InsertSpan(int direction, int first, int last, int band) {
  std::vector<RasterSpan>& spans = direction == 0 ? rows_[band] : columns_[band];
  RasterSpan range;
  range.first = first;
  range.last = last;
  if (direction == 0) {
    range.box = VekMathBox2D({x_grid_[first], y_grid_[band]}, {x_grid_[last], y_grid_[band + 1]});
  } else {
    range.box = VekMathBox2D({x_grid_[band], y_grid_[first]}, {x_grid_[band + 1], y_grid_[last]});
  }
  // Runs that meet or touch the range become one with it.
  std::size_t begin = 0;
  while (begin < spans.size() && spans[begin].last < first) ++begin;
  std::size_t end = begin;
  while (end < spans.size() && spans[end].first <= last) ++end;
  if (begin == end) {
    spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(begin), std::move(range));
    return static_cast<int>(begin);
  }
  RasterSpan& merged = spans[begin];
  merged.first = std::min(merged.first, first);
  merged.box.AddInside(range.box);
  for (std::size_t i = begin + 1; i < end; ++i) {
    merged.last = std::max(merged.last, spans[i].last);
    merged.box.AddInside(spans[i].box);
    merged.edges.insert(merged.edges.end(), spans[i].edges.begin(), spans[i].edges.end());
    merged.crossings += spans[i].crossings;
  }
  merged.last = std::max(merged.last, last);
  spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(begin) + 1, spans.begin() + static_cast<std::ptrdiff_t>(end));
  return static_cast<int>(begin);
}

// Between an odd span and the next odd one the band runs through the interior, so the two and
// whatever lies between become one span. Crossings 1, 2, 1 become one span with 4; being even, it
// is not picked again, and each round removes at least one span.
void EdgeRaster::FillInteriorSpans(std::vector<std::vector<RasterSpan>>& bands) {
  for (std::vector<RasterSpan>& spans : bands) {
    for (int guard = 0; guard < n_ * n_ && spans.size() >= 2; ++guard) {
      std::size_t i = 0;
      while (i < spans.size() && spans[i].crossings % 2 == 0) ++i;
      std::size_t j = i + 1;
      while (j < spans.size() && spans[j].crossings % 2 == 0) ++j;
      if (j >= spans.size()) break;
      RasterSpan& merged = spans[i];
      for (std::size_t s = i + 1; s <= j; ++s) {
        merged.last = spans[s].last;
        merged.box.AddInside(spans[s].box);
        merged.edges.insert(merged.edges.end(), spans[s].edges.begin(), spans[s].edges.end());
        merged.crossings += spans[s].crossings;
      }
      merged.previous_box = VekMathBox2D();
      spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  spans.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    }
  }
}

void EdgeRaster::Translate(const VekMathPoint& v) {
  const VekMathVector shift(v.x, v.y, v.z);
  for (VekMathPoint& p : points_) p = p + shift;
  if (points_.empty()) return;
  box_ = VekMathBox(box_.GetLow() + shift, box_.GetHigh() + shift);
  // The steps dx_ and dy_ still hold because the box keeps its size, and the grid moves with the
  // points, so cell ranges, edges and crossings need no update.
  BuildGrid();
  for (auto* bands : {&columns_, &rows_}) {
    for (std::vector<RasterSpan>& spans : *bands) {
      for (RasterSpan& span : spans) {
        // Must come before the box is moved: it keeps the position before the latest translation
        // only.
        span.previous_box = span.box;
        span.box =
            VekMathBox2D(span.box.GetLow() + VekMathVector2D(v.x, v.y), span.box.GetHigh() + VekMathVector2D(v.x, v.y));
      }
    }
  }
}

void FindCandidateEdges(const EdgeRaster& fixed, const EdgeRaster& moving, std::vector<int>& fixed_edges,
                        std::vector<int>& moving_edges) {
  const VekMathVector2D s = moving.GetSweepVector();
  // The larger count lets the finer raster be read to its end; the loops also stop at each
  // raster's own band count.
  const int n = std::max(fixed.GetNbCells(), moving.GetNbCells());
  EdgeTable fixed_columns, fixed_rows, moving_columns, moving_rows;
  // Corners of the moving spans travel along s and those of the fixed ones along -s, the same
  // relative motion seen from either side. Both passes are needed, since the corners of a large
  // span can pass on either side of a small one that runs into it.
  SweepSpansOneWay(fixed.GetColumnBands(), moving.GetColumnBands(), -s, n, 0, fixed_columns, moving_columns);
  SweepSpansOneWay(moving.GetColumnBands(), fixed.GetColumnBands(), s, n, 0, moving_columns, fixed_columns);
  SweepSpansOneWay(fixed.GetRowBands(), moving.GetRowBands(), -s, n, 1, fixed_rows, moving_rows);
  SweepSpansOneWay(moving.GetRowBands(), fixed.GetRowBands(), s, n, 1, moving_rows, fixed_rows);
  // An edge must be found through the columns and through the rows to be kept, which drops those
  // that only one of the two coarse coverings brings in.
  Intersect(fixed_columns, fixed_rows, fixed_edges);
  Intersect(moving_columns, moving_rows, moving_edges);
}
