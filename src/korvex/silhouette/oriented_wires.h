#pragma once

// The result of a silhouette run without a screen: the visible pieces of the hidden-line body, as wires oriented by
// the side on which their body lies.

#include <vek/base/status.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekGeoFactory;

namespace korvex::silhouette::exact {
class VekSilhSidePropagation;
}

namespace korvex::silhouette {

/// Keeps every visible edge of the hidden-line body that has a side, oriented by it, in one wire body named
/// "OcclusionPostProcessResultBody" on the same edges. Visible edges without a side go to `dropped`. Fails when the
/// body holds another domain than wires, or when no edge is kept; `wires` is then null.
/// Where the sides of the kept edges disagree at a vertex, `remove_inversions` drops the kept edges that meet it (to
/// `dropped`, their end sides cleared) and fails when disagreement remains or nothing is left; without it the fault
/// is reported through `sides` ("TopOpInSilhouetteOperator_ERR_8301", at the vertices among the kept edges).
VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body,
                                    exact::VekSilhSidePropagation& sides, bool remove_inversions, VekBody*& wires,
                                    std::vector<VekEdge*>& dropped);

}  // namespace korvex::silhouette
