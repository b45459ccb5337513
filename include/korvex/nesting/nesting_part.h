#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_placement.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/base/counted.h>
#include <vek/math/box.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>

#include <vector>

/// A part of 2-D nesting: its contour as given, and the contour turned about +Z by each allowed angle. A placement
/// acts on the contour as given: its transformation carries the turn.
class KORVEX_API VekNesting2DPart {
 public:
  /// Every turned contour is rounded to the context's grid.
  VekNesting2DPart(const VekNestingGeometryContext& context, const VekNestingPolygonSet& contour,
                   std::vector<double> angles, int part_id, int count);

  /// The contour that placements move.
  const VekNestingPolygonSet& GetBaseContour() const { return base_; }
  const VekNestingPolygonSet& GetContour(int angle_index) const { return contours_[angle_index]; }
  const std::vector<VekNestingPolygonSet>& GetContours() const { return contours_; }
  const std::vector<double>& GetAngles() const { return angles_; }
  int GetNbAngles() const { return static_cast<int>(angles_.size()); }
  double GetAngle(int angle_index) const { return angles_[angle_index]; }

  int GetPartId() const { return part_id_; }
  int GetRemainingCount() const { return remaining_; }
  void SetRemainingCount(int count) { remaining_ = count; }
  double GetLowZ() const { return low_z_; }
  double GetHighZ() const { return high_z_; }
  double GetHeight() const { return high_z_ - low_z_; }
  void SetHeightRange(double low_z, double high_z) {
    low_z_ = low_z;
    high_z_ = high_z;
  }

  /// The first point of the first polygon of the contour at that angle.
  VekMathPoint GetReferencePoint(int angle_index) const;
  /// The contour's X and Y limits at that angle, with the part's Z range.
  VekMathBox GetContourBox(int angle_index) const;
  /// The first allowed angle within `tolerance` of the matrix's turn; -1 for none.
  int FindAngle(const VekMath3x3Matrix& matrix, double tolerance) const;
  /// The placement that turns the part by its angle at `angle_index` and takes that contour's reference point to
  /// `position`.
  VekNestingPlacement PlaceAt(int part_index, int angle_index, const VekMathPoint& position) const;

 private:
  VekNestingPolygonSet base_;
  std::vector<VekNestingPolygonSet> contours_;
  std::vector<double> angles_;
  double low_z_ = 0, high_z_ = 0;
  int part_id_ = 0;
  int remaining_ = 0;
};

/// A part of 3-D nesting. Its bodies stand where they were given; `transformation` is the part's own placement, which
/// applies before any placement of a job.
struct KORVEX_API VekNesting3DPart {
  VekNesting3DPart() = default;
  /// One body made of a copy of the mesh.
  VekNesting3DPart(const VekIPolyMesh& mesh, const VekMathTransformation& transformation, int part_id, int count);
  /// One body of the box's mesh; the box and its volume are kept.
  VekNesting3DPart(const VekMathBox& box, int part_id, int count);
  VekNesting3DPart(std::vector<const VekIPolyMesh*> meshes, std::vector<VekRef<VekPolyBody>> bodies,
                   const VekMathTransformation& transformation, int part_id, int count);

  /// The box of the bodies under `placement` after the part's transformation.
  VekMathBox GetPlacedBox(const VekMathTransformation& placement) const;

  std::vector<const VekIPolyMesh*> meshes;  // not owned
  std::vector<VekRef<VekPolyBody>> bodies;
  VekMathTransformation transformation;
  VekMathBox box;
  double volume = 0;
  int part_id = 0;
  int count = 0;
  bool free_orientation = false;
};

/// The summed volume of the placed parts, one term a placement.
KORVEX_API double GetPlacedPartsVolume(const std::vector<VekNesting3DPart>& parts,
                                       const std::vector<VekNestingPlacement>& placements);
/// From the lowest bottom to the highest top of the placed parts; 0 for none.
KORVEX_API double GetPlacedPartsHeight(const std::vector<VekNesting3DPart>& parts,
                                       const std::vector<VekNestingPlacement>& placements);
/// Placed volume over the filled height times the tray's XY area when every instance is placed, else over the tray's
/// volume; 0 where that measure is 0.
KORVEX_API double GetNesting3DDensity(const VekMathBox& tray, const std::vector<VekNesting3DPart>& parts,
                                      const std::vector<VekNestingPlacement>& placements);
/// 1 when A is better, -1 when B is, 0 for a tie: more volume wins, then, at equal volume, the lower arrangement.
KORVEX_API int CompareNesting3DSolutions(const std::vector<VekNesting3DPart>& parts,
                                         const std::vector<VekNestingPlacement>& a,
                                         const std::vector<VekNestingPlacement>& b);
