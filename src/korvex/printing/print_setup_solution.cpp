#include "printing/print_setup_solution.h"

#include "printing/placement_check.h"
#include "printing/print_setup_preparation.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>

#include <map>

// What a run checks of its own solution before the solution stands. The shapes are those handed to the nesting: the
// contours and boxes already grown by half the spacing, so that two of them may touch but not overlap, and the tray
// that the nesting was given for them; for pattern nesting, the part's own footprint and the whole spacing.

namespace {

double Resolution(const VekGeoFactory* factory) { return factory ? factory->GetResolution() : 0.001; }

}  // namespace

void VekPrintSetupSolution::Store3DBoxSolution(const std::vector<VekNesting3DPart>& parts,
                                               VekNestingPlacements placements, double h,
                                               const std::vector<double>& volumes,
                                               const std::vector<VekNesting3DPart>& obstacles) {
  results_.filled_box = {};
  for (const VekNestingPlacement& placement : placements) {
    VekMathBox box(placement.transformation * parts[placement.part].box.GetLow(),
                   placement.transformation * parts[placement.part].box.GetHigh());
    VekInflateBox(h, -1.0, box);
    results_.filled_box.AddInside(box);
  }
  const std::vector<Written> written = WriteSolution(parts, std::move(placements));
  Checked([&] { Check3DBoxSolution(parts, written, h, obstacles); });
  StoreVolume(written, volumes);
}

void VekPrintSetupSolution::Store3DMeshSolution(const std::vector<VekNesting3DPart>& parts,
                                                VekNestingPlacements placements, const std::vector<double>& volumes,
                                                const std::vector<VekNesting3DPart>& obstacles, double spacing) {
  results_.filled_box = {};
  for (const VekNestingPlacement& placement : placements) {
    const VekNesting3DPart& part = parts[placement.part];
    results_.filled_box.AddInside(ComputePolyBodyBox(part.bodies, placement.transformation * part.transformation));
  }
  const std::vector<Written> written = WriteSolution(parts, std::move(placements));
  Checked([&] { Check3DMeshSolution(parts, written, obstacles, spacing); });
  StoreVolume(written, volumes);
}

void VekPrintSetupSolution::Store2DSolution(const std::vector<VekNesting2DPart>& parts, VekNestingPlacements placements,
                                            double h, const std::vector<double>& volumes,
                                            const std::vector<double>& areas, const VekNestingPolygonSet& exclusions) {
  results_.filled_box = {};
  for (const VekNestingPlacement& placement : placements) {
    VekMathBox box;
    const VekNesting2DPart& part = parts[placement.part];
    for (const auto& member : part.GetBaseContour().GetMembers()) {
      for (const VekMathPoint& point : member.polygon.GetPoints()) {
        if (volumes.empty()) {
          box.AddInside(placement.transformation * point);
          continue;
        }
        // A layer's part stands at its height range, which the flat contour does not show.
        box.AddInside(placement.transformation * VekMathPoint(point.x, point.y, part.GetLowZ()));
        box.AddInside(placement.transformation * VekMathPoint(point.x, point.y, part.GetHighZ()));
      }
    }
    if (box.IsEmpty()) continue;
    // The contours were grown by half the spacing in X and Y; the filled box is not.
    box = VekMathBox(box.GetLow().x + h, box.GetHigh().x - h, box.GetLow().y + h, box.GetHigh().y - h, box.GetLow().z,
                     box.GetHigh().z);
    results_.filled_box.AddInside(box);
  }
  const std::vector<Written> written = WriteSolution(parts, std::move(placements));
  Checked([&] { Check2DSolution(parts, written, h, !volumes.empty(), exclusions); });
  if (!volumes.empty()) {
    // Layers are a solution in three dimensions.
    StoreVolume(written, volumes);
    return;
  }
  // A plain 2-D solution knows no volume; its density is that of the footprints on the tray.
  results_.area_density = true;
  results_.placed_area = 0;
  for (const Written& placed : written) results_.placed_area += areas[placed.id];
}

