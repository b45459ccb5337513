#include "silhouette/repair/shadow_simplification.h"

#include <vek/base/error.h>
#include <vek/freeform/simplify.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/points.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {
namespace {

/// +1 when two edges run the same way where they lie together, -1 when they run against each other.
int RelativeDirection(const VekEdge& target, const VekEdge& source) {
  const VekMathPoint middle = target.GetMidPoint();
  const VekMathVector along = target.GetTangent((target.GetStartParam() + target.GetEndParam()) / 2);
  const VekCurveFoot foot = VekCreateDistanceMin(middle, *source.GetCurve(), source.GetLimits());
  const VekMathVector other = source.GetTangent(foot.param);
  return along.Dot(other) >= 0 ? 1 : -1;
}

}  // namespace

VekStatus TransferSilhouetteEdgeData(VekEdge* target, const VekEdge* source) {
  if (!target || !source) return kVekFail;
  VekSilhEdgeBasicAttrib* basic = VekSilhEdgeBasicAttrib::Find(*source);
  if (!basic) return kVekOk;
  const int direction = RelativeDirection(*target, *source);
  bool made = false;
  for (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*source, nullptr); typed;
       typed = typed->GetNext()) {
    Cells cells;
    typed->GetOriginCells(cells);
    VekSilhTypedEdgeAttrib& image = VekSilhTypedEdgeAttrib::Create(*target, cells, typed->GetSide() * direction, typed);
    if (typed->mark) image.MarkAll();
    made = true;
  }
  if (!made) {
    Cells cells;
    basic->GetOriginCells(cells);
    VekSilhTypedEdgeAttrib::Create(*target, cells, basic->GetSide() * direction, basic);
  }
  return kVekOk;
}

