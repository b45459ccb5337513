#pragma once

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

namespace korvex::silhouette {

/// Merges the consecutive edges of each wire that come from the same silhouette origin into one edge on a curve they
/// share, so that a shadow outline has one edge per silhouette curve. The merged edge takes the origins that its
/// members have in common, and their common silhouette type (unknown where they differ).
///
/// Returns a new body "SimplifScreenWire", claimed for the caller, or `wires` itself when nothing was merged or the
/// screen is not a single face. Edges without a common curve stay as they are.
VekBody* SimplifyWiresOnScreen(const VekBody* screen, VekBody& wires);

}  // namespace korvex::silhouette
