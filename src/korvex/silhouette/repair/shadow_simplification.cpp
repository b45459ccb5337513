#include "silhouette/repair/shadow_simplification.h"

#include <vek/base/error.h>
#include <vek/freeform/simplify.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>

#include "silhouette/inspection.h"
#include "silhouette/screen/screens.h"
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

/// True when every end of the wires' edges meets another: the outline closes on itself.
bool OutlineCloses(const VekBody& wires) {
  std::map<const VekVertex*, int> ends;
  for (const VekEdge* edge : wires.GetEdges()) {
    ++ends[edge->GetStartVertex()];
    ++ends[edge->GetEndVertex()];
  }
  return std::all_of(ends.begin(), ends.end(), [](const auto& end) { return end.first && end.second % 2 == 0; });
}

/// The faces of `cut` that the endless face of the whole plane, cut by the same wires, holds. A face of the window
/// lies wholly in one face of the plane, and it is the endless one when they border one of its edges on the same side.
VekStatus FacesOutsideOnTheWholePlane(VekGeoFactory& factory, const VekTopData& top_data, const VekPlane& plane,
                                      const VekBody& wires, const VekBody& cut, std::vector<const VekFace*>& outside) {
  VekBody* whole_cut = nullptr;
  if (VekCatch([&] {
        VekPlane& endless = *factory.CreatePlane(plane.GetMathPlane());
        const VekBody& whole =
            VekCreateTopSkin(factory, top_data.WithoutJournal(), endless, endless.GetLimits())->RunForResult();
        whole_cut = &VekCreateTopDisconnectShell(factory, top_data.WithoutJournal(), whole, wires)->RunForResult();
      }))
    return kVekFail;
  const double large = factory.GetTolerance().LargeLength();
  const std::vector<VekFace*> whole_faces = whole_cut->GetFaces();
  const auto infinite = std::find_if(whole_faces.begin(), whole_faces.end(),
                                     [&](const VekFace* face) { return face->GetBoundingBox().Diagonal() >= large; });
  if (infinite == whole_faces.end()) return kVekFail;
  const VekFace& outer = **infinite;
  const std::vector<VekEdge*> outline = outer.GetEdges();
  const double near = 10 * factory.GetResolution();
  for (const VekFace* face : cut.GetFaces()) {
    for (const VekEdge* edge : face->GetEdges()) {
      const VekMathPoint middle = edge->GetMidPoint();
      const auto along = std::find_if(outline.begin(), outline.end(), [&](const VekEdge* other) {
        return VekCreateDistanceMin(middle, *other->GetCurve(), other->GetLimits()).distance <= near;
      });
      if (along == outline.end()) continue;
      // Both planes have the same normal: the sides are compared about it.
      const int here = face->GetSideOf(*edge) * face->GetSense();
      const int there = outer.GetSideOf(**along) * outer.GetSense() * RelativeDirection(*edge, **along);
      if (here == there) outside.push_back(face);
      break;
    }
  }
  return kVekOk;
}

/// Whether an edge of the face came from the screen's border.
bool OnBorder(const VekFace& face) {
  const std::vector<VekEdge*> edges = face.GetEdges();
  return std::any_of(edges.begin(), edges.end(),
                     [](const VekEdge* e) { return VekSilhShadowEdgeAttrib::Get(*e) != nullptr; });
}

/// One simplification of a shadow: the screen is cut by the wires, the cut's edges are marked with what they come
/// from, the faces outside the outline are found, the shadow faces are chosen among the others, the edges are typed
/// and journaled, and the shadow faces are merged. The marks on the cut's edges hold the cells that they come from:
/// they go on every way out, before the scope removes the cut.
class ShadowSimplification {
 public:
  ShadowSimplification(const VekBody& screen, const VekFace& screen_face, const VekBody& wires,
                       const VekSilhShadowSettings& settings)
      : screen_(screen),
        screen_face_(screen_face),
        wires_(wires),
        settings_(settings),
        factory_(*screen.GetContainer()),
        top_data_(const_cast<VekSoftwareConfiguration*>(settings.view.configuration)),
        scope_(factory_) {}
  ShadowSimplification(const ShadowSimplification&) = delete;
  ShadowSimplification& operator=(const ShadowSimplification&) = delete;
  ~ShadowSimplification() { Unmark(); }

  VekStatus Run(VekBody** shadow, VekNoxJournalList* journal) {
    if (!CutScreen()) return kVekFail;
    const VekStatus status = MarkCutEdges();
    if (status != kVekOk) return status;
    const std::vector<VekFace*> faces = cut_->GetFaces();
    std::vector<const VekFace*> outside;
    if (!FindOutsideFaces(faces, outside)) return kVekFail;
    const std::vector<VekFace*> output = SelectShadowFaces(faces, outside);
    TypeAndJournalEdges(shadow != nullptr, journal);
    if (shadow && !MergeShadowFaces(output, *shadow, journal)) return kVekFail;
    if (settings_.debug) {
      cut_->SetName("CompatibleShellBody");
      InspectionKeep::Keep(scope_.Keep(cut_));
    }
    return status;
  }

