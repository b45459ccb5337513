#pragma once

#include <vek/math/interval.h>

#include "support/records/triangle.h"

namespace korvex::support {

/// Finds triangles by their place in XY: a uniform grid of about one cell a triangle, or, where triangles lie over one
/// another, one cell for the shadow of a triangle of mean size. A triangle enters the cells that
/// it touches rather than all those of its box, which keeps the long triangles of CAD meshes cheap. Queries answer each
/// triangle once, in order of insertion.
class VekAdMfgTriangleGrid {
 public:
  /// An empty grid sized for `count` triangles within the box. It has no cell for no triangle or a box without area.
  VekAdMfgTriangleGrid(int count, const VekMathBox2D& box);
  /// A grid that holds the triangles.
  explicit VekAdMfgTriangleGrid(TriangleSpan triangles);

  int GetNbColumns() const { return x_.cells; }
  int GetNbRows() const { return y_.cells; }

  void Insert(const VekAdMfgSupportTriangle& triangle);
  /// Takes time for the triangles held, not for the cells.
  void Clear();

  Triangles QueryBox(const VekMathBox2D& box) const;
  Triangles QueryTriangle(const VekAdMfgSupportTriangle& triangle) const { return QueryShadow(triangle.GetShadow()); }
  Triangles QueryPoint(const VekMathPoint2D& point) const { return QueryShadow({&point, 1}); }
  /// For the corners of a convex polygon.
  Triangles QueryShadow(std::span<const VekMathPoint2D> corners) const;

 private:
  struct Axis {
    double start = 0;
    double step = 0;
    int cells = 0;

    int CellOf(double value) const;
    VekMathInterval RangeOf(int cell) const { return {start + cell * step, start + (cell + 1) * step}; }
  };
  struct Entry {
    int triangle;
    int older;  // In the same cell; -1 at the end.
  };

  template <class Visit>
  void ForEachCell(std::span<const VekMathPoint2D> corners, Visit visit) const;

  VekMathBox2D box_;
  Axis x_;
  Axis y_;
  Triangles triangles_;
  std::vector<Entry> entries_;
  std::vector<int> newest_;  // The entry of each cell, or -1.
  // The query that last met each triangle; queries are not made from several threads at once.
  mutable std::vector<unsigned> seen_;
  mutable unsigned stamp_ = 0;
};

VekMathBox2D BoxXY(TriangleSpan triangles);

}  // namespace korvex::support
