#pragma once

#include <vek/base/export.h>
#include <vek/math/box.h>
#include <vek/math/box2d.h>
#include <vek/math/point.h>

#include <vector>

/// A run of cells of one band of an edge raster, with the edges that pass through it.
struct RasterSpan {
  int first = 0;  ///< the grid lines that bound the run along its band
  int last = 0;
  VekMathBox2D box;
  VekMathBox2D previous_box;
  std::vector<int> edges;  ///< 1-based edge indices
  int crossings = 0;       ///< edges crossing the band's lower grid line inside the run
};

/// A coarse grid over a closed polygon's box that records, band by band, which edges pass through which runs of cells,
/// the runs inside the polygon filled in. Sweeping one raster against another along a translation gives, for each
/// polygon, the edges that can meet the other polygon during the move: a superset of those that do.
class KORVEX_API EdgeRaster {
 public:
  EdgeRaster(const std::vector<VekMathPoint>& points, int n);

  void Translate(const VekMathPoint& v);
  void SetSweepVector(const VekMathPoint& v) { sweep_ = {v.x, v.y}; }

  const std::vector<std::vector<RasterSpan>>& GetColumnBands() const { return columns_; }
  const std::vector<std::vector<RasterSpan>>& GetRowBands() const { return rows_; }
  const VekMathVector2D& GetSweepVector() const { return sweep_; }
  int GetNbCells() const { return n_; }

 private:
  int CellOf(double c, const std::vector<double>& grid) const;
  void RasteriseEdge(int k, const VekMathPoint& a, const VekMathPoint& b, int direction);
  int InsertSpan(int direction, int first, int last, int band);
  void FillInteriorSpans(std::vector<std::vector<RasterSpan>>& bands);
  void BuildGrid();

  int n_;
  double dx_ = 0, dy_ = 0;
  std::vector<VekMathPoint> points_;
  VekMathBox box_;
  VekMathVector2D sweep_;
  std::vector<double> x_grid_, y_grid_;
  std::vector<std::vector<RasterSpan>> columns_;
  std::vector<std::vector<RasterSpan>> rows_;
};

/// The candidate edges of each raster for a move of `moving` by its sweep vector, in the order found, each once: an
/// edge is a candidate only when the column and the row sweeps both report it.
KORVEX_API void FindCandidateEdges(const EdgeRaster& fixed, const EdgeRaster& moving, std::vector<int>& fixed_edges,
                                   std::vector<int>& moving_edges);
