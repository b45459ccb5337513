#include "silhouette/screen/screens.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/projection/project.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "silhouette/body_guard.h"
#include "silhouette/failure_cause.h"
#include "silhouette/level_flags.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

namespace {

constexpr int kUnknown = VekUnknownSilhType;

/// Adds `types` to the union `into`, which starts unknown; unknown adds nothing.
void AddTypes(int& into, int types) {
  if (types == kUnknown) return;
  into = into == kUnknown ? types : into | types;
}

/// The origin cells that the edge's silhouette attribute lists, or none.
std::vector<VekCell*> OriginsOf(const VekEdge& edge) {
  std::vector<VekCell*> origins;
  if (const VekSilhEdgeBasicAttrib* attribute = VekSilhEdgeBasicAttrib::Find(edge))
    attribute->CollectOriginCells(origins);
  return origins;
}

/// The types of the edge's first typed attribute, or unknown.
int TypedTypes(const VekEdge& edge) {
  const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(edge, nullptr);
  return typed ? typed->types : kUnknown;
}

void AppendOnce(std::vector<VekCell*>& cells, VekCell* cell) {
  if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
}

/// Where wires meet, the projection gives each wire's image ends of its own. Each image vertex is taken back to the
/// wire vertex whose line of sight passes through it, among the ends of the wire edges its edges come from, and the
/// images of one wire vertex become one vertex again: the wires on the screen meet where the projected ones did, as the
/// split of the screen into the regions they bound needs. An image vertex that no wire vertex projects to (a wire cut
/// by the screen's border) stays as it is.
void JoinImagesOfSharedVertices(VekGeoFactory& factory, const VekBody& wires, VekBody& projected,
                                const VekNoxJournalList& projection, const VekMathVector& direction) {
  const double along = direction.Norm();
  if (!(along > 0)) return;
  const VekMathVector sight = direction / along;
  const double resolution = factory.GetResolution();
  std::map<VekEdge*, std::vector<VekEdge*>> origins;
  for (const VekNoxJournalItem* item : projection.GetItems()) {
    if (item->GetType() == VekJournalItemType::kDeletion) continue;
    for (VekGeometry* result : item->GetLastObjects()) {
      auto* edge = dynamic_cast<VekEdge*>(result);
      if (!edge || !projected.Contains(*edge)) continue;
      std::vector<VekEdge*>& from = origins[edge];
      for (VekGeometry* first : item->GetFirstObjects()) {
        auto* origin = dynamic_cast<VekEdge*>(first);
        if (origin && wires.Contains(*origin) && std::find(from.begin(), from.end(), origin) == from.end())
          from.push_back(origin);
      }
    }
  }
  // The wire vertex that an image vertex is the image of: the nearest line of sight, within the resolution.
  const auto source_of = [&](const VekVertex& image, const std::vector<VekEdge*>& from) -> const VekVertex* {
    const VekVertex* source = nullptr;
    double nearest = resolution;
    for (const VekEdge* origin : from) {
      for (const VekVertex* end : {origin->GetStartVertex(), origin->GetEndVertex()}) {
        if (!end) continue;
        const VekMathVector offset = image.GetPosition() - end->GetPosition();
        const double distance = (offset - sight * offset.Dot(sight)).Norm();
        if (distance <= nearest) {
          nearest = distance;
          source = end;
        }
      }
    }
    return source;
  };
  std::map<const VekVertex*, VekVertex*> image_of;
  // The projection's result is complete; it is opened for the joins and completed again after them.
  const bool frozen = projected.IsFrozen();
  projected.Unfreeze();
  VekTopologicalOperator editor(factory, &projected);
  const std::vector<VekEdge*> edges = projected.GetEdges();
  for (VekEdge* edge : edges) {
    const auto found = origins.find(edge);
    if (found == origins.end() || found->second.empty()) continue;
    for (VekVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      if (!vertex) continue;
      const VekVertex* source = source_of(*vertex, found->second);
      if (!source) continue;
      const auto [at, first] = image_of.try_emplace(source, vertex);
      VekVertex* kept = at->second;
      if (first || kept == vertex) continue;
      // Never both ends of one image edge: that would close it up.
      const bool same_edge = std::any_of(edges.begin(), edges.end(), [&](const VekEdge* other) {
        return (other->GetStartVertex() == kept && other->GetEndVertex() == vertex) ||
               (other->GetStartVertex() == vertex && other->GetEndVertex() == kept);
      });
      if (!same_edge) editor.MergeVertices(*kept, *vertex);
    }
  }
  if (frozen) projected.Freeze();
}

/// The edges in chains that run as each edge is given, through the vertices where exactly one of them arrives and one
/// leaves. Chains come in the order of their earliest edge, which starts a closed one.
std::vector<std::vector<VekOrientedEdge>> OrientedChains(const std::vector<VekOrientedEdge>& edges) {
  std::unordered_map<const VekVertex*, std::vector<std::size_t>> leaving, arriving;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    leaving[edges[i]->GetStartVertex(edges[i].orientation)].push_back(i);
    arriving[edges[i]->GetEndVertex(edges[i].orientation)].push_back(i);
  }
  const auto only = [](const auto& table, const VekVertex* vertex) -> std::optional<std::size_t> {
    const auto found = table.find(vertex);
    if (found == table.end() || found->second.size() != 1) return std::nullopt;
    return found->second.front();
  };
  // The edge that comes after `i` through a vertex where the chain passes, or none.
  const auto after = [&](std::size_t i) -> std::optional<std::size_t> {
    const VekVertex* end = edges[i]->GetEndVertex(edges[i].orientation);
    return only(arriving, end) ? only(leaving, end) : std::nullopt;
  };
  const auto before = [&](std::size_t i) -> std::optional<std::size_t> {
    const VekVertex* start = edges[i]->GetStartVertex(edges[i].orientation);
    return only(leaving, start) ? only(arriving, start) : std::nullopt;
  };
  std::vector<bool> used(edges.size());
  std::vector<std::vector<VekOrientedEdge>> chains;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (used[i]) continue;
    std::size_t head = i;
    for (std::optional<std::size_t> previous = before(head); previous && !used[*previous]; previous = before(head)) {
      if (*previous == i) {
        head = i;  // a closed chain
        break;
      }
      head = *previous;
    }
    std::vector<VekOrientedEdge>& chain = chains.emplace_back();
    for (std::optional<std::size_t> next = head; next && !used[*next]; next = after(*next)) {
      used[*next] = true;
      chain.push_back(edges[*next]);
    }
  }
  return chains;
}

}  // namespace

