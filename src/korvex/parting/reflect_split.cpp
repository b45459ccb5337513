#include "parting/reflect_split.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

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

VekReflectView ReflectViewOf(const ViewField& view) {
  switch (view.kind) {
    case ViewField::Kind::kDirection:
      return VekReflectView::Along(view.direction);
    case ViewField::Kind::kEye:
      return VekReflectView::From(view.eye);
    case ViewField::Kind::kMotion:
      return VekReflectView::Moving(view.linear, view.angular);
  }
  return VekReflectView::Along(view.direction);
}

// The tool edges found on a face, in a body of their own; the others are the borders of faces that are solutions as a
// whole. Null when no edge is left. The tools body goes.
VekBody* WithoutBorders(VekGeoFactory& factory, VekBody* tools, std::vector<const VekFace*>& faces_of_tools) {
  const std::vector<VekEdge*> edges = tools->GetEdges();
  if (edges.size() != faces_of_tools.size()) return tools;
  std::vector<VekEdge*> kept;
  std::vector<const VekFace*> faces;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (!faces_of_tools[k]) continue;
    kept.push_back(edges[k]);
    faces.push_back(faces_of_tools[k]);
  }
  if (kept.size() == edges.size()) return tools;
  VekBody* trimmed = nullptr;
  if (!kept.empty()) {
    trimmed = VekBody::Create(factory);
    VekCreateTopCreateDomains(*trimmed, kept);
    trimmed->Complete();
  }
  factory.Remove(tools, VekRemoveMode::kAlone);
  faces_of_tools = std::move(faces);
  return trimmed;
}

}  // namespace

ReflectSplit SplitAlongReflectLines(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                    const ViewField& view, const ReflectLineSwitches& switches) {
  if (body.GetDimension() < 2) return {kVekFail, nullptr, "the body has no face"};
  if (body.IsPolyhedral()) return {kVekFail, nullptr, "the body is a mesh"};
  ReflectSplit split;
  const VekRef<VekError> failure = VekCatch([&] {
    VekFactoryScope scope(factory);
    const std::vector<const VekFace*> faces = FacesToSplit(body);
    VekBody* tools = nullptr;
    std::vector<const VekFace*> faces_of_tools;
    if (!faces.empty()) {
      // The engine throws when no face has a reflect line: then nothing is split.
      VekTopReflectLineCx engine(factory, body, ReflectViewOf(view));
      engine.SetFaces(faces);
      engine.ShareEndVertices();
      if (switches.skip_curves_on_edges) engine.SkipCurvesOnEdges();
      if (switches.orient_by_facing) engine.OrientByFacing();
      if (switches.surface_solutions) engine.EnableSurfaceSolutions();
      const VekRef<VekError> none = VekCatch([&] { tools = engine.Run(); });
      if (none && none->GetKey() != "TopOpIntDraftInitialization") none->Throw();
      if (none) VekNoxOutput::GetOut() << "Reflect line split: no reflect line (TopOpIntDraftInitialization)\n";
      if (tools) faces_of_tools = engine.GetSourceFaces();
      // The borders of faces grazed as a whole (planes along the view) are edges of the body already: where curves
      // along edges are skipped, they cut nothing and go too.
      if (tools && switches.skip_curves_on_edges) tools = WithoutBorders(factory, tools, faces_of_tools);
    }
    if (!tools) {
      split.body = &body;
      return;
    }
    const std::unique_ptr<VekHybDisconnect> disconnect = VekCreateTopDisconnectShell(factory, top_data, body, *tools);
    disconnect->ReportInternalEdges(switches.reports_internal_edges);
    // Each line was found on one face: the faces are cut in their own parameters.
    disconnect->SetFacesOfWireEdges(std::move(faces_of_tools));
    const VekRef<VekError> torn = VekCatch([&] { split.body = scope.Keep(&disconnect->RunForResult()); });
    if (torn) {
      split.face = disconnect->GetRefusedFace();
      torn->Throw();
    }
  });
  if (failure) {
    return {kVekFail, nullptr, "the faces could not be split along their reflect lines: " + failure->GetMessage(),
            split.face};
  }
  return split;
}

}  // namespace korvex::parting