VekStatus SimplifyShadowOnScreen(const VekBody* screen, const VekBody* wires, const VekSilhShadowSettings& settings,
                                 VekBody** shadow, VekNoxJournalList* journal) {
  if (shadow) *shadow = nullptr;
  if (!screen || !wires || !screen->GetContainer() || screen->GetFaces().size() != 1) return kVekFail;
  if (settings.observer_side == 0) return kVekFail;
  VekGeoFactory& factory = *screen->GetContainer();
  const VekFace& screen_face = *screen->GetFaces().front();
  if (!screen_face.GetSurface()) return kVekFail;
  const VekTopData top_data(const_cast<VekSoftwareConfiguration*>(settings.view.configuration));
  VekStatus status = kVekFalse;
  VekFactoryScope scope(factory);
  // The screen cut by the wires, and where each of its edges comes from.
  VekNoxJournalList steps;
  VekBody* cut = nullptr;
  if (VekCatch([&] {
        cut = &VekCreateTopDisconnectShell(factory, top_data.WithJournal(&steps), *screen, *wires)->RunForResult();
      }))
    return kVekFail;
  std::vector<VekEdge*> treated;
  // The marks on the cut's edges hold the cells that they come from: they go on every way out, before the scope
  // removes the cut.
  struct Unmark {
    std::vector<VekEdge*>& edges;
    ~Unmark() {
      for (VekEdge* edge : edges) VekSilhEdgeBasicAttrib::Remove(*edge);
    }
  } unmark{treated};
  for (VekEdge* edge : cut->GetEdges()) {
    if (VekSilhTypedEdgeAttrib::Next(*edge, nullptr)) {
      treated.push_back(edge);
      status = kVekOk;
      continue;
    }
    std::vector<VekEdge*> origins = steps.FindFirsts<VekEdge>(*edge);
    std::vector<VekEdge*> from_wires, from_screen;
    for (VekEdge* origin : origins) (wires->Contains(*origin) ? from_wires : from_screen).push_back(origin);
    if (from_wires.empty() && screen->Contains(*edge)) from_screen = {edge};
    if (from_wires.size() == 1) {
      status = TransferSilhouetteEdgeData(edge, from_wires.front());
    } else if (from_wires.empty() && from_screen.size() == 1) {
      if (!VekSilhEdgeBasicAttrib::Find(*edge)) VekSilhShadowEdgeAttrib::Create(*edge, {from_screen.front()});
    } else {
      continue;
    }
    if (VekFailed(status)) break;
    treated.push_back(edge);
  }
  if (status != kVekOk) return status;

  // Seen along a direction, on an endless screen the outer face is the endless one. A bounded screen is a window on
  // the plane: its outer face is a border face that the silhouette sides leave in light, for a shadow that runs over
  // the border touches it too. A bounded screen that lies wholly in the shadow, or shares a stretch of its border, has
  // none. The other faces are shadow where an edge has the shadow on their side.
  const auto sides_cover = [&](const VekFace& face) {
    const int g = face.GetSurface() == screen_face.GetSurface() ? face.GetSense() * settings.observer_side : 0;
    const std::vector<VekEdge*> edges = face.GetEdges();
    return g != 0 && std::any_of(edges.begin(), edges.end(), [&](const VekEdge* edge) {
             const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
             return typed && typed->GetSide() == face.GetSideOf(*edge) * g;
           });
  };
  const auto on_border = [](const VekFace& face) {
    const std::vector<VekEdge*> edges = face.GetEdges();
    return std::any_of(edges.begin(), edges.end(),
                       [](const VekEdge* e) { return VekSilhShadowEdgeAttrib::Get(*e) != nullptr; });
  };
  const double large = factory.GetTolerance().LargeLength();
  const bool endless = VekTopTools::GetInfinite(*screen);
  const std::vector<VekFace*> faces = cut->GetFaces();
  // Seen from an eye, the outer face is the one that the first image of the screen's first edge bounds.
  const bool conical = settings.view.view.mode == ViewMode::kConical;
  const VekEdge* border_image = nullptr;
  if (conical) {
    const std::vector<VekEdge*> screen_edges = screen->GetEdges();
    for (VekEdge* edge : screen_edges.empty() ? std::vector<VekEdge*>{} : cut->GetEdges()) {
      const std::vector<VekEdge*> firsts = steps.FindFirsts<VekEdge>(*edge);
      if (edge == screen_edges.front() ||
          std::find(firsts.begin(), firsts.end(), screen_edges.front()) != firsts.end()) {
        border_image = edge;
        break;
      }
    }
  }
  const auto outer = std::find_if(faces.begin(), faces.end(), [&](const VekFace* face) {
    if (conical) return border_image && face->GetSideOf(*border_image) != 0;
    return endless ? face->GetBoundingBox().Diagonal() >= large : on_border(*face) && !sides_cover(*face);
  });
  std::unique_ptr<VekSilhShadowDisconnector> disconnector;
  std::vector<VekFace*> output;
  for (auto it = faces.begin(); it != faces.end(); ++it) {
    VekFace* face = *it;
    const std::vector<VekEdge*> edges = face->GetEdges();
    if (it == outer) {
      for (const VekEdge* edge : edges)
        if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr))
          typed->SetTypesAll(VekExternalSilhType);
      continue;
    }
    if (settings.selection == VekExternalSilhType) {
      output.push_back(face);
      continue;
    }
    if ((settings.selection & VekInnerSilhType) && (settings.selection & VekInternalSilhType)) continue;
    bool covered = sides_cover(*face);
    if (!covered) {
      if (!disconnector) {
        disconnector = std::make_unique<VekSilhShadowDisconnector>(settings.view, factory.GetTolerance());
        disconnector->SetViewLineHalfLength(settings.scene_size);
      }
      VekSurParam inner;
      const VekStatus asked = disconnector->IsFaceShadowed(*face, covered, settings.debug ? &inner : nullptr);
      if (asked != kVekOk) covered = false;
      if (asked == kVekOk && settings.debug && face->GetSurface())
        scope.Keep(factory.CreatePointOnSurface(*face->GetSurface(), inner));
    }
    if (!covered) continue;
    output.push_back(face);
    for (const VekEdge* edge : edges) {
      if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr)) {
        typed->IncrementCount();
      } else if (VekSilhShadowEdgeAttrib* kept = VekSilhShadowEdgeAttrib::Get(*edge)) {
        kept->keep = true;
      }
    }
  }

  // Types by how many shadow faces an edge bounds, and the journal.
  for (VekEdge* edge : treated) {
    VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
    if (typed && typed->types == VekUnknownSilhType)
      typed->SetTypesAll(typed->count == 1 ? VekInternalSilhType : VekInnerSilhType);
    Cells origins;
    if (const VekSilhEdgeBasicAttrib* basic = VekSilhEdgeBasicAttrib::Find(*edge)) basic->CollectOriginCells(origins);
    const bool wanted = typed ? (typed->types & settings.selection) != 0
                              : VekSilhShadowEdgeAttrib::Get(*edge) && VekSilhShadowEdgeAttrib::Get(*edge)->keep;
    if (journal && wanted && !origins.empty()) {
      if (origins.front() == edge) {
        journal->ReportKeeping({edge});
      } else {
        journal->ReportCreation(std::vector<VekGeometry*>(origins.begin(), origins.end()), {edge});
      }
    }
  }
  if (settings.selection & VekInnerSilhType) {
    for (const VekEdge* edge : wires->GetEdges())
      if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
          typed && typed->types == VekUnknownSilhType)
        typed->SetTypesAll(VekInnerSilhType);
  }
  for (VekEdge* edge : treated) VekSilhEdgeBasicAttrib::Remove(*edge);
  treated.clear();

  if (shadow) {
    std::vector<VekOrientedFace> faces;
    for (VekFace* face : output) faces.push_back({face, 1});
    VekBody& unsimplified = *VekBody::Create(*VekShell::Create(factory, faces));
    unsimplified.SetName("NoSimplifShadowBody");
    if (journal)
      for (VekFace* face : output) journal->ReportCreation({&screen_face}, {face});
    VekBody* simplified = nullptr;
    if (VekCatch([&] { simplified = &VekCreateTopSimplify(factory, top_data, unsimplified)->RunForResult(); }) ||
        !simplified)
      return kVekFail;
    simplified->SetName("SimplifShadowBody");
    *shadow = scope.Keep(simplified);
    if (settings.debug) scope.Keep(&unsimplified);
  }
  if (settings.debug) {
    cut->SetName("CompatibleShellBody");
    scope.Keep(cut);
  }
  return status;
}

}  // namespace korvex::silhouette
