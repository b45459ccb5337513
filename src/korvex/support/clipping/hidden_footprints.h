#pragma once

#include "support/records/region.h"

namespace korvex::support {

/// Cuts away what lies under another footprint, so that the shadows of those that are left do not overlap. Pieces that
/// fail the filter are dropped.
void RemoveHiddenFootprints(Regions& footprints, const SizeFilter& filter);

}  // namespace korvex::support
