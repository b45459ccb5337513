/*
 * Gives a failed disconnection of the 2D wires a second try: the disconnector that failed hands
 * over its free wires and the vertices they may reach, a stitching run joins them with new edges,
 * and the same disconnector then works on a wire body made from the old edges and the new ones.
 */
#include "silhouette/repair/silhouette_rescue.h"

#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include "silhouette/wire_body.h"

namespace korvex::silhouette {

VekStatus RescueSilhouette2D(VekSilhShadowDisconnector& disconnector, const VekBody& body, bool oriented,
                             VekSurface& screen, int view_side, const VekSilhRescueSettings& settings,
                             VekBody*& rescued) {
  rescued = nullptr;
  std::vector<VekWire*> wires;
  std::vector<int> codes;
  std::vector<VekVertex*> vertices;
  disconnector.GetFreeSidedWires(wires, codes, vertices);
  VekGeoFactory* factory = body.GetContainer();
  if (!factory || wires.empty() || vertices.empty()) return kVekFail;
  VekSilhProjectionStitching stitching(screen, settings.configuration, settings.projection_tolerance, settings.view,
                                       settings.scene_size);
  stitching.SetFreeWires(wires, codes, oriented ? 1 : 0);
  stitching.SetTargetVertices(vertices);
  VekStatus status = stitching.Run();
  std::vector<VekCell*> created, split;
  if (status == kVekOk) status = stitching.GetResults(created, split);
  if (status != kVekOk) return status;
  if (created.empty()) return kVekFail;
  // The wires again, with the stitching edges after them.
  std::vector<VekOrientedCell> cells;
  // An edge keeps its sense only when `oriented` is set; otherwise it goes in as 1, like the
  // stitching edges below.
  for (const VekWire* wire : body.GetWires())
    for (const VekOrientedEdge& edge : wire->GetOrientedEdges())
      cells.push_back({edge.cell, oriented ? edge.orientation : VekOrientation(1)});
  for (VekCell* cell : created) cells.push_back({cell, 1});
  rescued = MakeWireBody(*factory, std::span<const VekOrientedCell>(cells));
  if (!rescued) return kVekFail;
  rescued->SetName("RescueSilh2DBody");
  // The new body is already in `rescued` here and stays there even when this second disconnection
  // fails.
  return disconnector.DisconnectWires(*rescued, oriented, screen, view_side, settings.selection_types);
}

}  // namespace korvex::silhouette
