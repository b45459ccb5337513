#pragma once

#include <vek/freeform/extrusion/extruder.h>
#include <vek/topology/journal/journal.h>

#include <vector>

namespace vek::freeform {

/// The body that a profile sweeps along a centre (see `VekSweep`), before any solid option. Where faces do not meet it
/// throws, and `vertices_in_error` has the centre's vertices at fault.
VekBody& MakeSweptBody(VekGeoFactory& factory, const VekBody& profile, const VekBody& center, VekExtruder& extruder,
                       VekNoxJournalList* journal, std::vector<VekRef<VekVertex>>& vertices_in_error);

}  // namespace vek::freeform
