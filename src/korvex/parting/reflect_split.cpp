#include "parting/reflect_split.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include "parting/grazing_curves.h"

namespace korvex::parting {
namespace {

/// The faces of the shells, and of the outer shells of the solids.
std::vector<const VekFace*> FacesToSplit(const VekBody& body) {
  std::vector<const VekFace*> faces;
  const auto add = [&](const VekShell& shell) {
    for (const VekFace* face : shell.GetFaces()) faces.push_back(face);
  };
  for (const VekDomain* domain : body.GetDomains()) {
    if (const auto* shell = domain->As<VekShell>()) add(*shell);
    if (const auto* lump = domain->As<VekLump>()) {
      for (const VekVolume* volume : lump->GetVolumes())
        for (const VekShell* shell : volume->GetShells())
          if (volume->GetLocationOf(*shell) > 0) add(*shell);
    }
  }
  return faces;
}

}  // namespace

ReflectSplit SplitAlongGrazingCurves(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                     const ViewField& view) {
  if (body.GetDimension() < 2 || body.IsPolyhedral()) return {kVekFail};
  ReflectSplit split;
  const VekRef<VekError> failure = VekCatch([&] {
    VekFactoryScope scope(factory);
    const std::vector<VekCurve*> curves = FindGrazingCurves(factory, body, view, FacesToSplit(body));
    if (curves.empty()) {
      split.body = &body;
      return;
    }
    const VekTopData no_journal(top_data.GetSoftwareConfiguration());
    std::vector<VekDomain*> wires;
    for (VekCurve* curve : curves) {
      const VekBody* wire = VekCreateWire(factory, no_journal, {VekSpanOf(*curve)});
      for (VekDomain* domain : wire->GetDomains()) wires.push_back(domain);
    }
    const VekBody& tools = *VekBody::Create(factory, wires);
    split.body = scope.Keep(&VekCreateTopDisconnectShell(factory, top_data, body, tools)->RunForResult());
  });
  if (failure) return {kVekFail};
  return split;
}

}  // namespace korvex::parting
