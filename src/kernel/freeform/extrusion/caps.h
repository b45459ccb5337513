#pragma once

#include <vek/topology/fwd.h>

#include "freeform/extrusion/face_grid.h"

namespace vek::freeform {

/// The solids that a skin sweeps: the faces of the grid, with a cap at each end of an open centre, facing outwards.
/// Round a closed centre, the holes of the skin become voids. The caps are reported to the journal, if there is one.
std::vector<VekLump*> MakeSweptSolids(const FaceGrid& grid, VekExtruder& extruder, VekNoxJournalList* journal);

}  // namespace vek::freeform
