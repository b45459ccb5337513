/*
 * Finds flaws in the loops of a region and has a GapCloser close them: pinches, where a loop
 * passes twice through a vertex, and spikes, where it doubles back. Pinches are scanned for until
 * a round closes nothing or the scans run out, whereas spikes get a single round. Triangles reach
 * the region at Commit alone.
 */
#include "support/regions/loop_repair.h"

#include <unordered_map>

#include "support/records/tolerances.h"
#include "support/regions/gap_closer.h"

namespace korvex::support {
namespace {

constexpr int kDetourEdges = 3;

int VertexAt(const Loop& loop, int position) {
  const int count = static_cast<int>(loop.size());
  // Takes positions from -count upwards: in a loop of five, -1 is the last vertex and 5 the first.
  return loop[(position + count) % count];
}

// The loop passes through one vertex at positions i and j, which leaves a gap on either side of it.
void ClosePinch(const VekIPolyMesh& mesh, const Loop& loop, int i, int j, GapCloser& closer) {
  const auto opening = [&](int arriving, int leaving) {
    const VekMathPoint& apex = mesh.GetPosition(loop[i]);
    return (mesh.GetPosition(VertexAt(loop, arriving - 1)) - apex)
        .GetAngleTo(mesh.GetPosition(VertexAt(loop, leaving + 1)) - apex);
  };
  // Three edges from one pass to the next form a triangle, which a single one fills. Otherwise the
  // narrower of the two openings is closed.
  const bool inner_is_detour = j - i == kDetourEdges;
  const bool outer_is_detour = std::ssize(loop) - j + i == kDetourEdges;
  if (inner_is_detour || (!outer_is_detour && opening(j, i) < opening(i, j))) {
    closer.Close(VertexAt(loop, j - 1), loop[i], VertexAt(loop, i + 1));
  } else {
    closer.Close(VertexAt(loop, i - 1), loop[i], VertexAt(loop, j + 1));
  }
}

void ClosePinches(const VekIPolyMesh& mesh, const Loop& loop, GapCloser& closer) {
  std::unordered_map<int, int> last_position;
  for (int position = 0; position < std::ssize(loop); ++position) {
    const auto [earlier, is_first] = last_position.try_emplace(loop[position], position);
    // Each pass is paired with the one before it: positions 2, 5 and 9 give 2 with 5, then 5 with
    // 9.
    if (!is_first) ClosePinch(mesh, loop, std::exchange(earlier->second, position), position, closer);
  }
}

// A closed pinch can bare another, so the loops are scanned again, at most once for each of their edges.
void RepairLoops(VekAdMfgSupportRegion& region, TriangleSpan candidates, double negligible_area) {
  int scans_left = region.GetNbBoundaryEdges();
  GapCloser closer(region, negligible_area, candidates);
  do {
    for (const Loop& loop : region.GetLoops()) ClosePinches(region.GetMesh(), loop, closer);
  } while (closer.Commit() && --scans_left > 0);
}

}  // namespace

void RepairRegionLoops(Regions& regions, TriangleSpan candidates, double negligible_area) {
  for (VekAdMfgSupportRegion& region : regions) RepairLoops(region, candidates, negligible_area);
}

void SmoothRegionBoundary(VekAdMfgSupportRegion& region, double negligible_area) {
  RepairLoops(region, {}, negligible_area);
}

void FillBoundarySpikes(VekAdMfgSupportRegion& region, double negligible_area) {
  GapCloser closer(region, negligible_area);
  const auto at = [&](int vertex) { return XY(region.GetMesh().GetPosition(vertex)); };
  for (const Loop& loop : region.GetLoops()) {
    for (int i = 0; i < std::ssize(loop); ++i) {
      const int before = VertexAt(loop, i - 1);
      const int after = VertexAt(loop, i + 1);
      const double angle = (at(after) - at(loop[i])).GetAngleTo(at(before) - at(loop[i]));
      // A slit without width passes here but has no area, so Close leaves it.
      if (std::abs(angle) < kSameDirection) closer.Close(before, loop[i], after);
    }
  }
  closer.Commit();
}

}  // namespace korvex::support
