#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>

namespace vek::freeform {

/// The strips along the wires of a profile, and along the borders of its skins. The normal of the profile's plane tells
/// left from right.
VekBody& MakeThinProfile(const VekBody& profile, const VekSweepThinSolid& thin, const VekMathPlane& plane);

}  // namespace vek::freeform
