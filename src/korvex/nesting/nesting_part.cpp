/*
 * Holds the parts to be nested, flat ones with a contour for each allowed angle and solid ones
 * with their bodies, and scores layouts of the solid ones. A placement names its part by index
 * into the vector passed beside it, so both must belong together. Scoring puts placed volume first
 * and height second.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_mesh.h>
#include <korvex/nesting/nesting_part.h>

#include <vek/math/constants.h>

#include <cmath>

// contours_[i] is the base contour turned by angles_[i], its points rounded to the grid. The set's
// constructor consumes its source, hence a fresh copy for each angle.
VekNesting2DPart::VekNesting2DPart(const VekNestingGeometryContext& context, const VekNestingPolygonSet& contour,
                                   std::vector<double> angles, int part_id, int count)
    : base_(contour), angles_(std::move(angles)), part_id_(part_id), remaining_(count) {
  contours_.reserve(angles_.size());
  for (double angle : angles_)
    contours_.emplace_back(VekNestingPolygonSet(contour), context.GetExactArithmetic(), MakeZRotation(angle));
}

// This is the first point of the first polygon, or the origin for an empty contour. Turning keeps
// the order of points, so it is the same corner at each angle.
VekMathPoint VekNesting2DPart::GetReferencePoint(int angle_index) const {
  const VekNestingPolygonSet& contour = contours_[angle_index];
  if (contour.IsEmpty() || contour.GetMembers()[0].polygon.GetNbPoints() == 0) return VekMathPoint();
  return contour.GetMembers()[0].polygon.GetPoints()[0];
}

VekMathBox VekNesting2DPart::GetContourBox(int angle_index) const {
  const VekMathBox box = contours_[angle_index].GetBox();
  // An empty box must go back as it is; giving it a z range would build a box from meaningless
  // limits.
  if (box.IsEmpty()) return box;
  return VekMathBox(box.GetLow().x, box.GetHigh().x, box.GetLow().y, box.GetHigh().y, low_z_, high_z_);
}

// The first angle within the tolerance wins, and -1 means none. An allowed angle of -pi/2 matches
// a matrix angle of 3pi/2, since their difference of 2pi leaves a remainder of 0.
int VekNesting2DPart::FindAngle(const VekMath3x3Matrix& matrix, double tolerance) const {
  const double angle = GetRotationAngleAndAxis(matrix).angle;
  for (int i = 0; i < GetNbAngles(); ++i)
    // The rotation data's angle lies in [0, 2pi); allowed angles may be given in any turn.
    if (std::abs(std::remainder(angle - angles_[i], 2 * VekPI)) < tolerance) return i;
  return -1;
}

// Subtracting the reference point makes it land on the position: with the reference at (2, 1) and
// the position (10, 5), the translation is (8, 4).
VekNestingPlacement VekNesting2DPart::PlaceAt(int part_index, int angle_index, const VekMathPoint& position) const {
  return VekNestingPlacement(part_index, angles_[angle_index], position - GetReferencePoint(angle_index));
}

VekNesting3DPart::VekNesting3DPart(const VekIPolyMesh& mesh, const VekMathTransformation& transformation, int part_id,
                                   int count)
    : bodies{CreatePolyBodyFromPolyMesh(mesh)}, transformation(transformation), part_id(part_id), count(count) {}

VekNesting3DPart::VekNesting3DPart(const VekMathBox& box, int part_id, int count)
    : bodies{CreatePolyBodyFromPolyMesh(*CreatePolyMeshFromBox(box))},
      box(box),
      volume(box.Volume()),
      part_id(part_id),
      count(count) {}

// The meshes are held by plain pointers, so they have to outlive their use through the part.
VekNesting3DPart::VekNesting3DPart(std::vector<const VekIPolyMesh*> meshes, std::vector<VekRef<VekPolyBody>> bodies,
                                   const VekMathTransformation& transformation, int part_id, int count)
    : meshes(std::move(meshes)),
      bodies(std::move(bodies)),
      transformation(transformation),
      part_id(part_id),
      count(count) {}

VekMathBox VekNesting3DPart::GetPlacedBox(const VekMathTransformation& placement) const {
  return ComputePolyBodyBox(bodies, placement * transformation);
}

double GetPlacedPartsVolume(const std::vector<VekNesting3DPart>& parts,
                            const std::vector<VekNestingPlacement>& placements) {
  double volume = 0;
  for (const VekNestingPlacement& placement : placements) volume += parts[placement.part].volume;
  return volume;
}

// The height spans from the lowest to the highest placed point, not from the tray's floor: parts
// at z 5 to 20 and 10 to 30 give 25.
double GetPlacedPartsHeight(const std::vector<VekNesting3DPart>& parts,
                            const std::vector<VekNestingPlacement>& placements) {
  VekMathBox placed;
  for (const VekNestingPlacement& placement : placements)
    placed.AddInside(parts[placement.part].GetPlacedBox(placement.transformation));
  if (placed.IsEmpty()) return 0;
  const double height = placed.GetHigh().z - placed.GetLow().z;
  return height > 0 ? height : 0;
}

double GetNesting3DDensity(const VekMathBox& tray, const std::vector<VekNesting3DPart>& parts,
                           const std::vector<VekNestingPlacement>& placements) {
  const double volume = GetPlacedPartsVolume(parts, placements);
  long instances = 0;
  for (const VekNesting3DPart& part : parts) instances += part.count;
  // Once every instance is placed, only the height used counts; otherwise the whole tray does. In
  // a 10 x 10 x 20 tray, a volume of 500 stacked 10 high scores 0.5 when complete and 0.25 when a
  // part is left over.
  const double measure = static_cast<long>(placements.size()) == instances
                             ? GetPlacedPartsHeight(parts, placements) * GetBoxXYArea(tray)
                             : tray.Volume();
  return measure > 0 ? volume / measure : 0;
}

// Returns 1 if a is better, -1 if b is, and 0 for a tie: more volume wins, then less height. The
// ratio keeps rounding noise from deciding. Ties are not transitive, so this is no ordering for
// std::sort.
int CompareNesting3DSolutions(const std::vector<VekNesting3DPart>& parts, const std::vector<VekNestingPlacement>& a,
                              const std::vector<VekNestingPlacement>& b) {
  constexpr double kRatio = 1.000000001;
  const double volume_a = GetPlacedPartsVolume(parts, a), volume_b = GetPlacedPartsVolume(parts, b);
  if (volume_b > volume_a * kRatio) return -1;
  if (volume_a > volume_b * kRatio) return 1;
  const double height_a = GetPlacedPartsHeight(parts, a), height_b = GetPlacedPartsHeight(parts, b);
  if (height_b > height_a * kRatio) return 1;
  if (height_a > height_b * kRatio) return -1;
  return 0;
}