ViewSetup SilhouetteScreens::SetViewFromScreenPlane(const VekMathPlane& plane, int side) {
  // The screen's normal points to the observer on the positive side, and the view runs away from the observer.
  const VekMathVector normal = plane.GetNormal();
  return ViewSetup::Along(VekMathDirection(side < 0 ? normal : -normal));
}

VekStatus SilhouetteScreens::CreateScreenFromPlane(const VekMathPlane& plane, VekRef<VekSurface>& surface,
                                                   VekBody*& screen) {
  surface = nullptr;
  screen = nullptr;
  if (!context_.factory) return kVekFail;
  VekGeoFactory& factory = *context_.factory;
  if (context_.view.mode == ViewMode::kCylindrical) {
    surface = factory.CreatePlane(plane);
  } else {
    // The half sphere about the eye that faces the plane: longitudes and latitudes within a quarter turn of the foot.
    const VekMathDirection toward_plane(-VekMathVector(plane.GetNormal()));
    const VekMathAxis frame(context_.view.eye, toward_plane, plane.GetFirstDirection(), -plane.GetSecondDirection());
    const double radius = plane.DistanceTo(context_.view.eye);
    if (!(radius > factory.GetResolution())) return kVekFail;
    VekSphere* sphere = factory.CreateSphere(frame, radius);
    const double quarter = radius * VekPI / 2;
    sphere->SetLimits({{-quarter, quarter}, {-quarter, quarter}});
    surface = sphere;
  }
  const VekStatus status = CreateScreenFromSurface(surface.Get(), screen);
  if (VekFailed(status)) {
    factory.Remove(surface.Get());
    surface = nullptr;
  }
  return status;
}

VekStatus SilhouetteScreens::CreateScreenFromSurface(VekSurface* surface, VekBody*& screen) {
  screen = nullptr;
  if (!surface || !context_.factory) return kVekFail;
  const VekRef<VekError> error = VekCatch([&] {
    screen = &VekCreateTopSkin(*context_.factory, context_.top_data.WithoutJournal(), *surface, surface->GetLimits())
                  ->RunForResult();
  });
  if (error) screen = nullptr;
  return screen ? kVekOk : kVekFail;
}

