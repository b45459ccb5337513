#pragma once

#include <optional>
#include <set>

#include "support/records/region.h"
#include "support/records/triangle_grid.h"

namespace korvex::support {

/// Closes gaps in the boundary of a region, each with one triangle, and adds them all to the region at the end.
///
/// A triangle is refused when it faces the other way or overlaps the region. One that is not a candidate, that is not
/// on the part's own surface, may lie inside the part: it is refused unless its shadow is of a negligible area.
class GapCloser {
 public:
  /// The candidates are triangles of the region's mesh, in index order.
  GapCloser(VekAdMfgSupportRegion& region, double negligible_area, TriangleSpan candidates = {})
      : region_(region), negligible_area_(negligible_area), candidates_(candidates) {}

  /// Closes the gap between the boundary edges from `before` to `apex` and from `apex` to `after`.
  void Close(int before, int apex, int after);
  /// False when no gap was closed.
  bool Commit();

 private:
  bool IsCandidate(int index, const VekPolyTriangle& vertices) const;
  VekAdMfgTriangleGrid& GetGrid();

  VekAdMfgSupportRegion& region_;
  double negligible_area_;
  TriangleSpan candidates_;
  Triangles closing_;
  std::set<VekAdMfgSupportEdge> closed_edges_;
  std::optional<VekAdMfgTriangleGrid> grid_;  // Made for the first gap, since most regions have none.
};

}  // namespace korvex::support
