#pragma once

#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <string>

#include "parting/view_field.h"

namespace korvex::parting {

/// What a split along the reflect lines gives.
struct ReflectSplit {
  VekStatus status = kVekOk;
  /// A new body, claimed for the caller; or the input itself when no curve crosses it. Null on failure.
  const VekBody* body = nullptr;
  /// On failure: why, in words.
  std::string reason;
  /// On failure: the face of the body that the split went wrong on, when it is known; null otherwise.
  const VekFace* face = nullptr;
};

/// Which switches of the reflect-line engine a split turns on, besides shared end vertices, which it always asks for.
struct ReflectLineSwitches {
  bool skip_curves_on_edges = true;
  bool orient_by_facing = true;
  bool surface_solutions = false;
  /// The pieces of reflect lines that lie inside a face and bound none of its pieces stay in the split body, as wires:
  /// for the parting line of a moving tool, and for the silhouette below its level 1, which merges the lines into the
  /// body whole.
  bool reports_internal_edges = false;
};

/// Splits the faces of a body along their reflect lines, where they graze the view, as the kernel engine finds them.
/// Only shells and solids are looked at, and of a solid only the outer shells: its voids are left whole. Kernel errors
/// of the steps become the failure status and leave nothing in the factory; the journal of `top_data`, if any, gets the
/// split.
ReflectSplit SplitAlongReflectLines(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                    const ViewField& view, const ReflectLineSwitches& switches = {});

}  // namespace korvex::parting
