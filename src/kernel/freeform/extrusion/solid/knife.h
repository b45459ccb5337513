#pragma once

#include <vek/freeform/extrusion/sweep_solid_options.h>
#include <vek/math/box.h>

class VekNoxJournalList;

namespace vek::freeform {

/// A skin on a surface: on as much of a plane as can meet the box, and on whole periods of a closed surface.
VekBody& MakeSheet(VekSurface& surface, const VekMathBox& box);

/// The caller's body whose faces a limit uses; null when it is a lone face or a surface.
const VekBody* GetLimitingBody(const VekSweepLimit& limit, const VekBody* trim);

/// The faces on which a limit that is no offset ends whatever lies in the box.
const VekBody& MakeKnife(const VekSweepLimit& limit, const VekBody* trim, const VekMathBox& box);

/// The pieces into which a knife cuts a body. Those of a solid are lumps; a skin stays one shell. The journal may be
/// null.
VekBody& SplitByKnife(const VekBody& body, const VekBody& knife, VekNoxJournalList* journal);

}  // namespace vek::freeform
