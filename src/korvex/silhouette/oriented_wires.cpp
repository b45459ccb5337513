#include "silhouette/oriented_wires.h"

#include <algorithm>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include "silhouette/exact/side_propagation.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body,
                                    exact::VekSilhSidePropagation& sides, bool remove_inversions, VekBody*& wires,
                                    std::vector<VekEdge*>& dropped) {
  wires = nullptr;
  dropped.clear();
  std::vector<VekOrientedCell> kept;
  for (const VekDomain* domain : hlr_body.GetDomains()) {
    const auto* wire = domain->As<VekWire>();
    if (!wire) return kVekFail;
    for (VekEdge* edge : wire->GetEdges()) {
      VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge);
      if (!attribute || attribute->occlusion != 0) continue;  // hidden
      const int side = attribute->GetSide();
      if (side == 0) {
        dropped.push_back(edge);
        continue;
      }
      attribute->end_sides = {side, side};
      kept.push_back({edge, static_cast<VekOrientation>(side > 0 ? 1 : -1)});
    }
  }
  if (kept.empty()) return kVekFail;

  // Side inversions at vertices: reported, or the kept edges that meet them dropped and the check made once more.
  std::vector<VekVertex*> inverted;
  if (sides.FindSideInversionVertices(hlr_body, inverted, nullptr) != kVekOk) return kVekFail;
  if (!inverted.empty()) {
    const auto meets = [&](const VekEdge* edge) {
      return std::find(inverted.begin(), inverted.end(), edge->GetStartVertex()) != inverted.end() ||
             std::find(inverted.begin(), inverted.end(), edge->GetEndVertex()) != inverted.end();
    };
    if (!remove_inversions) {
      std::vector<VekCell*> context, faults(inverted.begin(), inverted.end());
      for (const VekOrientedCell& cell : kept) context.push_back(cell.cell);
      sides.ReportSilhouetteCellsError(context, faults);
      return kVekFail;
    }
    for (std::size_t k = kept.size(); k-- > 0;) {
      auto* edge = static_cast<VekEdge*>(kept[k].cell);
      if (!meets(edge)) continue;
      VekSilh2DEdgeAttrib::Get(*edge)->end_sides = {0, 0};
      dropped.push_back(edge);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (kept.empty()) return kVekFail;
    if (sides.FindSideInversionVertices(hlr_body, inverted, nullptr) != kVekOk || !inverted.empty()) return kVekFail;
  }

  VekBody* body = VekBody::Create(factory);
  const VekRef<VekError> failure = VekCatch([&] {
    VekCreateTopCreateDomains(*body, std::span<const VekOrientedCell>(kept));
    body->Complete();
  });
  if (failure) {
    factory.Remove(body, VekRemoveMode::kAlone);
    return kVekFail;
  }
  VekBodyPutName(body, "OcclusionPostProcessResultBody");
  wires = body;
  return kVekOk;
}

}  // namespace korvex::silhouette