 private:
  // The screen cut by the wires, and where each of its edges comes from.
  bool CutScreen() {
    return !VekCatch([&] {
      cut_ = &VekCreateTopDisconnectShell(factory_, top_data_.WithJournal(&steps_), screen_, wires_)->RunForResult();
    });
  }

  // Marks each edge of the cut with the silhouette data of the wire it comes from, or with the screen edge it comes
  // from. 1 when no edge comes from the wires.
  VekStatus MarkCutEdges() {
    VekStatus status = kVekFalse;
    for (VekEdge* edge : cut_->GetEdges()) {
      if (VekSilhTypedEdgeAttrib::Next(*edge, nullptr)) {
        treated_.push_back(edge);
        status = kVekOk;
        continue;
      }
      std::vector<VekEdge*> origins = steps_.FindFirsts<VekEdge>(*edge);
      std::vector<VekEdge*> from_wires, from_screen;
      for (VekEdge* origin : origins) (wires_.Contains(*origin) ? from_wires : from_screen).push_back(origin);
      if (from_wires.empty() && screen_.Contains(*edge)) from_screen = {edge};
      if (from_wires.size() == 1) {
        status = TransferSilhouetteEdgeData(edge, from_wires.front());
      } else if (from_wires.empty() && from_screen.size() == 1) {
        if (!VekSilhEdgeBasicAttrib::Find(*edge)) VekSilhShadowEdgeAttrib::Create(*edge, {from_screen.front()});
      } else {
        continue;
      }
      if (VekFailed(status)) break;
      treated_.push_back(edge);
    }
    return status;
  }

  // Whether an edge of a face on the screen's surface has the shadow on the face's side.
  bool SidesCover(const VekFace& face) const {
    const int g = face.GetSurface() == screen_face_.GetSurface() ? face.GetSense() * settings_.observer_side : 0;
    const std::vector<VekEdge*> edges = face.GetEdges();
    return g != 0 && std::any_of(edges.begin(), edges.end(), [&](const VekEdge* edge) {
             const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
             return typed && typed->GetSide() == face.GetSideOf(*edge) * g;
           });
  }

  // The faces of the cut outside the outline; false where they cannot be told.
  bool FindOutsideFaces(const std::vector<VekFace*>& faces, std::vector<const VekFace*>& outside) const {
    if (settings_.view.view.mode == ViewMode::kConical) {
      // Seen from an eye, the outer face is the one that the first image of the screen's first edge bounds.
      const std::vector<VekEdge*> screen_edges = screen_.GetEdges();
      const VekEdge* border_image = nullptr;
      for (VekEdge* edge : screen_edges.empty() ? std::vector<VekEdge*>{} : cut_->GetEdges()) {
        const std::vector<VekEdge*> firsts = steps_.FindFirsts<VekEdge>(*edge);
        if (edge == screen_edges.front() ||
            std::find(firsts.begin(), firsts.end(), screen_edges.front()) != firsts.end()) {
          border_image = edge;
          break;
        }
      }
      const auto outer = std::find_if(faces.begin(), faces.end(), [&](const VekFace* face) {
        return border_image && face->GetSideOf(*border_image) != 0;
      });
      if (outer != faces.end()) outside.push_back(*outer);
    } else if (VekTopTools::GetInfinite(screen_)) {
      // Seen along a direction, on an endless screen the outer face is the endless one.
      const double large = factory_.GetTolerance().LargeLength();
      const auto outer = std::find_if(faces.begin(), faces.end(),
                                      [&](const VekFace* face) { return face->GetBoundingBox().Diagonal() >= large; });
      if (outer != faces.end()) outside.push_back(*outer);
    } else {
      // A bounded screen is a window on its plane: outside are the faces that lie in the plane's endless face, however
      // many stretches of the window's border it takes, and whatever face a hole of the shadow leaves on that border.
      // That takes an outline that closes on the plane.
      const VekPlane* plane = screen_face_.GetSurface()->As<VekPlane>();
      const bool whole = plane && OutlineCloses(wires_) &&
                         FacesOutsideOnTheWholePlane(factory_, top_data_, *plane, wires_, *cut_, outside) == kVekOk;
      if (!whole) {
        // Where the outline runs off the screen, what it holds beyond the border is unknown: a lit face on the border
        // may be outside it or a hole in it, so the faces inside the outer outline cannot be told without a test.
        if (settings_.selection == VekExternalSilhType) return false;
        // The tests below judge every face but the first border face that the sides leave in light.
        outside.clear();
        const auto outer = std::find_if(faces.begin(), faces.end(),
                                        [&](const VekFace* face) { return OnBorder(*face) && !SidesCover(*face); });
        if (outer != faces.end()) outside.push_back(*outer);
      }
    }
    return true;
  }

