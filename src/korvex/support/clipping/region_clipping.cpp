#include "support/clipping/region_clipping.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

#include "support/clipping/piece_mesher.h"
#include "support/records/tolerances.h"
#include "support/regions/grouping.h"

namespace korvex::support {
namespace {

// A triangle that has no more than this share uncovered is covered.
constexpr double kAreaNoise = 1e-9;
// The cutter is taken this far beyond a triangle, so that snapping meets its true outline only, not an inner edge.
constexpr double kSnapReach = 4 * kSamePoint;

// Cuts triangles by those of a cutter: the triangles of one mesh that face one way, in groups whose shadows do not
// overlap within a group. `groups` gives the group of each triangle by its index; without it, all are one.
class TriangleClipper {
 public:
  TriangleClipper(TriangleSpan cutter, Facing facing, VekPolyBooleanCode code, CutterHeight height,
                  std::vector<int> groups = {})
      : mesh_(&cutter.front().GetMesh()),
        facing_(facing),
        grid_(cutter),
        code_(code),
        height_(height),
        groups_(std::move(groups)) {
    // Each cutter is met by every triangle whose shadow overlaps its own: its shadow and heights are found once.
    for (const VekAdMfgSupportTriangle& triangle : cutter) {
      const std::size_t index = triangle.GetIndex();
      if (index >= cutters_.size()) cutters_.resize(index + 1);
      cutters_[index] = {triangle.GetShadow(), HeightsOf(triangle)};
    }
  }
  TriangleClipper(const VekAdMfgSupportRegion& cutter, VekPolyBooleanCode code, CutterHeight height)
      : TriangleClipper(cutter.GetTriangles(), cutter.GetFacing(), code, height) {}

  // What became of a triangle: no triangle of the cutter met it, it was clipped, or the Boolean failed.
  enum class Outcome { kUntouched, kClipped, kFailed };

  Outcome Clip(const VekAdMfgSupportTriangle& triangle, PieceMesher& mesher) const {
    // Within a group the shadows do not overlap, so that the area of a group tells whether it covers the triangle.
    const double whole = (1 - kAreaNoise) * triangle.GetProjectedArea();
    const Cover cover = FindCover(triangle, 0, whole);
    const bool is_bare = cover.triangles.empty();
    if (is_bare || cover.is_whole) {
      if (is_bare == (code_ == VekPolyBooleanCode::kDifference)) mesher.AddWhole(triangle);
      return is_bare ? Outcome::kUntouched : Outcome::kClipped;
    }
    const auto remainder =
        cover.areas.size() > 1 && code_ == VekPolyBooleanCode::kDifference
            ? CutByEachGroup(triangle, cover)
            : RunSnappedBoolean(triangle.GetShadow(), OutlinesOf(FindCover(triangle, kSnapReach).triangles), code_);
    if (remainder && !remainder->IsEmpty()) mesher.AddPart(triangle, *remainder);
    return remainder ? Outcome::kClipped : Outcome::kFailed;
  }

 private:
  // The cutter's triangles that cut one triangle, and how much of its shadow each group of them covers.
  struct Cover {
    Triangles triangles;
    std::map<int, double> areas;  // By group.
    bool is_whole = false;        // Some group covers the whole triangle; the search stopped there.
  };

  // What is left of a triangle once each group has cut it, the largest cover first. The outlines of different groups
  // may cross one another many times; cut one group at a time, they meet only what the others have left.
  std::optional<VekPolyPolygon2D> CutByEachGroup(const VekAdMfgSupportTriangle& triangle, const Cover& cover) const {
    std::map<int, Triangles> by_group;
    for (const VekAdMfgSupportTriangle& near : FindCover(triangle, kSnapReach).triangles)
      by_group[Group(near)].push_back(near);
    std::vector<std::pair<double, int>> order;  // Largest area first.
    for (const auto& [group, area] : cover.areas) order.emplace_back(-area, group);
    std::ranges::sort(order);
    std::optional<VekPolyPolygon2D> rest;
    for (const auto& [area, group] : order) {
      std::optional<VekPolyPolygon2D> cut = RunSnappedBoolean(triangle.GetShadow(), OutlinesOf(by_group[group]), code_);
      if (cut && rest) cut = VekPolyPolygonBooleanOper2D(*rest, *cut).Run(VekPolyBooleanCode::kIntersection);
      if (!cut) return std::nullopt;
      rest = std::move(cut);
      if (rest->IsEmpty()) break;
    }
    return rest;
  }

  int Group(const VekAdMfgSupportTriangle& triangle) const {
    return groups_.empty() ? 0 : groups_[triangle.GetIndex()];
  }

  // With a `whole` area, the search stops at the first group whose cover reaches it: areas only grow, so the triangle
  // is covered whatever the rest of the search would add, and the cutters found are not needed.
  Cover FindCover(const VekAdMfgSupportTriangle& triangle, double margin,
                  double whole = std::numeric_limits<double>::infinity()) const {
    Cover cover;
    const VekMathInterval heights = HeightsOf(triangle);
    const std::array<VekMathPoint2D, 3> window = triangle.GetShadow();
    for (const VekAdMfgSupportTriangle& near : grid_.QueryShadow(window)) {
      if (&near.GetMesh() == &triangle.GetMesh() && near.GetIndex() == triangle.GetIndex()) continue;
      const Known& known = cutters_[near.GetIndex()];
      if (!CanCut(known.heights, heights)) continue;
      const ShadowPolygon common = CommonShadow(known.shadow, window, margin);
      if (common.empty() || !CutsAt(MiddleOf(common), near, triangle)) continue;
      cover.triangles.push_back(near);
      double& area = cover.areas[Group(near)];
      area += VekPolyGetSignedArea(common);
      if (area >= whole) {
        cover.is_whole = true;
        break;
      }
    }
    return cover;
  }

