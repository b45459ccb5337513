#include "support/clipping/region_clipping.h"

#include <algorithm>

#include "support/clipping/piece_mesher.h"
#include "support/records/tolerances.h"
#include "support/regions/grouping.h"

namespace korvex::support {
namespace {

// A triangle that has no more than this share uncovered is covered.
constexpr double kAreaNoise = 1e-9;
// The cutter is taken this far beyond a triangle, so that snapping meets its true outline only, not an inner edge.
constexpr double kSnapReach = 4 * kSamePoint;

class TriangleClipper {
 public:
  TriangleClipper(const VekAdMfgSupportRegion& cutter, VekPolyBooleanCode code, CutterHeight height)
      : cutter_(cutter), grid_(cutter.GetTriangles()), code_(code), height_(height) {}

  // False when the Boolean fails.
  bool Clip(const VekAdMfgSupportTriangle& triangle, PieceMesher& mesher) const {
    const Cover cover = FindCover(triangle, 0);
    const bool is_bare = cover.triangles.empty();
    if (is_bare || cover.area >= (1 - kAreaNoise) * triangle.GetProjectedArea()) {
      if (is_bare == (code_ == VekPolyBooleanCode::kDifference)) mesher.AddWhole(triangle);
      return true;
    }
    const auto remainder =
        RunSnappedBoolean(triangle.GetShadow(), OutlinesOf(FindCover(triangle, kSnapReach).triangles), code_);
    if (remainder) mesher.AddPart(triangle, *remainder);
    return remainder.has_value();
  }

 private:
  // The cutter's triangles that cut one triangle, and how much of its shadow they cover.
  struct Cover {
    Triangles triangles;
    double area = 0;
  };

  Cover FindCover(const VekAdMfgSupportTriangle& triangle, double margin) const {
    Cover cover;
    for (const VekAdMfgSupportTriangle& near : grid_.QueryTriangle(triangle)) {
      const Outline common = CommonShadow(near, triangle, margin);
      if (common.empty() || !CutsAt(MiddleOf(common), near, triangle)) continue;
      cover.triangles.push_back(near);
      cover.area += VekPolyGetSignedArea(common);
    }
    return cover;
  }

  // Heights are compared inside the common shadow: on its rim, two surfaces that meet at an edge are level.
  bool CutsAt(const VekMathPoint2D& point, const VekAdMfgSupportTriangle& cutting,
              const VekAdMfgSupportTriangle& cut) const {
    if (height_ == CutterHeight::kAny) return true;
    const bool is_below = TriangleHeightAt(point, cutting) < TriangleHeightAt(point, cut) - kSamePoint;
    return is_below == (height_ == CutterHeight::kBelow);
  }

  std::vector<Outline> OutlinesOf(const Triangles& triangles) const {
    std::vector<Outline> outlines;
    for (const Loop& loop : ChainEdgesIntoLoops(triangles)) {
      outlines.push_back(cutter_.GetPointsXY(loop));
      if (cutter_.GetFacing() == Facing::kDown) std::ranges::reverse(outlines.back());
    }
    return outlines;
  }

  const VekAdMfgSupportRegion& cutter_;
  VekAdMfgTriangleGrid grid_;
  VekPolyBooleanCode code_;
  CutterHeight height_;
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
    if (!clipper.Clip(candidate, mesher)) return {};
  }
  return GroupTrianglesIntoRegions(mesher.Finish(), Facing::kUp, OverlapChecks::kOn);
}

}  // namespace korvex::support
