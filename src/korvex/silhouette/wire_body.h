#pragma once

// Bodies of wires made from loose edges, for the silhouette's intermediate results and its diagnoses.

#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

#include <span>
#include <vector>

namespace korvex::silhouette {

/// A completed body of wires on the cells, each in its given orientation, claimed for the caller. Null, with the body
/// taken out of the factory again, when the cells make no complete body. No cells make an empty body.
VekBody* MakeWireBody(VekGeoFactory& factory, std::span<const VekOrientedCell> cells);
/// The same on cells without signs, each taken as it runs.
VekBody* MakeWireBody(VekGeoFactory& factory, const std::vector<VekCell*>& cells);
VekBody* MakeWireBody(VekGeoFactory& factory, const std::vector<VekEdge*>& edges);

}  // namespace korvex::silhouette
