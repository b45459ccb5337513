#pragma once

#include <vek/math/plane.h>
#include <vek/topology/face.h>
#include <vek/topology/oriented.h>

#include <optional>
#include <vector>

namespace vek::modeling {

using EdgeCycle = std::vector<VekOrientedEdge>;

/// The plane that fits a closed chain, about whose normal it turns counter-clockwise. Nothing when it encloses no area.
std::optional<VekMathPlane> FitPlane(const EdgeCycle& cycle);

bool LiesIn(const EdgeCycle& cycle, const VekMathPlane& plane, double tolerance);

/// The faces, with the plane's normal, that closed chains in it bound; the chains alternate between outlines and holes
/// as they nest. The edges gain p-curves, so their edge curves must be the caller's own. Chains that cross throw.
std::vector<VekFace*> MakePlanarFaces(VekGeoFactory& factory, const VekMathPlane& plane, std::vector<EdgeCycle> cycles);

}  // namespace vek::modeling
