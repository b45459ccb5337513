#pragma once

// The drawing of the integration fronts of a composite envelope surface, for whoever debugs the integration.

#include <vek/math/transformation.h>

#include <string>
#include <vector>

namespace korvex::sweptvolume {

struct NoxVswpSolutionFront;

/// The name of the debug switch that draws the fronts: on when "VekDebugSave" lists it.
inline constexpr const char* kVswpDrawFrontsSwitch = "VswpEnvelopeFronts";

/// With the switch on, draws the fronts, taken in time order, into a scene of their own, each point carried by
/// `frame`: every front as a red wire through its leaves, each leaf joined to its copy in the next front by a green
/// line, and the quadrilateral of two neighbouring leaves on two consecutive fronts as a blue bilinear patch. The scene
/// is saved as "VswpEnvelopeFronts_<n>.brep" in the folder "VekDebugSaveDir" names (by default the current one), its
/// colours beside it. Gives the file's path; empty when the switch is off or nothing could be drawn. Never throws.
std::string NoxVswpDrawFronts(const std::vector<const NoxVswpSolutionFront*>& fronts,
                              const VekMathTransformation& frame, double resolution);

}  // namespace korvex::sweptvolume
