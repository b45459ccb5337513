/*
 * Compares footprints in pairs and cuts from the lower one what the upper one covers. For each
 * pair, the shadows are intersected and the heights compared at one sample point in each face of
 * the overlap; the uncovered pieces then replace the lower footprint in the same list. The list
 * therefore grows and shrinks during the walk, and the indices i and j have to be moved to match
 * each replacement.
 */
#include "support/clipping/hidden_footprints.h"

#include <vek/mesh/polygon_triangulation.h>

#include <algorithm>

#include "support/clipping/region_clipping.h"
#include "support/records/triangle_grid.h"

namespace korvex::support {
namespace {

constexpr double kNegligibleOverlap = 1e-3;

// Two footprints that wind round each other can each be the lower one somewhere.
struct Stacking {
  bool first_is_lower = false;
  bool second_is_lower = false;
};

// A point well inside a face: the middle of its largest triangle.
std::optional<VekMathPoint2D> SampleFace(const VekPolyPolygon2D& polygon, int face) {
  VekPolyPolygon2D alone;
  for (int loop : polygon.GetFaceLoops(face)) alone.AddFace(alone.AddLoop(polygon.GetLoopPoints(loop)));
  if (VekFailed(VekPolyTriangulateOper2D::Run(alone)) || alone.GetNbLoops() == 0) return std::nullopt;
  std::vector<std::vector<VekMathPoint2D>> triangles;
  // After the triangulation each loop is one triangle. Loops are numbered from 1.
  for (int loop = 1; loop <= alone.GetNbLoops(); ++loop) triangles.push_back(alone.GetLoopPoints(loop));
  return MiddleOf(std::ranges::max(triangles, {}, VekPolyGetSignedArea));
}

std::optional<double> HeightAt(const VekMathPoint2D& point, const VekAdMfgTriangleGrid& grid) {
  const Triangles near = grid.QueryPoint(point);
  // A triangle that holds the point inside is preferred over one that has it on an edge line, so
  // the whole list is searched once for each.
  for (Location wanted : {Location::kInside, Location::kOnEdgeLine}) {
    for (const VekAdMfgSupportTriangle& triangle : near) {
      if (LocatePointInTriangleXY(point, triangle) == wanted) return TriangleHeightAt(point, triangle);
    }
  }
  return std::nullopt;
}

// Level footprints make the first one the lower. Where heights cannot be had, both are left to the clipping to judge.
Stacking FindStacking(const VekAdMfgSupportRegion& first, const VekAdMfgSupportRegion& second) {
  if (!BoxesOverlap(first, second)) return {};
  const std::optional<VekPolyPolygon2D> common =
      VekPolyPolygonBooleanOper2D(BuildRegionPolygon(first), BuildRegionPolygon(second))
          .Run(VekPolyBooleanCode::kIntersection);
  if (!common || VekPolyGetArea(*common) < kNegligibleOverlap) return {};
  const VekAdMfgTriangleGrid first_grid(first.GetTriangles());
  const VekAdMfgTriangleGrid second_grid(second.GetTriangles());
  Stacking stacking;
  // Each face is sampled by itself, since the order may change from one to the next. Heights 2 and
  // 5 in one face and 6 and 4 in another set both flags.
  for (int face = 1; face <= common->GetNbFaces(); ++face) {
    const std::optional<VekMathPoint2D> sample = SampleFace(*common, face);
    const std::optional<double> first_height = sample ? HeightAt(*sample, first_grid) : std::nullopt;
    const std::optional<double> second_height = sample ? HeightAt(*sample, second_grid) : std::nullopt;
    if (!first_height || !second_height) return {true, true};
    (*first_height <= *second_height ? stacking.first_is_lower : stacking.second_is_lower) = true;
  }
  return stacking;
}

Regions UncoveredPieces(const VekAdMfgSupportRegion& lower, const VekAdMfgSupportRegion& upper,
                        const SizeFilter& filter) {
  Regions pieces = ClipRegionByRegion(upper, lower, VekPolyBooleanCode::kDifference, CutterHeight::kAboveOrTouching);
  filter.DropSmall(pieces, SizeFilter::Measure::kSurfaceArea);
  return pieces;
}

// The largest piece, then the others from last to first.
Regions LargestFirst(Regions pieces) {
  if (pieces.empty()) return pieces;
  const auto largest = FindLargest(pieces);
  // With B the largest, a B c d becomes a c d B here, and B d c a after the reversal.
  std::rotate(largest, largest + 1, pieces.end());
  std::ranges::reverse(pieces);
  return pieces;
}

// Returns the number of pieces.
std::size_t Replace(Regions& footprints, std::size_t position, Regions pieces) {
  const auto place = footprints.erase(footprints.begin() + position);
  footprints.insert(place, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
  // Moving the elements out does not change the size of the vector, so the count still holds.
  return pieces.size();
}

// Compares footprint i with all later ones. False when nothing is left of it.
bool ResolveAgainstLater(Regions& footprints, std::size_t i, const SizeFilter& filter) {
  for (std::size_t j = i + 1; j < footprints.size();) {
    const Stacking stacking = FindStacking(footprints[i], footprints[j]);
    Regions rest_of_first;
    // Worked out before the second footprint is replaced, so that both are cut against the other's
    // uncut shape.
    if (stacking.first_is_lower) rest_of_first = LargestFirst(UncoveredPieces(footprints[i], footprints[j], filter));
    // Steps over the new pieces, which are already cut against footprint i. With no pieces left, j
    // stays, as the next footprint has moved into that place.
    j += stacking.second_is_lower ? Replace(footprints, j, UncoveredPieces(footprints[j], footprints[i], filter)) : 1;
    if (!stacking.first_is_lower) continue;
    const std::size_t pieces = Replace(footprints, i, std::move(rest_of_first));
    if (pieces == 0) return false;
    // The extra pieces of the first footprint go in before j and shift it: three pieces move it by
    // two. They get their own turn as i later.
    j += pieces - 1;
  }
  return true;
}

}  // namespace

void RemoveHiddenFootprints(Regions& footprints, const SizeFilter& filter) {
  for (std::size_t i = 0; i < footprints.size();) {
    // When footprint i is gone, the next one has taken its index, so i must not advance.
    if (ResolveAgainstLater(footprints, i, filter)) ++i;
  }
}

}  // namespace korvex::support
