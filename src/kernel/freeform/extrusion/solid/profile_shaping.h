#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/topology/operator/top_data.h>

namespace vek::freeform {

/// What is swept in the place of the caller's profile.
struct ShapedProfile {
  const VekBody* body;
  bool has_new_curves = false;  ///< Otherwise the extruder's geometry serves as it is.
  bool used_polarity =
      false;  ///< The polarity has chosen the side of an open profile, and does not invert the Boolean.
};

/// Applies the limits of the profile, and the thin solid or the closure. `ahead` is the direction in which the sweep
/// leaves the profile. New cells are journalled from the profile's.
ShapedProfile ShapeProfile(const VekBody& profile, const VekSweepSolidOptions& options, const VekMathVector& ahead,
                           const VekTopData& top_data);

}  // namespace vek::freeform
