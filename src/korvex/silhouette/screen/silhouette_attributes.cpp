/*
 * Keeps on edges and vertices what the silhouette run knows of them: the cells they come from,
 * their types and sides, and where edges cut each other. The edge attributes share one id, so a
 * cell shows a single head, and older typed ones are reached through it; vertices hold a chain of
 * links by key in the same way. Crossings fill the cut points and end links of a 2D edge, and
 * ComputeRuns later reads them together with the typed attributes of the neighbours, which must
 * exist by then. The last functions trace edges back to input cells and name faces for messages.
 */
#include "silhouette/screen/silhouette_attributes.h"

#include <vek/base/text.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <string>

namespace korvex::silhouette {

const VekNoxAttrId& VekSilhEdgeBasicAttribId() {
  // Made on the first call and shared from then on, so that storing, finding and removing use the
  // same id.
  static const VekNoxAttrId id("VekTopSilhouetteImpl.VekSilhEdgeBasicAttrib");
  return id;
}

const VekNoxAttrId& VekSilhVtxBasicAttribId() {
  static const VekNoxAttrId id("VekTopSilhouetteImpl.VekSilhVtxBasicAttrib");
  return id;
}

// ---- Edge family.

VekSilhEdgeBasicAttrib::VekSilhEdgeBasicAttrib(VekCell& owner, const Cells& origins, int side)
    : owner_(&owner), side_(VekSilhSide(side)) {
  // Null origins are dropped, so the list can be shorter than the one passed in.
  for (VekCell* origin : origins)
    if (origin) origins_.emplace_back(origin);
}

void VekSilhEdgeBasicAttrib::GetOriginCells(Cells& cells) const {
  cells.clear();
  for (const VekRef<VekCell>& origin : origins_) cells.push_back(origin.Get());
}

VekSilhEdgeBasicAttrib* VekSilhEdgeBasicAttrib::Find(const VekCell& cell) {
  // The cast is unchecked and relies on nothing but edge family attributes being stored under this
  // id. Which kind it is, the As... methods tell.
  return static_cast<VekSilhEdgeBasicAttrib*>(cell.GetAttribute(VekSilhEdgeBasicAttribId()));
}

void VekSilhEdgeBasicAttrib::Remove(VekCell& cell) { cell.RemoveAttribute(VekSilhEdgeBasicAttribId()); }

VekSilhShadowEdgeAttrib& VekSilhShadowEdgeAttrib::Create(VekCell& cell, const Cells& origins) {
  // An existing shadow attribute is returned as it is, and the origins of this call are not added
  // to it.
  if (VekSilhShadowEdgeAttrib* existing = Get(cell)) return *existing;
  const VekRef<VekSilhShadowEdgeAttrib> made = VekMakeRef<VekSilhShadowEdgeAttrib>(cell, origins);
  cell.PutAttribute(made);
  return *made;
}

VekSilhShadowEdgeAttrib* VekSilhShadowEdgeAttrib::Get(const VekCell& cell) {
  VekSilhEdgeBasicAttrib* attribute = Find(cell);
  return attribute ? attribute->AsShadowEdge() : nullptr;
}

// ---- 2D edges.

VekSilh2DEdgeAttrib::VekSilh2DEdgeAttrib(VekEdge& owner, const Cells& origins, int side, int occlusion)
    : VekSilhEdgeBasicAttrib(owner, origins, side), occlusion(occlusion) {}

VekEdge* VekSilh2DEdgeAttrib::Edge() const { return static_cast<VekEdge*>(GetOwner()); }

VekSilh2DEdgeAttrib& VekSilh2DEdgeAttrib::Create(VekEdge& edge, const Cells& origins, int side, int occlusion,
                                                 bool& existed) {
  existed = false;
  if (VekSilh2DEdgeAttrib* existing = Get(edge)) {
    existed = true;
    // Two requests with different sides cannot both hold, so the side falls back to 0: 1 followed
    // by -1 gives 0. The origins and the occlusion of the first request are kept.
    if (existing->GetSide() != VekSilhSide(side)) existing->SetSide(0);
    return *existing;
  }
  const VekRef<VekSilh2DEdgeAttrib> made = VekMakeRef<VekSilh2DEdgeAttrib>(edge, origins, side, occlusion);
  edge.PutAttribute(made);
  return *made;
}

VekSilh2DEdgeAttrib* VekSilh2DEdgeAttrib::Get(const VekCell& cell) {
  VekSilhEdgeBasicAttrib* attribute = Find(cell);
  return attribute ? attribute->As2DEdge() : nullptr;
}

// Records where another cell, the key, meets this edge. A point inside goes to cut_points, one for
// each key. A point at an end becomes a link on the vertex, with the neighbour kept in
// end_neighbours.
VekStatus VekSilh2DEdgeAttrib::AddCutPoint(VekCrvParam param, int location, VekCell* key, double value,
                                           const std::optional<NeighbourPair>& neighbours, bool keep_side) {
  VekStatus status = key ? kVekOk : kVekFail;
  if (location != kAtStart && location != kAtEnd) {
    auto point = std::find_if(cut_points.begin(), cut_points.end(),
                              [&](const VekSilhEdgeCutPoint& cut) { return cut.key.Get() == key; });
    // A key that is already known keeps its first parameter, value and location; only its
    // neighbours can change below.
    if (point == cut_points.end()) {
      if (!key) return kVekFail;
      point = cut_points.insert(cut_points.end(), {param, key, nullptr, nullptr, value, location});
    }
    if (neighbours) {
      // Null entries do not erase anything, so one call can give the neighbour before the cut and
      // another the one after it.
      if ((*neighbours)[0] && point->first.Get() != (*neighbours)[0]) point->first = (*neighbours)[0];
      if ((*neighbours)[1] && point->second.Get() != (*neighbours)[1]) point->second = (*neighbours)[1];
    }
    return status;
  }
  const int end = location == kAtStart ? 0 : 1;
  VekVertex* vertex = end == 0 ? Edge()->GetStartVertex() : Edge()->GetEndVertex();
  if (!key || !vertex) {
    status = kVekFail;
  } else {
    VekSilhVtxLinkAttrib& entry = VekSilhVtxLinkAttrib::FindOrCreate(*vertex, *key, value);
    // The first key to arrive holds the end. A later one with a different entry is reported as a
    // failure, though its link stays on the vertex.
    if (!links[end]) {
      links[end] = &entry;
    } else if (links[end].Get() != &entry) {
      status = kVekFail;
    }
  }
  if (links[end] && neighbours) {
    // Along the key's cell, the neighbour beyond this end of the edge.
    VekCell* neighbour = (*neighbours)[1 - end];
    if (neighbour && neighbour != end_neighbours[end].Get()) {
      // A second, different neighbour at the same end makes the side doubtful, so it is reset
      // unless the caller wants it kept. The newer neighbour replaces the older one in both cases.
      if (end_neighbours[end] && !keep_side) SetSide(0);
      end_neighbours[end] = neighbour;
    }
  }
  return status;
}

// Records both ends of the stretch that this edge shares with the other one. For each end it works
// out whether the other edge lies before the point (entry 0) or after it (entry 1) as this edge
// runs.
VekStatus VekSilh2DEdgeAttrib::AddCrossing(VekEdge& other, int orientation, const std::array<VekCrvParam, 2>& params,
                                           const std::array<int, 2>& locations, const std::array<VekCell*, 2>& keys,
                                           const std::array<double, 2>& values, bool keep_side) {
  VekStatus status = kVekOk;
  for (int i = 0; i < 2; ++i) {
    NeighbourPair pair = {nullptr, nullptr};
    if (locations[i] == kInside) {
      const bool at_start = keys[i] && keys[i] == other.GetStartVertex();
      // With orientation 1 and the key at the other edge's start, the other edge leads away from
      // the point and goes to entry 1. With orientation -1 the same start vertex is where the
      // stretch ends, and it goes to entry 0.
      const int position = (orientation >= 1) == at_start ? 1 : 0;
      pair[position] = &other;
    } else if (locations[i] == kAtStart) {
      pair[1] = &other;
    } else if (locations[i] == kAtEnd) {
      pair[0] = &other;
    }
    // A failure is remembered but does not stop the loop, so the second point is still recorded.
    if (AddCutPoint(params[i], locations[i], keys[i], values[i], pair, keep_side) != kVekOk) status = kVekFail;
  }
  return status;
}

// Looks among the cut points first, then at the two ends. If the key is in neither place, the
// result is kVekFalse, and location tells which ends are still free; param and value are then left
// untouched.
VekStatus VekSilh2DEdgeAttrib::LocatePoint(const VekEdge& edge, const VekCell& key, VekCrvParam& param, int& location,
                                           double& value) {
  const VekSilh2DEdgeAttrib* attribute = Get(edge);
  if (attribute) {
    for (const VekSilhEdgeCutPoint& cut : attribute->cut_points) {
      if (cut.key.Get() != &key) continue;
      param = cut.param;
      location = kInside;
      value = cut.value;
      return kVekOk;
    }
  }
  std::array<bool, 2> free = {true, true};
  for (int end = 0; end < 2; ++end) {
    const VekVertex* vertex = end == 0 ? edge.GetStartVertex() : edge.GetEndVertex();
    // An end without a vertex, or whose vertex has no silhouette attribute, stays free.
    if (!vertex || !VekSilhVtxBasicAttrib::Find(*vertex)) continue;
    const VekSilhVtxLinkAttrib* entry = nullptr;
    // The edge's own link is tried first; only if it has another key is the vertex's chain
    // searched.
    if (attribute && attribute->links[end] && attribute->links[end]->key.Get() == &key) {
      entry = attribute->links[end];
    } else {
      entry = VekSilhVtxLinkAttrib::Find(*vertex, key);
    }
    if (entry) {
      param = end == 0 ? edge.GetStartParam() : edge.GetEndParam();
      location = end == 0 ? kAtStart : kAtEnd;
      value = entry->value;
      return kVekOk;
    }
    free[end] = false;
  }
  // On this path location has another meaning: 2 for both ends free, kAtStart or kAtEnd for the
  // one that is free, and kInside for none.
  location = free[0] && free[1] ? 2 : free[0] ? kAtStart : free[1] ? kAtEnd : kInside;
  return kVekFalse;
}

namespace {

/// A piece of a silhouette edge, as a neighbour edge tells it.
struct Piece {
  // True by default, as a piece without a neighbour edge has no attribute to miss.
  bool found = true;
  int types = VekUnknownSilhType;
  int side = 0;
};

// Unknown means that nothing is known, so it gives way to the other value instead of being mixed
// in: unknown and 4 give 4. Two known values are joined bit by bit.
int CombineTypes(int a, int b) {
  if (a == VekUnknownSilhType) return b;
  if (b == VekUnknownSilhType) return a;
  return a | b;
}

VekVertex* OppositeVertex(const VekCell* neighbour, const VekCell* key) {
  // A neighbour that is not an edge has no opposite vertex. The null makes ComputeRuns wait for no
  // particular cut.
  const auto* edge = dynamic_cast<const VekEdge*>(neighbour);
  if (!edge) return nullptr;
  return edge->GetStartVertex() == key ? edge->GetEndVertex() : edge->GetStartVertex();
}

}  // namespace

// Walks the cuts along the edge and divides it into runs of like side and type. A parameter is
// stored with the run that ends there, and one last run is added, so once past the first check
// there is one run more than parameters. With cuts at 0.3 and 0.7 and an accepted neighbour only
// between them, params is {0.3, 0.7}, and the second of the three runs is the closing one.
VekStatus VekSilh2DEdgeAttrib::ComputeRuns(int types_mask, bool merge_same_side, std::vector<VekCrvParam>& params,
                                           std::vector<VekSilhEdgeRun>& runs) const {
  params.clear();
  runs.clear();
  const VekEdge* edge = Edge();
  if (!edge || !edge->GetCurve()) return kVekFail;
  // Through a neighbour edge at a key vertex: the typed attribute that derives from this one.
  const auto lookup = [&](const VekCell* neighbour, const VekCell* key) {
    for (const VekSilhTypedEdgeAttrib* typed = VekSilhTypedEdgeAttrib::Next(*neighbour, nullptr); typed;
         typed = typed->GetNext()) {
      // The neighbour may carry typed attributes from several silhouette edges; only the one made
      // from this attribute tells about this edge.
      if (typed->GetOrigin() != this) continue;
      const auto* neighbour_edge = dynamic_cast<const VekEdge*>(neighbour);
      // A neighbour that ends at the key runs towards it, against the direction of the piece, so
      // its side changes sign.
      const bool at_end = neighbour_edge && key && neighbour_edge->GetEndVertex() == key;
      return Piece{true, typed->types, at_end ? -typed->GetSide() : typed->GetSide()};
    }
    return Piece{false, VekUnknownSilhType, 0};
  };
  const auto describe = [&](const VekCell* neighbour, const VekCell* key) {
    Piece piece = neighbour ? lookup(neighbour, key) : Piece{true, VekUnknownSilhType, GetSide()};
    // A side known on this edge overrides what the neighbour says, whose side serves only where
    // this one has none.
    if (GetSide() != kUnknownSide) piece.side = GetSide();
    return piece;
  };
  const auto rejected = [&](const Piece& piece) {
    // A piece without a side is refused under every mask. With the mask for known types it is then
    // enough that the attribute was found; otherwise the types must share a bit with the mask.
    if (piece.side == 0) return true;
    if (types_mask == kKnownSilhTypes) return !piece.found;
    return (types_mask & piece.types) == 0;
  };

  std::vector<const VekSilhEdgeCutPoint*> order;
  for (const VekSilhEdgeCutPoint& cut : cut_points) order.push_back(&cut);
  // Cuts with equal parameters keep the order in which they were recorded.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->key.Get() != b->key.Get() && a->param < b->param; });
  // For an edge of negative sense the parameters fall from the start vertex to the end, so the
  // order is turned to begin at links[0].
  if (edge->GetSense() < 0) std::reverse(order.begin(), order.end());

  const VekCell* start_key = links[0] ? links[0]->key.Get() : nullptr;
  const VekCell* link = end_neighbours[0];
  Piece current = describe(link, start_key);
  bool active = false;
  const VekCell* awaited = nullptr;
  if (!link) {
    // With no neighbour at the start, the edge begins inside a run only if it has a side and the
    // caller takes any known type.
    active = current.side != 0 && types_mask == kKnownSilhTypes;
  } else {
    active = !rejected(current);
    // The run follows the neighbour edge, so it can end only at that edge's other vertex.
    if (active) awaited = OppositeVertex(link, start_key);
  }
  int run_types = active ? current.types : VekUnknownSilhType;
  const auto state_of = [&](bool closing, const Piece& piece) {
    return closing ? kRunClosing : piece.found ? kRunTypedOrFree : kRunWithoutTypedAttribute;
  };

  VekStatus status = kVekOk;
  for (const VekSilhEdgeCutPoint* cut : order) {
    if (status != kVekOk) break;
    // Cuts by other keys along the followed neighbour do not end the run and are passed over.
    if (active && awaited && cut->key.Get() != awaited) continue;
    const Piece next = describe(cut->second, cut->key);
    const bool next_rejected = rejected(next);
    bool emit = false;
    bool closing = false;
    if (!active) {
      if (!next_rejected) {
        active = true;
        link = cut->second;
        awaited = cut->second ? OppositeVertex(cut->second, cut->key) : nullptr;
        emit = true;
      } else {
        // Outside a run, a refused piece still starts a new entry when its side changes or when it
        // differs in having a typed attribute.
        emit = next.side != current.side || next.found != current.found;
      }
    } else if (cut->first.Get() == link) {
      // The cut is where the followed neighbour ends, so the run closes here. An accepted piece
      // beyond it is followed next.
      closing = true;
      if (!next_rejected) {
        link = cut->second;
        awaited = cut->second ? OppositeVertex(cut->second, cut->key) : nullptr;
        // When merging is asked for and the side stays the same, no parameter is stored, and the
        // types of both pieces are joined below.
        emit = !(merge_same_side && next.side == current.side);
      } else {
        active = false;
        awaited = nullptr;
        emit = true;
      }
    } else {
      // The neighbour before this cut is not the one being followed, so the recorded crossings do
      // not fit together. The loop ends before the next cut.
      status = kVekFail;
    }
    if (emit) {
      params.push_back(cut->param);
      runs.push_back({state_of(closing, current), current.side, run_types});
      // The stored run had the types gathered so far; the new one begins with those of the piece
      // after the cut.
      run_types = next.types;
    } else {
      run_types = CombineTypes(run_types, next.types);
    }
    current = next;
  }
  // The stretch after the last cut has no parameter of its own. If a run is still active, the end
  // of the edge closes it.
  runs.push_back({state_of(active, current), current.side, run_types});
  return status;
}

// ---- Typed edges.

VekSilhTypedEdgeAttrib::VekSilhTypedEdgeAttrib(VekCell& owner, const Cells& origins, int side,
                                               VekSilhEdgeBasicAttrib* origin, VekSilhTypedEdgeAttrib* next)
    : VekSilhEdgeBasicAttrib(owner, origins, side), origin_(origin), next_(next) {
  // Types are copied once, at creation. Later changes go the other way, from here to the origin,
  // through SetTypesAll.
  if (origin && origin->AsTypedEdge()) types = origin->AsTypedEdge()->types;
}

VekSilhTypedEdgeAttrib& VekSilhTypedEdgeAttrib::Create(VekCell& cell, const Cells& origins, int side,
                                                       VekSilhEdgeBasicAttrib* origin) {
  VekSilhEdgeBasicAttrib* existing = Find(cell);
  VekSilhTypedEdgeAttrib* older = existing ? existing->AsTypedEdge() : nullptr;
  // The new attribute takes the older one as its next, so the chain runs from newest to oldest.
  const VekRef<VekSilhTypedEdgeAttrib> made = VekMakeRef<VekSilhTypedEdgeAttrib>(cell, origins, side, origin, older);
  cell.PutAttribute(made);  // the older one lives on through the new one
  return *made;
}

// Null asks for the head of the chain and an attribute for the one after it, so a loop can start
// with null and go on until null comes back.
VekSilhTypedEdgeAttrib* VekSilhTypedEdgeAttrib::Next(const VekCell& cell, const VekSilhTypedEdgeAttrib* current) {
  if (current) return current->GetNext();
  VekSilhEdgeBasicAttrib* attribute = Find(cell);
  return attribute ? attribute->AsTypedEdge() : nullptr;
}

// Goes down to the oldest attribute first, which empties the list, and adds the newer origins on
// the way back. An older {A, B} and a newer {B, C} give A, B, C.
void VekSilhTypedEdgeAttrib::CollectOriginCells(Cells& cells) const {
  if (!next_) {
    GetOriginCells(cells);
    return;
  }
  next_->CollectOriginCells(cells);
  // GetOriginCells empties the list it is given, so it must not get the one being built up.
  Cells own;
  GetOriginCells(own);
  for (VekCell* cell : own)
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
}

void VekSilhTypedEdgeAttrib::IncrementCount() {
  // Starts at this attribute and moves to older ones, so it has to be called on the head to reach
  // the whole chain; the same goes for the other methods that walk it.
  for (VekSilhTypedEdgeAttrib* typed = this; typed; typed = typed->GetNext()) ++typed->count;
}

void VekSilhTypedEdgeAttrib::MarkAll() {
  for (VekSilhTypedEdgeAttrib* typed = this; typed; typed = typed->GetNext()) typed->mark = true;
}

void VekSilhTypedEdgeAttrib::SetPersistentAll(bool value) {
  for (VekSilhTypedEdgeAttrib* typed = this; typed; typed = typed->GetNext()) typed->persistent = value;
}

// Unlike the types, the side stays on this edge's chain and is not handed to the origins, which
// may run in another direction.
void VekSilhTypedEdgeAttrib::SetSideAll(int side) {
  for (VekSilhTypedEdgeAttrib* typed = this; typed; typed = typed->GetNext()) typed->SetSide(side);
}

void VekSilhTypedEdgeAttrib::SetTypesAll(int value) {
  for (VekSilhTypedEdgeAttrib* typed = this; typed; typed = typed->GetNext()) {
    typed->types = value;
    // Hands the value on to the typed attribute this one comes from, and from there further back.
    // The recursion ends because an origin exists before what is made from it.
    if (typed->origin_ && typed->origin_->AsTypedEdge()) typed->origin_->AsTypedEdge()->SetTypesAll(value);
  }
}

// ---- Vertex family.

VekSilhVtxBasicAttrib* VekSilhVtxBasicAttrib::Find(const VekVertex& vertex) {
  return static_cast<VekSilhVtxBasicAttrib*>(vertex.GetAttribute(VekSilhVtxBasicAttribId()));
}

void VekSilhVtxBasicAttrib::Remove(VekVertex& vertex) { vertex.RemoveAttribute(VekSilhVtxBasicAttribId()); }

// The vertex holds a single attribute, the head of a list with one entry for each key, and the
// list is searched from there.
VekSilhVtxLinkAttrib* VekSilhVtxLinkAttrib::Find(const VekVertex& vertex, const VekCell& key) {
  VekSilhVtxBasicAttrib* attribute = VekSilhVtxBasicAttrib::Find(vertex);
  for (VekSilhVtxLinkAttrib* entry = attribute ? attribute->AsLink() : nullptr; entry; entry = entry->next) {
    if (entry->key.Get() == &key) return entry;
  }
  return nullptr;
}

// Returns the entry for the key and makes it if there is none. The value is used only for a new
// entry; an existing one keeps its own.
VekSilhVtxLinkAttrib& VekSilhVtxLinkAttrib::FindOrCreate(VekVertex& vertex, VekCell& key, double value,
                                                         VekSilhVtxLinkAttrib** first) {
  VekSilhVtxBasicAttrib* attribute = VekSilhVtxBasicAttrib::Find(vertex);
  VekSilhVtxLinkAttrib* head = attribute ? attribute->AsLink() : nullptr;
  VekSilhVtxLinkAttrib* found = nullptr;
  if (head) {
    VekSilhVtxLinkAttrib* last = head;
    for (VekSilhVtxLinkAttrib* entry = head; entry && !found; entry = entry->next) {
      if (entry->key.Get() == &key) found = entry;
      last = entry;
    }
    if (!found) {
      // New entries go to the tail, so the head stored on the vertex stays the same and entries
      // that edges already link to do not move.
      last->next = VekMakeRef<VekSilhVtxLinkAttrib>(vertex, key, value);
      found = last->next;
    }
  } else {
    const VekRef<VekSilhVtxLinkAttrib> made = VekMakeRef<VekSilhVtxLinkAttrib>(vertex, key, value);
    vertex.PutAttribute(made);
    head = found = made;
  }
  if (first) *first = head;
  return *found;
}

void CleanSilhouetteAttributes(const std::vector<VekCell*>& cells) {
  for (VekCell* cell : cells) {
    // Taking off the head also takes its older attributes off the cell. Edge attributes can sit on
    // any kind of cell, so this is done for each one, while the vertex family applies to vertices
    // alone. The pointers must not be null.
    VekSilhEdgeBasicAttrib::Remove(*cell);
    if (auto* vertex = dynamic_cast<VekVertex*>(cell)) VekSilhVtxBasicAttrib::Remove(*vertex);
  }
}

Cells OriginCellsOf(std::span<VekEdge* const> edges) {
  Cells all;
  for (VekEdge* edge : edges) {
    if (!edge) continue;
    Cells origins;
    if (const VekSilhEdgeBasicAttrib* attribute = VekSilhEdgeBasicAttrib::Find(*edge)) {
      attribute->CollectOriginCells(origins);
    } else {
      // An edge without an attribute was not derived from anything known here, so it stands for
      // itself.
      origins.push_back(edge);
    }
    for (VekCell* origin : origins)
      if (origin && std::find(all.begin(), all.end(), origin) == all.end()) all.push_back(origin);
  }
  return all;
}

// Turns cells into text such as "face 3 of input body 1 and faces 2 and 5 of input body 2". Faces
// are named directly, edges and vertices by the faces around them. The result is empty if no input
// body has one of these faces.
std::string NameInputFaces(const std::vector<VekRef<VekCell>>& cells,
                           const std::vector<VekRef<const VekBody>>& inputs) {
  constexpr std::size_t kNamedAtMost = 12;
  std::vector<std::string> groups;
  std::size_t named = 0, unnamed = 0;
  for (std::size_t b = 0; b < inputs.size(); ++b) {
    // A null body is skipped but keeps its place, so the body after a null first one is still
    // called 2.
    if (!inputs[b]) continue;
    const VekBody& body = *inputs[b];
    std::vector<const VekFace*> faces;
    for (const VekRef<VekCell>& cell : cells) {
      if (auto* face = dynamic_cast<const VekFace*>(cell.Get())) {
        faces.push_back(face);
      } else if (auto* edge = dynamic_cast<const VekEdge*>(cell.Get())) {
        for (const VekFace* round : edge->GetFaces(body)) faces.push_back(round);
      } else if (auto* vertex = dynamic_cast<const VekVertex*>(cell.Get())) {
        for (const VekFace* round : vertex->GetFaces(body)) faces.push_back(round);
      }
    }
    std::vector<int> ranks;
    const std::vector<VekFace*> all = body.GetFaces();
    // Going through the body's own faces gives the ranks in order, counts a face once however many
    // cells led to it, and leaves out faces of other bodies. Ranks start at 1.
    for (std::size_t k = 0; k < all.size(); ++k)
      if (std::find(faces.begin(), faces.end(), all[k]) != faces.end()) ranks.push_back(static_cast<int>(k) + 1);
    if (ranks.empty()) continue;
    std::string group = ranks.size() == 1 ? "face " : "faces ";
    for (std::size_t k = 0; k < ranks.size(); ++k) {
      if (named == kNamedAtMost) {
        // Counts the ranks that are left, including this one. With 14 ranks in the first body, the
        // loop stops at k = 12, adds 2, and the text ends with "and 2 more".
        unnamed += ranks.size() - k;
        break;
      }
      // Commas between the ranks and "and" before the last: 2, 5 and 7.
      if (k > 0) group += k + 1 == ranks.size() ? " and " : ", ";
      group += std::to_string(ranks[k]);
      ++named;
    }
    groups.push_back(group + " of input body " + std::to_string(b + 1));
  }
  std::string names;
  for (std::size_t g = 0; g < groups.size(); ++g)
    names += (g == 0 ? "" : g + 1 == groups.size() ? " and " : ", ") + groups[g];
  if (unnamed > 0) names += VekText(" and ", unnamed, " more");
  return names;
}

}  // namespace korvex::silhouette
