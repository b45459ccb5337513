#include "printing/placement_check.h"
#include "printing/print_setup_cx2.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <map>

// What a run checks of its own solution before the solution stands. The shapes are those handed to the nesting: the
// contours and boxes already grown by half the spacing, so that two of them may touch but not overlap, and the tray
// that the nesting was given for them; for pattern nesting, the part's own footprint and the whole spacing.

namespace {

double Resolution(const VekGeoFactory* factory) { return factory ? factory->GetResolution() : 0.001; }

}  // namespace

void VekPrintSetupCx2::Checked(const std::function<void()>& check) {
  try {
    check();
  } catch (const VekException&) {
    ClearResults();
    throw;
  }
}

std::string VekPrintSetupCx2::NameInstance(const Written& written) const {
  return VekText("part ", written.id, " instance ", written.slot - SlotOf(written.id), " (result ", written.slot + 1,
                 ")");
}

void VekPrintSetupCx2::Check2DSolution(const std::vector<VekNesting2DPart>& parts, const std::vector<Written>& written,
                                       double h, bool layers, const VekNestingPolygonSet& exclusions) const {
  VekPlacementCheck check(Resolution(GetFactory()), 0);
  std::map<int, int> shapes;
  for (const Written& placed : written) {
    const VekNesting2DPart& part = parts[placed.part];
    auto [at, added] = shapes.try_emplace(placed.part, 0);
    if (added) at->second = check.AddShape(part.GetBaseContour());
    std::optional<std::array<double, 2>> heights;
    if (layers) {
      heights = std::array<double, 2>{(placed.placement * VekMathPoint(0, 0, part.GetLowZ())).z,
                                      (placed.placement * VekMathPoint(0, 0, part.GetHighZ())).z};
    }
    check.AddFootprint(NameInstance(placed), at->second, placed.placement, heights);
  }
  // The shadows of the exclusion bodies and the tray outside the nesting zones, as one region over every height.
  if (!written.empty() && !exclusions.IsEmpty()) {
    check.AddObstacleFootprint("the region closed by the exclusions and nesting zones", check.AddShape(exclusions));
  }
  const VekMathPoint& low = definition_.tray_box.GetLow();
  const VekMathPoint& high = definition_.tray_box.GetHigh();
  // The nesting's tray: the caller's, less half the spacing at each side in X and Y.
  const VekMathBox tray(low.x + h, high.x - h, low.y + h, high.y - h, low.z, high.z);
  check.RequireInside(tray);
  check.RequireApart();
}

void VekPrintSetupCx2::Check3DBoxSolution(const std::vector<VekNesting3DPart>& parts,
                                          const std::vector<Written>& written, double h,
                                          const std::vector<VekNesting3DPart>& obstacles) const {
  VekPlacementCheck check(Resolution(GetFactory()), 0);
  for (const Written& placed : written) check.AddBox(NameInstance(placed), parts[placed.part].box, placed.placement);
  // Obstacles stand as their boxes, not grown: the parts' boxes hold the half spacing.
  for (std::size_t k = 0; k < obstacles.size(); ++k)
    check.AddObstacleBox(VekText("exclusion ", k + 1), obstacles[k].box);
  // The boxes are grown by half the spacing on every side, and so is the tray that holds them.
  check.RequireInside(definition_.tray_box.Inflated(h));
  check.RequireApart();
}

void VekPrintSetupCx2::Check3DMeshSolution(const std::vector<VekNesting3DPart>& parts,
                                           const std::vector<Written>& written,
                                           const std::vector<VekNesting3DPart>& obstacles, double spacing) const {
  // Meshes keep the spacing between them and half of it to an obstacle.
  VekPlacementCheck check(Resolution(GetFactory()), spacing, spacing / 2);
  std::map<int, int> solids;
  for (const Written& placed : written) {
    const VekNesting3DPart& part = parts[placed.part];
    auto [at, added] = solids.try_emplace(placed.part, 0);
    if (added) {
      // A box part stands as the box itself, a solid that keeps the spacing as the meshes do.
      at->second = part.bodies.empty() ? check.AddSolid(part.box) : check.AddSolid(part.bodies);
    }
    const VekMathTransformation placement =
        part.bodies.empty() ? placed.placement : placed.placement * part.transformation;
    check.AddSolidInstance(NameInstance(placed), at->second, placement);
  }
  for (std::size_t k = 0; k < obstacles.size(); ++k) {
    const std::string name = VekText("exclusion ", k + 1);
    check.AddObstacleSolid(
        name, obstacles[k].bodies.empty() ? check.AddSolid(obstacles[k].box) : check.AddSolid(obstacles[k].bodies));
  }
  check.RequireInside(definition_.tray_box);
  check.RequireApart();
}

void VekPrintSetupCx2::CheckPatternSolution(const VekNestingPolygonSet& footprint, int copies) const {
  VekPlacementCheck check(Resolution(GetFactory()), definition_.distance_between_parts);
  const int shape = check.AddShape(footprint);
  if (definition_.nb_part_in_pattern >= 2) {
    for (std::size_t p = 0; p < results_.pattern_transformations.size(); ++p) {
      for (int c = 0; c < copies && c < static_cast<int>(results_.transformations_within_pattern.size()); ++c) {
        check.AddFootprint(VekText("pattern ", p + 1, " copy ", c + 1), shape,
                           results_.pattern_transformations[p] * results_.transformations_within_pattern[c]);
      }
    }
  } else {
    for (std::size_t k = 0; k < results_.NbTransformations(); ++k) {
      check.AddFootprint(VekText("copy ", k + 1), shape, results_.instances[k].transformation);
    }
  }
  check.RequireInside(definition_.tray_box);
  check.RequireApart();
}
