#pragma once

#include "modeling/geodesic/mesh_router.h"
#include "modeling/geodesic/shell_atlas.h"

namespace vek::modeling {

/// The shortest path along a route, like a string pulled taut: one geodesic where that will do, and otherwise geodesics
/// and stretches of guiding edges between the route's waypoints.
std::optional<VekGeodesicPath> PullTaut(ShellAtlas& atlas, const Route& route);

}  // namespace vek::modeling
