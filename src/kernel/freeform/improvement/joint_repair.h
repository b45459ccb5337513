#pragma once

#include "freeform/improvement/chain.h"

namespace vek::freeform {

/// The share of the maximum deformation that the bends leave for fitting the new curves.
inline constexpr double kFittingShare = 0.05;

/// Adds to the two segments of a joint the bends that do what was decided there. They leave the far ends alone, so
/// joints are repaired independently.
void RepairJoint(const Joint& joint, const ImprovementOptions& options, const VekTolerance& tolerance);

}  // namespace vek::freeform
