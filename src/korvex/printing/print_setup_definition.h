#pragma once

#include "printing/patterns/pattern_nesting.h"
#include "printing/print_setup_codes.h"
#include "printing/print_setup_part.h"

#include <vek/math/box.h>
#include <vek/topology/fwd.h>

#include <cstdint>
#include <vector>

/// What a caller sets on a print set-up: the parts, the tray and the options of a run. The setters of the operator
/// write here; a run reads it and writes only its results.
struct VekPrintSetupDefinition {
  std::vector<VekPrintSetupPart> parts;
  // The sum of the parts' counts, which may exceed an int's range until a run refuses it.
  std::int64_t nb_instances = 0;
  VekMathBox tray_box;
  double distance_between_parts = 0;
  bool interlocking = false;
  bool fill_holes = false;
  VekNestingTarget nesting_optimization_target = VekNestingTarget::kOrientationOnly;
  VekNesting3DMethod nesting_3d_method = VekNesting3DMethod::kDefault;
  int nb_part_in_pattern = 1;
  /// Copies of the caller's exclusion bodies, in the operator's factory; the nesting zones as given.
  std::vector<VekBody*> exclusion_bodies;
  std::vector<VekBody*> nesting_zone_bodies;
  bool contour_nesting = false;
  VekPlacementCriterion placement_criterion = VekPlacementCriterion::kNone;
  // The placement criterion that the nesting criterion maps to, which the stream records.
  VekPlacementCriterion nesting_criterion_code = VekPlacementCriterion::kSmallestUnitedBox;
  VekPatternGrid nesting_criterion = VekPatternGrid::kColumns;
  double sag = 1.0;

  int GetNbParts() const { return static_cast<int>(parts.size()); }
  /// The first result slot of the part's instances.
  int SlotOf(int part) const {
    int slot = 0;
    for (int k = 0; k < part; ++k) slot += parts[k].count;
    return slot;
  }
};
