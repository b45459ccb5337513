#pragma once

// The result of a silhouette run without a screen: the visible pieces of the hidden-line body, as wires oriented by
// the side on which their body lies.

#include <vek/base/status.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekGeoFactory;

namespace korvex::silhouette {

/// Keeps every visible edge of the hidden-line body that has a side, oriented by it, in one wire body named
/// "OcclusionPostProcessResultBody" on the same edges. Visible edges without a side go to `dropped`. Fails when the
/// body holds another domain than wires, or when no edge is kept; `wires` is then null.
VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body, VekBody*& wires,
                                    std::vector<VekEdge*>& dropped);

}  // namespace korvex::silhouette