VekStatus SilhouetteScreens::ComputeSceneSize(const VekSurface* surface, double& size) {
  size = 0;
  if (!surface || context_.input_box.IsEmpty() || !context_.factory) return kVekFail;
  VekMathBox box = context_.input_box;
  for (const VekSurfaceFoot& foot : VekCreateProjection(context_.reference_point, *surface, surface->GetLimits()))
    box.AddInside(foot.point);
  const VekMathVector extents = box.GetSize();
  size = std::sqrt(extents.x * extents.x + extents.y * extents.y + extents.z * extents.z);
  return kVekOk;
}

VekFace* SilhouetteScreens::GetSingleFace(const VekBody& body, int* orientation) {
  if (orientation) *orientation = 0;
  if (body.GetNbDomains() != 1) return nullptr;
  const VekShell* shell = body.GetDomain(1)->As<VekShell>();
  if (!shell || shell->GetNbFaces() != 1) return nullptr;
  if (orientation) *orientation = shell->GetOrientation(1);
  return shell->GetFace(1);
}

VekSurface* SilhouetteScreens::GetScreenSurface(const VekBody& screen, int* orientation, int* observer_side) const {
  if (orientation) *orientation = 0;
  if (observer_side) *observer_side = 0;
  int in_shell = 0;
  const VekFace* face = GetSingleFace(screen, &in_shell);
  if (!face || !face->GetSurface()) return nullptr;
  VekSurface* surface = face->GetSurface();
  if (orientation) *orientation = in_shell * face->GetSense();
  if (!observer_side) return surface;
  if (const VekPlane* plane = surface->As<VekPlane>()) {
    const VekMathPlane math = plane->GetMathPlane();
    VekMathVector toward_observer;
    if (context_.hlr_screen_plane) {
      toward_observer = context_.hlr_screen_plane->GetNormal();
    } else if (context_.view.mode == ViewMode::kCylindrical) {
      toward_observer = -VekMathDirection(context_.view.direction);
    } else if (context_.view.mode == ViewMode::kConical) {
      toward_observer = context_.view.eye - math.GetOrigin();
    }
    *observer_side = math.GetNormal().Dot(toward_observer) > 0 ? 1 : -1;
  } else if (surface->As<VekSphere>() && context_.view.mode == ViewMode::kConical) {
    const VekSurLimits& limits = surface->GetLimits();
    const VekSurParam middle{limits.u.Middle(), limits.v.Middle()};
    const VekMathDirection toward_observer(context_.view.eye - surface->EvalPoint(middle));
    *observer_side = surface->EvalNormal(middle).Dot(toward_observer) > 0 ? 1 : -1;
  }
  return surface;
}

VekBody* SilhouetteScreens::ExtractSelectedSilhouettes(const VekBody* body) const {
  const int selection = context_.selection_types;
  if (!body || !context_.factory || selection == 0) return nullptr;
  std::vector<VekOrientedEdge> sided;
  for (VekEdge* edge : body->GetEdges()) {
    const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*edge, nullptr);
    // Only a side that says where the matter lies orients the edge: not one that is unknown or contradictory.
    if (!typed || !IsKnownSide(typed->GetSide())) continue;
    if (selection != kKnownSilhTypes && !(typed->types & selection)) continue;
    sided.push_back({edge, static_cast<VekOrientation>(typed->GetSide())});
  }
  if (sided.empty()) return nullptr;
  VekSilhBodyGuard temporary(*context_.factory);
  VekBody* selected = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    // Each edge runs with the matter on its left, as its side says, so chains never turn an edge round.
    selected = temporary.Hold(VekBody::Create(*context_.factory));
    for (const std::vector<VekOrientedEdge>& chain : OrientedChains(sided))
      selected->AddDomain(*VekWire::Create(*context_.factory, chain));
    selected->Complete(VekBodyFreezeMode::kOff);
    VekBodyPutName(selected, "SpecSilhBody");
  });
  if (error) return nullptr;
  return temporary.Release(selected);
}

VekStatus SilhouetteScreens::FillJournalOfWires(const VekBody* wires, VekNoxJournalList& journal) const {
  if (!wires) return kVekFail;
  for (const VekWire* wire : wires->GetWires()) {
    for (VekEdge* edge : wire->GetEdges()) {
      const std::vector<VekCell*> origins = OriginsOf(*edge);
      if (origins.empty()) continue;
      if (origins.front() == edge) {
        journal.ReportKeeping(edge);
      } else {
        journal.ReportCreation(origins, edge);
      }
    }
  }
  return FillJournalOfWireExtremities(wires, journal);
}

