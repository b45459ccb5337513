#pragma once

#include "support/regions/classification.h"
#include "support/volumes/column.h"

namespace korvex::support {

/// The supports of each overhang in turn: first those that stand on the part, then those that stand on the build plane.
std::vector<SupportMeshes> BuildSupportVolumes(Classification part, const SizeFilter& filter, Surfaces surfaces);

}  // namespace korvex::support
