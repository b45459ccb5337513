/*
 * Gathers triangles into connected regions and joins regions that belong together. One
 * RegionGrower serves all seeds: its taken flags last for the whole run, while its grid holds just
 * the region being grown. With overlap checks on, a triangle refused by one region stays free to
 * join or start a later one, which can cut a surface apart; MergeRegions then absorbs whole
 * regions, first the islands that fill holes, then the small neighbours.
 */
#include "support/regions/grouping.h"

#include <vek/mesh/polygon_boolean.h>

#include <algorithm>
#include <optional>
#include <set>

#include "support/records/half_edges.h"

namespace korvex::support {
namespace {

constexpr double kSameBounds = 1e-3;
constexpr int kSmallRegionTriangles = 3;

class RegionGrower {
 public:
  RegionGrower(TriangleSpan triangles, OverlapChecks checks)
      : triangles_(triangles), halves_(triangles), is_taken_(triangles.size()) {
    if (checks == OverlapChecks::kOn) grid_.emplace(static_cast<int>(triangles.size()), BoxXY(triangles));
  }

  // Empty when the seed is taken.
  Triangles GrowFrom(int seed) {
    if (is_taken_[seed]) return {};
    // Regions may overlap each other, only not themselves, so the seed starts with an empty grid.
    if (grid_) grid_->Clear();
    std::vector<int> queue;
    Take(seed, queue);
    Triangles grown;
    // Take appends to the queue during this walk, hence an index and not an iterator.
    for (std::size_t next = 0; next < queue.size(); ++next) {
      const int triangle = queue[next];
      grown.push_back(triangles_[triangle]);
      // Half-edges are numbered by threes: triangle 4 has 12 to 14, and a twin numbered 14 lies in
      // triangle 14 / 3 = 4.
      for (int half = 3 * triangle; half < 3 * triangle + 3; ++half) {
        // Taken as soon as it is admitted, so that the next neighbour is tested against it as
        // well.
        if (!halves_.IsBoundary(half) && Admits(halves_.Twin(half) / 3)) Take(halves_.Twin(half) / 3, queue);
      }
    }
    return grown;
  }

 private:
  bool Admits(int triangle) const {
    return !is_taken_[triangle] && !(grid_ && TriangleOverlapsRegion(*grid_, triangles_[triangle].GetShadow()));
  }

  void Take(int triangle, std::vector<int>& queue) {
    is_taken_[triangle] = true;
    queue.push_back(triangle);
    if (grid_) grid_->Insert(triangles_[triangle]);
  }

  TriangleSpan triangles_;
  HalfEdges halves_;
  std::vector<bool> is_taken_;
  std::optional<VekAdMfgTriangleGrid> grid_;  // Of the region being grown.
};

// How many edges of the loops the outer loop of `other` runs back along.
std::size_t CountSharedEdges(std::span<const Loop> loops, const VekAdMfgSupportRegion& other) {
  if (other.GetLoops().empty()) return 0;
  const Loop& outer = other.GetLoops().front();
  std::set<VekAdMfgSupportEdge> reversed;
  // Neighbours run along a common edge in opposite directions, so the outer loop is turned round:
  // 5, 6, 7 gives 6-5, 7-6 and 5-7.
  for (std::size_t i = 0; i < outer.size(); ++i) reversed.insert({outer[(i + 1) % outer.size()], outer[i]});
  std::size_t count = 0;
  for (const Loop& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) count += reversed.count({loop[i], loop[(i + 1) % loop.size()]});
  }
  return count;
}

bool HaveSameBounds(const VekMathBox& a, const VekMathBox& b) {
  return std::ranges::equal(a.GetLimits(), b.GetLimits(),
                            [](double x, double y) { return std::abs(x - y) < kSameBounds; });
}

// Equal bounds are not enough: an island that borders only part of the hole may reach under the region.
bool FillsHole(const VekAdMfgSupportRegion& region, const VekAdMfgSupportRegion& island) {
  return island.GetHoles().empty() && std::ranges::any_of(region.GetHoles(), [&](const Loop& hole) {
           // Comparing bounds is cheap and comes first. The island must then border every edge of
           // the hole: four out of five are not enough.
           return HaveSameBounds(region.GetBox(hole), island.GetBox()) &&
                  CountSharedEdges({&hole, 1}, island) == hole.size();
         });
}

bool IsSmallNeighbour(const VekAdMfgSupportRegion& large, const VekAdMfgSupportRegion& small) {
  // A host has at least four triangles and a guest at most three, so no region can be both. The
  // Boolean is the costliest test and comes last.
  return large.GetNbTriangles() > kSmallRegionTriangles && small.GetNbTriangles() <= kSmallRegionTriangles &&
         CountSharedEdges(large.GetLoops(), small) > 0 && !RegionsOverlap(large, small);
}

// Each region in turn absorbs the others that belong to it; one that it absorbs may bring it in touch with more.
void Absorb(Regions& regions, bool (*belongs)(const VekAdMfgSupportRegion&, const VekAdMfgSupportRegion&)) {
  for (std::size_t host = 0; host < regions.size(); ++host) {
    for (std::size_t guest = 0; guest < regions.size();) {
      if (guest == host || !regions[host].GetBox().IsIntersecting(regions[guest].GetBox()) ||
          !belongs(regions[host], regions[guest])) {
        ++guest;
        continue;
      }
      regions[host].AddTriangles(regions[guest].GetTriangles());
      regions.erase(regions.begin() + guest);
      // Erasing shifts later regions down: host 4 becomes 3 once guest 1 is gone. All guests are
      // then tried again, as the host has grown.
      if (guest < host) --host;
      guest = 0;
    }
  }
}

}  // namespace

bool TriangleOverlapsRegion(const VekAdMfgTriangleGrid& grid, const std::array<VekMathPoint2D, 3>& shadow) {
  // Sharing a cell is not yet an overlap, so each triangle found is tested by its shadow.
  return std::ranges::any_of(grid.QueryShadow(shadow), [&](const VekAdMfgSupportTriangle& near) {
    return TrianglesOverlap(shadow, near.GetShadow());
  });
}

bool RegionsOverlap(const VekAdMfgSupportRegion& first, const VekAdMfgSupportRegion& second) {
  const std::optional<VekPolyPolygon2D> common =
      VekPolyPolygonBooleanOper2D(BuildRegionPolygon(first), BuildRegionPolygon(second))
          .Run(VekPolyBooleanCode::kIntersection);
  return !common || !common->IsEmpty();
}

Regions GrowRegions(TriangleSpan triangles, Facing facing, OverlapChecks checks) {
  RegionGrower grower(triangles, checks);
  Regions regions;
  for (int seed = 0; seed < std::ssize(triangles); ++seed) {
    if (Triangles grown = grower.GrowFrom(seed); !grown.empty()) regions.emplace_back(std::move(grown), facing);
  }
  return regions;
}

void MergeRegions(Regions& regions) {
  Absorb(regions, FillsHole);
  Absorb(regions, IsSmallNeighbour);
}

Regions GroupTrianglesIntoRegions(TriangleSpan triangles, Facing facing, OverlapChecks checks) {
  Regions regions = GrowRegions(triangles, facing, checks);
  if (checks == OverlapChecks::kOn) MergeRegions(regions);
  return regions;
}

}  // namespace korvex::support
