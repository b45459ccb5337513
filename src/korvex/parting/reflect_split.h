#pragma once

#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include "parting/view_field.h"

namespace korvex::parting {

/// What a split along the reflect lines gives.
struct ReflectSplit {
  VekStatus status = kVekOk;
  /// A new body, claimed for the caller; or the input itself when no curve crosses it. Null on failure.
  const VekBody* body = nullptr;
};

/// Splits the faces of a body along their reflect lines, where they graze the view, as the kernel engine finds them.
/// Only shells and solids are looked at, and of a solid only the outer shells: its voids are left whole. Kernel errors
/// of the steps become the failure status and leave nothing in the factory; the journal of `top_data`, if any, gets the
/// split.
ReflectSplit SplitAlongReflectLines(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                    const ViewField& view);

}  // namespace korvex::parting