  // The shadow faces: the edges of the outside faces are external; of the others, those that the sides cover or the
  // lines of sight find shadowed, their edges counted.
  std::vector<VekFace*> SelectShadowFaces(const std::vector<VekFace*>& faces,
                                          const std::vector<const VekFace*>& outside) {
    std::unique_ptr<VekSilhShadowDisconnector> disconnector;
    std::vector<VekFace*> output;
    for (VekFace* face : faces) {
      const std::vector<VekEdge*> edges = face->GetEdges();
      if (std::find(outside.begin(), outside.end(), face) != outside.end()) {
        for (const VekEdge* edge : edges)
          if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr))
            typed->SetTypesAll(VekExternalSilhType);
        continue;
      }
      if (settings_.selection == VekExternalSilhType) {
        output.push_back(face);
        continue;
      }
      if ((settings_.selection & VekInnerSilhType) && (settings_.selection & VekInternalSilhType)) continue;
      bool covered = SidesCover(*face);
      if (!covered) {
        if (!disconnector) {
          disconnector = std::make_unique<VekSilhShadowDisconnector>(settings_.view, factory_.GetTolerance());
          disconnector->SetViewLineHalfLength(settings_.scene_size);
        }
        VekSurParam inner;
        const VekStatus asked = disconnector->IsFaceShadowed(*face, covered, settings_.debug ? &inner : nullptr);
        if (asked != kVekOk) covered = false;
        if (asked == kVekOk && settings_.debug && face->GetSurface())
          InspectionKeep::Keep(scope_.Keep(factory_.CreatePointOnSurface(*face->GetSurface(), inner)));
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
    return output;
  }

  // Types by how many shadow faces an edge bounds, and the journal; then the marks go.
  void TypeAndJournalEdges(bool shadow_wanted, VekNoxJournalList* journal) {
    for (VekEdge* edge : treated_) {
      VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
      if (typed && typed->types == VekUnknownSilhType)
        typed->SetTypesAll(typed->count == 1 ? VekInternalSilhType : VekInnerSilhType);
      Cells origins;
      if (const VekSilhEdgeBasicAttrib* basic = VekSilhEdgeBasicAttrib::Find(*edge)) basic->CollectOriginCells(origins);
      const VekSilhShadowEdgeAttrib* border = VekSilhShadowEdgeAttrib::Get(*edge);
      const bool wanted = typed ? (typed->types & settings_.selection) != 0 : shadow_wanted && border && border->keep;
      if (journal && wanted && !origins.empty()) {
        if (origins.front() == edge) {
          journal->ReportKeeping({edge});
        } else {
          journal->ReportCreation(std::vector<VekGeometry*>(origins.begin(), origins.end()), {edge});
        }
      }
    }
    if (settings_.selection & VekInnerSilhType) {
      for (const VekEdge* edge : wires_.GetEdges())
        if (VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
            typed && typed->types == VekUnknownSilhType)
          typed->SetTypesAll(VekInnerSilhType);
    }
    Unmark();
  }

  // The shadow faces merged into one body, claimed for the caller; false when the merge fails.
  bool MergeShadowFaces(const std::vector<VekFace*>& output, VekBody*& shadow, VekNoxJournalList* journal) {
    std::vector<VekOrientedFace> faces;
    for (VekFace* face : output) faces.push_back({face, 1});
    VekBody& unsimplified = *VekBody::Create(*VekShell::Create(factory_, faces));
    unsimplified.SetName("NoSimplifShadowBody");
    if (journal)
      for (VekFace* face : output) journal->ReportCreation({&screen_face_}, {face});
    VekBody* simplified = nullptr;
    // The merge is journaled too: the faces that it makes are the ones the caller gets.
    if (VekCatch([&] {
          simplified = &VekCreateTopSimplify(factory_, top_data_.WithJournal(journal), unsimplified)->RunForResult();
        }) ||
        !simplified)
      return false;
    simplified->SetName("SimplifShadowBody");
    shadow = scope_.Keep(simplified);
    if (settings_.debug) InspectionKeep::Keep(scope_.Keep(&unsimplified));
    return true;
  }

  void Unmark() {
    for (VekEdge* edge : treated_) VekSilhEdgeBasicAttrib::Remove(*edge);
    treated_.clear();
  }

  const VekBody& screen_;
  const VekFace& screen_face_;
  const VekBody& wires_;
  const VekSilhShadowSettings& settings_;
  VekGeoFactory& factory_;
  const VekTopData top_data_;
  VekFactoryScope scope_;
  VekNoxJournalList steps_;
  VekBody* cut_ = nullptr;
  std::vector<VekEdge*> treated_;  // the cut's edges that carry marks
};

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
  // One shell of one face.
  const VekFace* single = screen ? SilhouetteScreens::GetSingleFace(*screen, nullptr) : nullptr;
  if (!single || !wires || !screen->GetContainer() || !single->GetSurface()) return kVekFail;
  if (settings.observer_side == 0) return kVekFail;
  return ShadowSimplification(*screen, *single, *wires, settings).Run(shadow, journal);
}

}  // namespace korvex::silhouette