void VekPrintSetupSolution::StoreVolume(const std::vector<Written>& written, const std::vector<double>& volumes) {
  results_.area_density = false;
  results_.filled_volume = 0;
  for (const Written& placed : written) results_.filled_volume += volumes[placed.id];
}

namespace {

int PartIdOf(const VekNesting3DPart& part) { return part.part_id; }
int PartIdOf(const VekNesting2DPart& part) { return part.GetPartId(); }

}  // namespace

template <class Parts>
std::vector<VekPrintSetupSolution::Written> VekPrintSetupSolution::WriteSolution(const Parts& parts,
                                                                                 VekNestingPlacements placements) {
  std::stable_sort(placements.begin(), placements.end(),
                   [&](const VekNestingPlacement& a, const VekNestingPlacement& b) {
                     return PartIdOf(parts[a.part]) < PartIdOf(parts[b.part]);
                   });
  const auto instances = static_cast<std::size_t>(definition_.nb_instances);
  results_.instances.resize(instances);
  for (VekPrintSetupInstance& instance : results_.instances) instance.status = VekTrayStatus::kNotRequested;
  results_.has_transformations = results_.has_statuses = true;
  std::vector<int> taken(definition_.parts.size(), 0);
  std::vector<Written> written;
  for (const VekNestingPlacement& placement : placements) {
    const int id = PartIdOf(parts[placement.part]);
    // A placement beyond the part's count would fall into the next part's slots: it is not written.
    if (id < 0 || id >= definition_.GetNbParts() || taken[id] >= definition_.parts[id].count) continue;
    const int slot = definition_.SlotOf(id) + taken[id]++;
    results_.instances[slot].transformation = placement.transformation * definition_.parts[id].orientation;
    results_.instances[slot].status = VekTrayStatus::kPlaced;
    written.push_back({.id = id, .slot = slot, .part = placement.part, .placement = placement.transformation});
  }
  results_.nb_placed_parts = static_cast<int>(written.size());
  return written;
}

void VekPrintSetupSolution::Checked(const std::function<void()>& check) {
  try {
    check();
  } catch (const VekException&) {
    results_.Clear();
    throw;
  }
}

std::string VekPrintSetupSolution::NameInstance(const Written& written) const {
  return VekText("part ", written.id, " instance ", written.slot - definition_.SlotOf(written.id), " (result ",
                 written.slot + 1, ")");
}

void VekPrintSetupSolution::Check2DSolution(const std::vector<VekNesting2DPart>& parts,
                                            const std::vector<Written>& written, double h, bool layers,
                                            const VekNestingPolygonSet& exclusions) const {
  VekPlacementCheck check(Resolution(factory_), 0);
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

void VekPrintSetupSolution::Check3DBoxSolution(const std::vector<VekNesting3DPart>& parts,
                                               const std::vector<Written>& written, double h,
                                               const std::vector<VekNesting3DPart>& obstacles) const {
  VekPlacementCheck check(Resolution(factory_), 0);
  for (const Written& placed : written) check.AddBox(NameInstance(placed), parts[placed.part].box, placed.placement);
  // Obstacles stand as their boxes, not grown: the parts' boxes hold the half spacing.
  for (std::size_t k = 0; k < obstacles.size(); ++k)
    check.AddObstacleBox(VekText("exclusion ", k + 1), obstacles[k].box);
  // The boxes are grown by half the spacing on every side, and so is the tray that holds them.
  check.RequireInside(definition_.tray_box.Inflated(h));
  check.RequireApart();
}

void VekPrintSetupSolution::Check3DMeshSolution(const std::vector<VekNesting3DPart>& parts,
                                                const std::vector<Written>& written,
                                                const std::vector<VekNesting3DPart>& obstacles, double spacing) const {
  // Meshes keep the spacing between them and half of it to an obstacle.
  VekPlacementCheck check(Resolution(factory_), spacing, spacing / 2);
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

void VekPrintSetupSolution::CheckPatternSolution(const VekNestingPolygonSet& footprint, int copies) const {
  VekPlacementCheck check(Resolution(factory_), definition_.distance_between_parts);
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
