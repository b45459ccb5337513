/*
 * Builds placements from a turn about z with a translation, or by moving an existing placement,
 * the new translation acting after its own transformation.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_placement.h>

VekNestingPlacement::VekNestingPlacement(int part_index, double angle, const VekMathVector& translation)
    : part(part_index), transformation(MakeZRotationWithTranslation(angle, translation)) {}

VekNestingPlacement::VekNestingPlacement(const VekNestingPlacement& placement, const VekMathVector& translation)
    : part(placement.part),
      transformation(VekMathTransformation::Translation(translation) * placement.transformation) {}
