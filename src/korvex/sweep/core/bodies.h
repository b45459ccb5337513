#pragma once

#include <vek/base/list.h>
#include <vek/math/plane.h>
#include <vek/topology/topology.h>

#include <optional>
#include <vector>

#include "sweep/core/level_flags.h"

namespace korvex::sweep {

using Bodies = std::vector<VekRef<VekBody>>;

/// Whether the body starts with a wire; it may have more domains.
bool IsAWire(const VekBody* body);
bool IsAClosedWire(const VekBody* body);
/// The vertex of a body that is nothing else, or null.
VekVertex* GetLoneVertex(const VekBody& body);
bool HasAShellOrLump(const VekBody& body);
/// The geometry as a body on which a wire can lie, or null.
VekBody* AsASupport(VekGeometry* geometry, const LevelFlags& levels);
/// Nothing unless the geometry is a plane.
std::optional<VekMathPlane> AsMathPlane(const VekGeometry* geometry);
bool HasMergedCurves(const VekBody& body);
/// A new body on the same cells whose wires run the other way.
VekBody* InvertWireBody(const VekBody& body);
VekBody* CreatePointBody(VekGeoFactory& factory, const VekMathPoint& point);
VekListPtrVekBody ToList(const Bodies& bodies);

}  // namespace korvex::sweep