VekStatus SilhouetteScreens::FillJournalOfWireExtremities(const VekBody* wires, VekNoxJournalList& journal) const {
  if (!wires) return kVekFail;
  const std::vector<VekEdge*> edges = wires->GetEdges();
  // The one edge of the body that ends at the vertex, or null.
  const auto only_edge_at = [&](const VekVertex& vertex) -> VekEdge* {
    VekEdge* found = nullptr;
    for (VekEdge* edge : edges) {
      const std::array<VekVertex*, 2> ends = edge->GetVertices();
      if (ends[0] != &vertex && ends[1] != &vertex) continue;
      if (found || edge->IsClosed()) return nullptr;
      found = edge;
    }
    return found;
  };
  for (const VekWire* wire : wires->GetWires()) {
    if (wire->IsClosed()) continue;
    const std::array<VekVertex*, 2> ends = {wire->GetStartVertex(), wire->GetEndVertex()};
    if (!ends[0] || !ends[1]) return kVekFail;
    for (int number : {1, 2}) {
      VekVertex& vertex = *ends[number - 1];
      if (VekEdge* edge = only_edge_at(vertex)) journal.ReportCreation(edge, vertex, VekNoxJournalInfo(number));
    }
  }
  return kVekOk;
}

VekStatus SilhouetteScreens::ProjectWiresOnScreen(const VekBody* wires, VekNoxJournalList* journal, VekBody*& projected,
                                                  const VekBody* onto) {
  projected = nullptr;
  if (!onto) onto = context_.screen_body;
  if (!wires || !onto || !context_.factory) return kVekFail;
  // Along the view only: a screen body is never seen from an eye point.
  if (context_.view.mode != ViewMode::kCylindrical) return kVekFail;
  VekGeoFactory& factory = *context_.factory;
  // The projection's own reports are read whether or not they are passed on: they give each projected edge the types
  // of the wire edges it comes from, which the cut of the screen needs.
  VekNoxJournalList local;
  projected_types_.clear();
  const VekMathDirection direction(context_.view.direction);
  // The projection goes to the caller only once its reports are made.
  VekSilhBodyGuard temporary(factory);
  VekBody* made = nullptr;
  const VekRef<VekError> error = VekCatch([&] {
    made =
        temporary.Hold(&VekCreateTopProject(factory, context_.top_data.WithJournal(&local), *wires, *onto, &direction)
                            ->RunForResult());
  });
  if (error || !made) {
    if (error) FailureCause::Note("the projection of the shadow wires on the screen", *error);
    return kVekFail;
  }
  if (const VekStatus status = ReportProjectedEdges(*wires, *made, local, journal); VekFailed(status)) return status;
  const VekRef<VekError> join_error =
      VekCatch([&] { JoinImagesOfSharedVertices(factory, *wires, *made, local, context_.view.direction); });
  if (join_error) {
    FailureCause::Note("the projected shadow wires could not be joined where they meet", *join_error);
    return kVekFail;
  }
  VekStatus status = kVekOk;
  if (journal && context_.shadow_dim == kShadowWires) {
    status = FillJournalOfWireExtremities(made, *journal);
    if (VekFailed(status)) return status;
  }
  projected = temporary.Release(made);
  return status;
}

VekStatus SilhouetteScreens::ReportProjectedEdges(const VekBody& wires, const VekBody& projected,
                                                  VekNoxJournalList& projection, VekNoxJournalList* journal) {
  projection.Tass();
  // The wire edges that each projected edge comes from, in the order of the reports; an edge may be reported by
  // several items, from the wire edge and from the screen's cell under it.
  std::vector<VekEdge*> order;
  std::map<VekEdge*, std::vector<VekCell*>> sources;
  for (const VekNoxJournalItem* item : projection.GetItems()) {
    if (item->GetType() == VekJournalItemType::kDeletion) continue;
    for (VekGeometry* result : item->GetLastObjects()) {
      auto* edge = dynamic_cast<VekEdge*>(result);
      if (!edge || !projected.Contains(*edge)) continue;
      auto [at, added] = sources.try_emplace(edge);
      if (added) order.push_back(edge);
      for (VekGeometry* first : item->GetFirstObjects()) {
        auto* origin = dynamic_cast<VekEdge*>(first);
        if (origin && wires.Contains(*origin)) AppendOnce(at->second, origin);
      }
    }
  }
  VekStatus status = kVekOk;
  for (VekEdge* edge : order) {
    std::vector<VekCell*> origins;
    int types = kUnknown;
    for (VekCell* cell : sources.at(edge)) {
      // Before level 3 an image of several silhouette edges has no origin that it can be said to come from.
      if (!LevelFlags{context_.level}.keeps_merged_origins && cell != sources.at(edge).front()) {
        origins.clear();
        break;
      }
      const auto& origin = static_cast<const VekEdge&>(*cell);
      for (VekCell* first : OriginsOf(origin)) AppendOnce(origins, first);
      AddTypes(types, TypedTypes(origin));
    }
    if (types != kUnknown) projected_types_[edge] = types;
    if (!context_.store_output_types) types = kUnknown;
    if (journal && !origins.empty()) {
      if (origins.front() == edge) {
        journal->ReportKeeping(edge);
      } else {
        journal->ReportCreation(origins, edge);
      }
    }
    if (types != kUnknown && VekFailed(PutType(*edge, types))) status = kVekFail;
  }
  return status;
}

