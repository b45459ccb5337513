/*
 * Lists the bars of a mesh by recording each triangle side with its direction, sorting, and
 * merging equal neighbors.
 */
#include "mesh/bars.h"

#include <algorithm>

namespace vek::mesh {

std::vector<Bar> ListBars(const VekIPolyMesh& mesh) {
  std::vector<Bar> uses;
  uses.reserve(3 * mesh.GetTriangles().size());
  for (const VekPolyTriangle& triangle : mesh.GetTriangles()) {
    for (int k = 0; k < 3; ++k) {
      const int start = triangle[k];
      const int end = triangle[(k + 1) % 3];
      // Triangles (1, 2, 3) and (2, 1, 4) run the bar 1-2 once upward and once downward.
      if (start != end) uses.push_back({std::min(start, end), std::max(start, end), start<end, start> end});
    }
  }
  std::ranges::sort(uses, {}, [](const Bar& bar) { return std::pair(bar.low, bar.high); });

  std::vector<Bar> bars;
  for (const Bar& use : uses) {
    // Sorting has put equal pairs side by side, so comparing with the last bar suffices.
    if (bars.empty() || bars.back().low != use.low || bars.back().high != use.high) bars.push_back({use.low, use.high});
    bars.back().upward += use.upward;
    bars.back().downward += use.downward;
  }
  return bars;
}

}  // namespace vek::mesh