  static VekMathInterval HeightsOf(const VekAdMfgSupportTriangle& triangle) {
    const auto [a, b, c] = triangle.GetPositions();
    return {std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z})};
  }

  // False when the heights alone rule out a cut: `CutsAt` compares heights within those of the corners.
  bool CanCut(const VekMathInterval& cutting, const VekMathInterval& cut) const {
    switch (height_) {
      case CutterHeight::kAny:
        return true;
      case CutterHeight::kBelow:
        return cutting.low <= cut.high + kSamePoint;
      case CutterHeight::kAboveOrTouching:
      case CutterHeight::kAboveOrLevelEarlier:
        return cutting.high >= cut.low - kSamePoint;
    }
    return true;
  }

  // Heights are compared inside the common shadow: on its rim, two surfaces that meet at an edge are level.
  bool CutsAt(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& cutting,
              const VekAdMfgSupportTriangle& cut) const {
    if (height_ == CutterHeight::kAny) return true;
    const double difference = TriangleHeightAt(point, cutting) - TriangleHeightAt(point, cut);
    if (height_ == CutterHeight::kAboveOrLevelEarlier) {
      return difference > kSamePoint || (difference >= -kSamePoint && cutting.GetIndex() < cut.GetIndex());
    }
    const bool is_below = difference < -kSamePoint;
    return is_below == (height_ == CutterHeight::kBelow);
  }

  std::vector<Outline> OutlinesOf(const Triangles& triangles) const {
    std::vector<Outline> outlines;
    for (const Loop& loop : ChainEdgesIntoLoops(triangles)) {
      Outline& outline = outlines.emplace_back();
      for (int vertex : loop) outline.push_back(XY(mesh_->GetPosition(vertex)));
      if (facing_ == Facing::kDown) std::ranges::reverse(outline);
    }
    return outlines;
  }

  struct Known {
    std::array<VekMathPoint2D, 3> shadow;
    VekMathInterval heights;
  };

  const VekIPolyMesh* mesh_;
  std::vector<Known> cutters_;  // By the index of the cutter in its mesh.
  Facing facing_;
  VekAdMfgTriangleGrid grid_;
  VekPolyBooleanCode code_;
  CutterHeight height_;
  std::vector<int> groups_;
};

}  // namespace

Regions ClipRegionByRegion(const VekAdMfgSupportRegion& cutter, const VekAdMfgSupportRegion& clipped,
                           VekPolyBooleanCode code, CutterHeight height) {
  const TriangleClipper clipper(cutter, code, height);
  PieceMesher mesher(clipped.GetFacing());
  for (const VekAdMfgSupportTriangle& triangle : clipped.GetTriangles()) clipper.Clip(triangle, mesher);
  return GroupTrianglesIntoRegions(mesher.Finish(), clipped.GetFacing(), OverlapChecks::kSkipped);
}

Regions ComputeRegionFootprints(const VekAdMfgSupportRegion& overhang, Triangles candidates) {
  const double ceiling = overhang.GetHeightRange().high + kSamePoint;
  std::erase_if(candidates, [&](const VekAdMfgSupportTriangle& candidate) { return candidate.GetLowestZ() > ceiling; });
  if (candidates.empty()) return {};
  const TriangleClipper clipper(overhang, VekPolyBooleanCode::kIntersection, CutterHeight::kAboveOrTouching);
  PieceMesher mesher(Facing::kUp);
  for (const VekAdMfgSupportTriangle& candidate : candidates) {
    if (clipper.Clip(candidate, mesher) == TriangleClipper::Outcome::kFailed) return {};
  }
  return GroupTrianglesIntoRegions(mesher.Finish(), Facing::kUp, OverlapChecks::kOn);
}

Regions KeepNearestFootprints(Regions footprints, const SizeFilter& filter) {
  Triangles all;
  std::vector<int> groups;
  for (std::size_t region = 0; region < footprints.size(); ++region) {
    for (const VekAdMfgSupportTriangle& triangle : footprints[region].GetTriangles()) {
      all.push_back(triangle);
      if (triangle.GetIndex() >= static_cast<int>(groups.size())) groups.resize(triangle.GetIndex() + 1, -1);
      groups[triangle.GetIndex()] = static_cast<int>(region);
    }
  }
  if (all.empty()) return footprints;
  // Each triangle meets only the triangles whose shadows reach into its own, through the grid of the clipper.
  const TriangleClipper clipper(all, Facing::kUp, VekPolyBooleanCode::kDifference, CutterHeight::kAboveOrLevelEarlier,
                                std::move(groups));
  Regions nearest;
  for (VekAdMfgSupportRegion& footprint : footprints) {
    PieceMesher mesher(Facing::kUp);
    bool is_whole = true;
    for (const VekAdMfgSupportTriangle& triangle : footprint.GetTriangles())
      is_whole &= clipper.Clip(triangle, mesher) == TriangleClipper::Outcome::kUntouched;
    if (is_whole) {
      nearest.push_back(std::move(footprint));
      continue;
    }
    Regions pieces = GroupTrianglesIntoRegions(mesher.Finish(), Facing::kUp, OverlapChecks::kSkipped);
    filter.DropSmall(pieces, SizeFilter::Measure::kSurfaceArea);
    std::ranges::move(pieces, std::back_inserter(nearest));
  }
  return nearest;
}

}  // namespace korvex::support
