#include "silhouette/oriented_wires.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body, VekBody*& wires,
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
