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
                                    exact::VekSilhSidePropagation& sides, int selection, int type_key,
                                    const EdgeSplitter& split, bool remove_inversions, VekBody*& wires,
                                    std::vector<VekEdge*>& dropped) {
  wires = nullptr;
  dropped.clear();
  std::vector<VekOrientedCell> kept;
  std::vector<VekSilh2DEdgeAttrib*> kept_from;  // the attribute of the edge each kept piece comes from
  std::vector<VekBody*> cuts;                   // the bodies of the cut edges' pieces
  const auto release_cuts = [&] {
    for (VekBody* cut : cuts) factory.Remove(cut, VekRemoveMode::kAlone);
    cuts.clear();
  };
  VekStatus status = kVekOk;
  const auto take = [&](VekEdge* edge, VekSilh2DEdgeAttrib* attribute, const VekSilhEdgeRun& run) {
    if (run.state >= 1 && run.side != 0) {
      if (type_key > 0 && run.types != VekUnknownSilhType) edge->PutValue(type_key, run.types);
      kept.push_back({edge, static_cast<VekOrientation>(run.side > 0 ? 1 : -1)});
      kept_from.push_back(attribute);
    } else if (run.state == 0 && run.side == 0) {
      dropped.push_back(edge);
    }
  };
  for (const VekDomain* domain : hlr_body.GetDomains()) {
    const auto* wire = domain->As<VekWire>();
    if (!wire) status = kVekFail;
    if (status != kVekOk) break;
    for (VekEdge* edge : wire->GetEdges()) {
      VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge);
      if (!attribute || attribute->occlusion != 0) continue;  // hidden
      std::vector<VekCrvParam> params;
      std::vector<VekSilhEdgeRun> runs;
      if (attribute->ComputeRuns(selection, true, params, runs) < 0 || runs.empty()) {
        status = kVekFail;
        break;
      }
      if (runs.size() == 1) {
        attribute->end_sides = {runs[0].side, runs[0].side};
        take(edge, attribute, runs[0]);
        continue;
      }
      VekBody* cut = nullptr;
      std::vector<VekEdge*> pieces;
      if (!split || split(*edge, params, cut, pieces) != kVekOk || pieces.size() != runs.size()) {
        status = kVekFail;
        break;
      }
      if (cut) cuts.push_back(cut);
      attribute->end_sides = {runs.front().side, runs.back().side};
      for (std::size_t i = 0; i < runs.size(); ++i) take(pieces[i], attribute, runs[i]);
    }
  }
  if (status != kVekOk || kept.empty()) {
    release_cuts();
    return kVekFail;
  }
  // Side inversions at vertices: reported, or the kept edges that meet them dropped and the check made once more.
  std::vector<VekVertex*> inverted;
  if (sides.FindSideInversionVertices(hlr_body, inverted, nullptr) < 0) status = kVekFail;
  if (status == kVekOk && !inverted.empty()) {
    const auto meets = [&](const VekEdge* edge) {
      return std::find(inverted.begin(), inverted.end(), edge->GetStartVertex()) != inverted.end() ||
             std::find(inverted.begin(), inverted.end(), edge->GetEndVertex()) != inverted.end();
    };
    if (!remove_inversions) {
      std::vector<VekCell*> context, faults(inverted.begin(), inverted.end());
      for (const VekOrientedCell& cell : kept) context.push_back(cell.cell);
      sides.ReportSilhouetteCellsError(context, faults);
      status = kVekFail;
    }
    for (std::size_t k = kept.size(); status == kVekOk && k-- > 0;) {
      auto* edge = static_cast<VekEdge*>(kept[k].cell);
      if (!meets(edge)) continue;
      kept_from[k]->end_sides = {0, 0};
      if (type_key > 0) edge->RemoveRawAttribute(type_key);
      dropped.push_back(edge);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
      kept_from.erase(kept_from.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (status == kVekOk &&
        (kept.empty() || sides.FindSideInversionVertices(hlr_body, inverted, nullptr) < 0 || !inverted.empty()))
      status = kVekFail;
  }
  if (status != kVekOk) {
    release_cuts();
    return kVekFail;
  }

  VekBody* body = VekBody::Create(factory);
  const VekRef<VekError> failure = VekCatch([&] {
    VekCreateTopCreateDomains(*body, std::span<const VekOrientedCell>(kept));
    body->Complete();
  });
  release_cuts();
  if (failure) {
    factory.Remove(body, VekRemoveMode::kAlone);
    return kVekFail;
  }
  VekBodyPutName(body, "OcclusionPostProcessResultBody");
  wires = body;
  return kVekOk;
}

}  // namespace korvex::silhouette