int SilhouetteScreens::KnownTypes(const VekEdge& edge) const {
  const int types = EdgeTypes(edge);
  if (types != kUnknown) return types;
  const auto found = projected_types_.find(&edge);
  return found == projected_types_.end() ? kUnknown : found->second;
}

int SilhouetteScreens::EdgeTypes(const VekEdge& edge) const {
  if (context_.type_key > 0) {
    if (const std::optional<int> stored = edge.GetValue<int>(context_.type_key)) return *stored;
  }
  return TypedTypes(edge);
}

VekStatus SilhouetteScreens::PutType(VekGeometry& object, int types) const {
  if (context_.type_key <= 0) return kVekFail;
  const VekRef<VekError> error =
      VekCatch([&] { object.PutValue(context_.type_key, static_cast<std::int32_t>(types)); });
  return error ? kVekFail : kVekOk;
}

VekStatus SilhouetteScreens::SetOutputDomainTypes(VekBody& body) const {
  if (context_.type_key <= 0) return kVekFalse;
  VekStatus status = kVekOk;
  for (VekDomain* domain : body.GetDomains()) {
    if (auto* shell = domain->As<VekShell>()) {
      if (VekFailed(SetShellDomainType(*shell))) status = kVekFail;
    } else if (auto* wire = domain->As<VekWire>()) {
      int types = kUnknown;
      for (const VekEdge* edge : wire->GetEdges()) AddTypes(types, EdgeTypes(*edge));
      if (types != kUnknown && VekFailed(PutType(*wire, types))) status = kVekFail;
    } else {
      status = kVekFail;
    }
  }
  return status;
}

VekStatus SilhouetteScreens::SetShellDomainType(VekShell& shell) const {
  int types = kUnknown;
  for (const VekFace* face : shell.GetFaces()) {
    if (const VekLoop* outer = face->GetOuterLoop())
      for (const VekEdge* edge : outer->GetEdges()) AddTypes(types, EdgeTypes(*edge));
  }
  if (types == kUnknown) return kVekOk;
  return PutType(shell, (types & VekExternalSilhType) ? VekExternalSilhType : VekInternalSilhType);
}

VekStatus SilhouetteScreens::RemoveTypeAttributes(VekBody& body, bool edges, bool domains) const {
  const int key = context_.type_key;
  if (key <= 0) return kVekFalse;
  VekStatus status = kVekOk;
  for (VekDomain* domain : body.GetDomains()) {
    if (edges) {
      if (const auto* shell = domain->As<VekShell>()) {
        for (const VekFace* face : shell->GetFaces()) {
          if (const VekLoop* outer = face->GetOuterLoop())
            for (VekEdge* edge : outer->GetEdges()) edge->RemoveRawAttribute(key);
        }
      } else if (const auto* wire = domain->As<VekWire>()) {
        for (VekEdge* edge : wire->GetEdges()) edge->RemoveRawAttribute(key);
      } else {
        status = kVekFail;
      }
    }
    if (domains) domain->RemoveRawAttribute(key);
  }
  return status;
}

void SilhouetteScreens::CleanSilhouetteAttributes(VekBody& body, bool with_vertices) {
  for (const VekWire* wire : body.GetWires()) {
    const int count = wire->GetNbEdges();
    for (int rank = 1; rank <= count; ++rank) {
      const VekOrientedEdge edge = wire->GetOrientedEdge(rank);
      VekSilhEdgeBasicAttrib::Remove(*edge.cell);
      if (!with_vertices) continue;
      // Each edge clears the vertex where it starts along the wire; the last one clears both of its own.
      if (VekVertex* start = edge->GetStartVertex(edge.orientation)) VekSilhVtxBasicAttrib::Remove(*start);
      if (rank == count)
        if (VekVertex* end = edge->GetEndVertex(edge.orientation)) VekSilhVtxBasicAttrib::Remove(*end);
    }
  }
}

}  // namespace korvex::silhouette
