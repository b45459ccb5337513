#pragma once

#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include "silhouette/repair/projection_stitching.h"
#include "silhouette/screen/shadow_disconnection.h"

namespace korvex::silhouette {

/// How the run projects: what the stitching of a rescue needs.
struct VekSilhRescueSettings {
  const VekSoftwareConfiguration* configuration = nullptr;
  double projection_tolerance = 0;
  ViewSetup view;
  double scene_size = 0;
  int selection_types = 7;
};

/// After the disconnection of the 2D wires failed: joins the free ends of the sided free wires that it left to the
/// vertices where a rescue may land them, makes the 2D body again with the stitching edges ("RescueSilh2DBody",
/// claimed for the caller, in `rescued`) and disconnects it once more. Returns that disconnection's status; failure
/// when there is nothing to stitch, the stitching fails, or the wires and stitching edges make no complete body.
VekStatus RescueSilhouette2D(VekSilhShadowDisconnector& disconnector, const VekBody& body, bool oriented,
                             VekSurface& screen, int view_side, const VekSilhRescueSettings& settings,
                             VekBody*& rescued);

}  // namespace korvex::silhouette
