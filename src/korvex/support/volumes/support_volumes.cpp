/*
 * Turns a part's classified overhangs into support meshes. Each overhang is cut by one footprint
 * after another: a piece over a footprint gets a volume standing on it, and what is left goes on
 * to the next. Pieces that outlast the last footprint are extruded to the floor. Results gather in
 * one vector shared by the overhangs, so their order follows the input and the cuts, and it is
 * moved out at the end.
 */
#include "support/volumes/support_volumes.h"

#include "support/clipping/nearest_surfaces.h"
#include "support/clipping/region_clipping.h"
#include "support/records/triangle_grid.h"
#include "support/regions/loop_repair.h"
#include "support/volumes/stitching.h"

namespace korvex::support {
namespace {

using enum SizeFilter::Measure;

class SupportBuilder {
 public:
  SupportBuilder(const Triangles& up_facing, const SizeFilter& filter, Surfaces surfaces)
      : up_facing_(up_facing), filter_(filter), surfaces_(surfaces) {}

  void Support(VekAdMfgSupportRegion overhang) {
    // Has to run before the overhang is moved into the cutting below.
    Regions footprints = FindFootprints(overhang);
    for (VekAdMfgSupportRegion& rest : HoldFromFootprints(std::move(overhang), footprints)) {
      SmoothRegionBoundary(rest, filter_.minimum_area);
      Append(ExtrudeRegionToFloor(rest, 0, surfaces_));
    }
  }

  std::vector<SupportMeshes> TakeSupports() { return std::move(supports_); }

 private:
  // A part of an overhang, and the first footprint that has not yet been cut out of it.
  struct Waiting {
    VekAdMfgSupportRegion region;
    // An index into the footprints; once it equals their number, the region has met them all. With
    // no footprints, 0 already does, and the whole overhang goes to the floor.
    std::size_t footprint;
  };

  Regions FindFootprints(const VekAdMfgSupportRegion& overhang) const {
    Regions footprints = ComputeRegionFootprints(overhang, up_facing_.FindCandidates(overhang));
    filter_.DropSmall(footprints, kProjectedArea);
    footprints = KeepNearestFootprints(std::move(footprints), filter_);
    // The step above hands back new regions, so the size limit is applied to them again.
    filter_.DropSmall(footprints, kProjectedArea);
    for (VekAdMfgSupportRegion& footprint : footprints) {
      FillBoundarySpikes(footprint, filter_.minimum_area);
      SmoothRegionBoundary(footprint, filter_.minimum_area);
    }
    return footprints;
  }

  // Returns the parts of the overhang that are above no footprint.
  Regions HoldFromFootprints(VekAdMfgSupportRegion overhang, const Regions& footprints) {
    Regions unheld;
    std::vector<Waiting> stack;
    stack.push_back({std::move(overhang), 0});
    while (!stack.empty()) {
      Waiting top = std::move(stack.back());
      stack.pop_back();
      if (top.footprint == footprints.size()) {
        unheld.push_back(std::move(top.region));
        continue;
      }
      Regions rest = HoldFrom(std::move(top.region), footprints[top.footprint]);
      // Pushed last to first, so that the first piece is popped first and the output keeps the
      // order of the cuts. If footprint 0 leaves A and B, A is taken through footprint 1 and
      // beyond before B is touched.
      for (auto piece = rest.rbegin(); piece != rest.rend(); ++piece)
        stack.push_back({std::move(*piece), top.footprint + 1});
    }
    return unheld;
  }

  // Returns what is left of `top`. What rests on the footprint itself is held already and gets no volume.
  Regions HoldFrom(VekAdMfgSupportRegion top, const VekAdMfgSupportRegion& footprint) {
    Regions rest;
    // A region clear of the footprint passes on whole, without clipping or a size test.
    if (!BoxesOverlap(top, footprint)) {
      rest.push_back(std::move(top));
      return rest;
    }
    for (VekAdMfgSupportRegion& held :
         ClipRegionByRegion(footprint, top, VekPolyBooleanCode::kIntersection, CutterHeight::kBelow)) {
      // The comparison is strict: a piece of exactly the minimum area gets no volume.
      if (held.GetProjectedArea() > filter_.minimum_area) Append(BuildBetween(held, footprint));
    }
    rest = ClipRegionByRegion(footprint, top, VekPolyBooleanCode::kDifference);
    filter_.DropSmall(rest, kSurfaceArea);
    return rest;
  }

  std::optional<SupportMeshes> BuildBetween(const VekAdMfgSupportRegion& held,
                                            const VekAdMfgSupportRegion& footprint) const {
    // Working copies, because matching the loops edits both regions even when it fails. The column
    // further down then still starts from the untouched originals.
    VekAdMfgSupportRegion top = held;
    VekAdMfgSupportRegion bottom = footprint;
    VekRef<VekIPolyMesh> volume = StitchRegionVolume(top, bottom);
    if (!volume) volume = MatchRegionLoops(top, bottom, filter_.minimum_area);
    if (!volume) {
      std::optional<SupportMeshes> column = ExtrudeRegionToFootprint(held, footprint, surfaces_);
      // An empty footprint tells the volume check that the support stands on the build plane, so a
      // column on the part must carry its triangles.
      if (column) column->footprint = PositionsOf(footprint);
      return column;
    }
    if (surfaces_ == Surfaces::kNone) return SupportMeshes{volume, nullptr, nullptr, PositionsOf(bottom)};
    return SupportMeshes{volume, top.CreateMesh(true), bottom.CreateMesh(true), PositionsOf(bottom)};
  }

  // The footprint as the check of the volumes is given it: the region as it was when the volume was built on it.
  static std::vector<std::array<VekMathPoint, 3>> PositionsOf(const VekAdMfgSupportRegion& footprint) {
    std::vector<std::array<VekMathPoint, 3>> positions;
    positions.reserve(footprint.GetTriangles().size());
    for (const VekAdMfgSupportTriangle& triangle : footprint.GetTriangles())
      positions.push_back(triangle.GetPositions());
    return positions;
  }

  void Append(std::optional<SupportMeshes> support) {
    if (support) supports_.push_back(std::move(*support));
  }

  VekAdMfgNearestSurfaces up_facing_;
  SizeFilter filter_;
  Surfaces surfaces_;
  std::vector<SupportMeshes> supports_;
};

}  // namespace

std::vector<SupportMeshes> BuildSupportVolumes(Classification part, const SizeFilter& filter, Surfaces surfaces) {
  SupportBuilder builder(part.up_facing, filter, surfaces);
  for (VekAdMfgSupportRegion& overhang : part.overhangs) builder.Support(std::move(overhang));
  return builder.TakeSupports();
}

}  // namespace korvex::support
