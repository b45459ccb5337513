#include "silhouette/oriented_wires.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "silhouette/body_guard.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/failure_cause.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

namespace {

// Where edges seen end on join vertices, the vertices are one point of the image, and the image of the body may pinch
// there (a straight line of a sheet along the view): an outline that passes through the pinch has the matter on its
// other side beyond it, and its sides disagree at the vertices on the line. The pieces that meet such a point still
// bound the image when they run as many into it as out of it, each oriented by its side; a wrong side among them
// leaves two more in or out, unless it has both its ends there. The inversions at such points are erased, and no
// others.
void ErasePinches(const std::vector<VekOrientedEdge>& sided, const EndOnTest& end_on,
                  std::vector<VekVertex*>& inverted) {
  if (!end_on || inverted.empty()) return;
  std::map<const VekEdge*, bool> seen_end_on;
  const auto is_end_on = [&](const VekEdge* edge) {
    const auto [at, added] = seen_end_on.try_emplace(edge, false);
    if (added) at->second = end_on(*edge);
    return at->second;
  };
  std::set<const VekVertex*> pinches;
  std::set<const VekVertex*> done;
  for (const VekVertex* from : inverted) {
    if (done.contains(from)) continue;
    // The vertices joined to this one by edges seen end on, in any body.
    std::vector<const VekVertex*> cluster{from};
    std::set<const VekVertex*> members{from};
    bool joined = false;
    for (std::size_t k = 0; k < cluster.size(); ++k) {
      for (const VekEdge* edge : cluster[k]->GetIncidentEdges()) {
        if (!is_end_on(edge)) continue;
        joined = true;
        for (const VekVertex* end : {edge->GetStartVertex(), edge->GetEndVertex()}) {
          if (end && members.insert(end).second) cluster.push_back(end);
        }
      }
    }
    done.insert(members.begin(), members.end());
    if (!joined) continue;
    // A piece with both ends in the cluster counts one in and one out whichever way it runs: its side is not checked
    // by the balance, and the cluster is not exempt.
    int in = 0, out = 0;
    bool looped = false;
    for (const VekOrientedEdge& piece : sided) {
      const bool into = members.contains(piece.cell->GetEndVertex(piece.orientation));
      const bool from_it = members.contains(piece.cell->GetStartVertex(piece.orientation));
      in += into ? 1 : 0;
      out += from_it ? 1 : 0;
      looped = looped || (into && from_it);
    }
    if (!looped && in > 0 && in == out) pinches.insert(members.begin(), members.end());
  }
  std::erase_if(inverted, [&](const VekVertex* vertex) { return pinches.contains(vertex); });
}

// A wire body of the pieces, each running as it is given. Wires are chained through the vertices where two pieces
// meet, and a chain takes its first piece's direction; at a pinch both pieces that meet may run in, or both out, so
// the chains are cut there, each part running as its pieces do.
VekBody* OrientedWireBody(VekGeoFactory& factory, const std::vector<VekOrientedEdge>& pieces) {
  std::map<const VekEdge*, VekOrientation> given;
  for (const VekOrientedEdge& piece : pieces) given.emplace(piece.cell, piece.orientation);
  std::vector<std::vector<VekOrientedEdge>> wires;
  for (const std::vector<VekOrientedEdge>& chain : VekChainEdges(pieces)) {
    const auto as_given = [&](const VekOrientedEdge& piece) { return piece.orientation == given.at(piece.cell); };
    const std::size_t first = wires.size();
    for (std::size_t k = 0; k < chain.size(); ++k) {
      if (k == 0 || as_given(chain[k]) != as_given(chain[k - 1])) wires.emplace_back();
      wires.back().push_back(chain[k]);
    }
    // A closed chain cut in parts: its last part runs on into its first where they agree.
    const bool closed = chain.front()->GetStartVertex(chain.front().orientation) ==
                        chain.back()->GetEndVertex(chain.back().orientation);
    if (closed && wires.size() - first > 1 && as_given(chain.front()) == as_given(chain.back())) {
      wires.back().insert(wires.back().end(), wires[first].begin(), wires[first].end());
      wires.erase(wires.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
  for (std::vector<VekOrientedEdge>& wire : wires) {
    if (wire.front().orientation == given.at(wire.front().cell)) continue;
    std::reverse(wire.begin(), wire.end());
    for (VekOrientedEdge& piece : wire) piece = piece.Reversed();
  }
  VekBody* body = VekBody::Create(factory);
  const VekRef<VekError> failure = VekCatch([&] {
    const VekFactoryScope scope(factory);  // the body holds the wires
    for (const std::vector<VekOrientedEdge>& wire : wires) body->AddDomain(*VekWire::Create(factory, wire));
    body->Complete();
  });
  if (!failure) return body;
  factory.Remove(body, VekRemoveMode::kAlone);
  return nullptr;
}

}  // namespace

VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body,
                                    exact::VekSilhSidePropagation& sides, int selection, int type_key,
                                    const EdgeSplitter& split, bool remove_inversions, VekBody*& wires,
                                    std::vector<VekRef<VekEdge>>& dropped, VekNoxJournalList* journal,
                                    const EndOnTest& end_on) {
  wires = nullptr;
  dropped.clear();
  // A kept piece: its edge, oriented by its side, and the silhouette edge it comes from. A piece seen end on is
  // oriented by the pieces it joins instead.
  struct Kept {
    VekEdge* edge;
    VekOrientation orientation;
    VekSilh2DEdgeAttrib* from;
    bool end_on = false;
    bool sided = true;  // false for a piece seen end on that was given no side
    int ends = 0;       // the ends of its silhouette edge that it holds: 1 the start, 2 the end
  };
  std::vector<Kept> kept;
  // The bodies of the cut edges' pieces, which go alone: the pieces themselves may be kept.
  VekSilhBodyGuard cuts(factory, VekSilhBodyGuard::Removal::kAlone);
  // Without a result: the kept edges lose their types and, unless nothing was kept for want of sides, `dropped` is
  // emptied, since its pieces had sides.
  const auto fail = [&](bool for_want_of_sides) {
    if (type_key > 0)
      for (const Kept& piece : kept) piece.edge->RemoveRawAttribute(type_key);
    if (!for_want_of_sides) dropped.clear();
    cuts.RemoveAll();
    return kVekFail;
  };
  // A kept piece left out again: its edge's end sides cleared, without its types.
  const auto drop = [&](std::size_t k) {
    VekEdge* edge = kept[k].edge;
    kept[k].from->end_sides = {0, 0};
    if (type_key > 0) edge->RemoveRawAttribute(type_key);
    dropped.push_back(edge);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
  };
  // The kept pieces that have a side, oriented by it.
  const auto kept_sided = [&] {
    std::vector<VekOrientedEdge> pieces;
    for (const Kept& piece : kept) {
      if (!piece.end_on) pieces.push_back({piece.edge, piece.orientation});
    }
    return pieces;
  };
  VekStatus status = kVekOk;
  // A piece is kept when a run closes on it; one that no run reached and that has no side is left out for want of it.
  // The side that a kept piece shows at its ends, which the search for side inversions reads; none where it is seen
  // end on, whose side came from an image of less than the resolution. Such a piece is kept even without a side: the
  // pieces it joins orient it, and it is left out for want of a side only when none does.
  const auto take = [&](VekEdge* edge, VekSilh2DEdgeAttrib* attribute, const VekSilhEdgeRun& run,
                        int ends) -> std::optional<int> {
    const bool unsided = run.state == kRunTypedOrFree && run.side == 0;
    if ((run.state == kRunClosing && run.side != 0) || unsided) {
      const bool seen_end_on = end_on && end_on(*edge);
      if (unsided && !seen_end_on) {
        dropped.push_back(edge);
        return std::nullopt;
      }
      if (type_key > 0 && run.types != VekUnknownSilhType) edge->PutValue(type_key, run.types);
      kept.push_back(
          {edge, static_cast<VekOrientation>(run.side > 0 ? 1 : -1), attribute, seen_end_on, run.side != 0, ends});
      return seen_end_on ? 0 : run.side;
    }
    return std::nullopt;
  };
  for (const VekDomain* domain : hlr_body.GetDomains()) {
    const auto* wire = domain->As<VekWire>();
    if (!wire) status = kVekFail;
    if (status != kVekOk) break;
    for (VekEdge* edge : wire->GetEdges()) {
      VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge);
      if (!attribute || attribute->occlusion != kVisibleStretch) continue;  // hidden
      std::vector<VekCrvParam> params;
      std::vector<VekSilhEdgeRun> runs;
      if (attribute->ComputeRuns(selection, true, params, runs) < 0 || runs.empty()) {
        status = kVekFail;
        break;
      }
      if (runs.size() == 1) {
        if (const std::optional<int> side = take(edge, attribute, runs[0], 3)) attribute->end_sides = {*side, *side};
        continue;
      }
      VekBody* cut = nullptr;
      std::vector<VekEdge*> pieces;
      if (!split || split(*edge, params, cut, pieces) != kVekOk || pieces.size() != runs.size()) {
        status = kVekFail;
        break;
      }
      cuts.Hold(cut);
      // The silhouette edge's end sides are those of the pieces kept at its ends.
      for (std::size_t i = 0; i < runs.size(); ++i) {
        const int ends = (i == 0 ? 1 : 0) | (i + 1 == runs.size() ? 2 : 0);
        const std::optional<int> side = take(pieces[i], attribute, runs[i], ends);
        if (!side) continue;
        if (i == 0) attribute->end_sides[0] = *side;
        if (i + 1 == runs.size()) attribute->end_sides[1] = *side;
      }
    }
  }
  if (status != kVekOk || kept.empty()) return fail(status == kVekOk);
  // Side inversions at vertices: reported, or the kept edges that meet them dropped and the check made once more.
  std::vector<VekVertex*> inverted;
  const auto find_inversions = [&] {
    // The side beside a kept piece seen end on carries across it: the pieces before and after it must agree.
    std::map<const VekSilh2DEdgeAttrib*, int> end_on_ends;
    for (const Kept& piece : kept) {
      if (piece.end_on) end_on_ends[piece.from] |= piece.ends;
    }
    const exact::SideCarry carries = [&](const VekEdge& edge, int end) {
      const auto at = end_on_ends.find(VekSilh2DEdgeAttrib::Get(edge));
      return at != end_on_ends.end() && (at->second & (1 << end)) != 0;
    };
    if (sides.FindSideInversionVertices(hlr_body, inverted, nullptr, carries) < 0) return false;
    ErasePinches(kept_sided(), end_on, inverted);
    return true;
  };
  if (!find_inversions()) status = kVekFail;
  if (status == kVekOk && !inverted.empty()) {
    const auto meets = [&](const VekEdge* edge) {
      return std::find(inverted.begin(), inverted.end(), edge->GetStartVertex()) != inverted.end() ||
             std::find(inverted.begin(), inverted.end(), edge->GetEndVertex()) != inverted.end();
    };
    // Where the side turns over, so that the failure names the faces the pieces there come from.
    const auto note_inversions = [&] {
      std::vector<VekEdge*> round;
      for (const VekVertex* vertex : inverted)
        for (VekEdge* edge : vertex->GetIncidentEdges())
          if (VekSilh2DEdgeAttrib::Get(*edge)) round.push_back(edge);
      FailureCause::Note(
          "the visible silhouette could not be made into oriented wires: its side turns over at a vertex",
          OriginCellsOf(round));
    };
    if (!remove_inversions) {
      note_inversions();
      std::vector<VekCell*> context, faults(inverted.begin(), inverted.end());
      for (const Kept& piece : kept) context.push_back(piece.edge);
      sides.ReportSilhouetteCellsError(context, faults);
      status = kVekFail;
    }
    for (std::size_t k = kept.size(); status == kVekOk && k-- > 0;) {
      if (meets(kept[k].edge)) drop(k);
    }
    if (status == kVekOk && (kept.empty() || !find_inversions() || !inverted.empty())) {
      if (!inverted.empty()) note_inversions();
      status = kVekFail;
    }
  }
  if (status != kVekOk) return fail(false);
  // A piece seen end on runs on from a piece that it meets, or into one: from the sided pieces along chains of pieces
  // seen end on. One without a side that nothing orients is left out for want of it.
  std::vector<bool> oriented(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) oriented[k] = !kept[k].end_on;
  for (bool more = true; more;) {
    more = false;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (oriented[k]) continue;
      Kept& piece = kept[k];
      for (std::size_t j = 0; j < kept.size() && !oriented[k]; ++j) {
        if (!oriented[j]) continue;
        const Kept& other = kept[j];
        const VekVertex* other_end = other.edge->GetEndVertex(other.orientation);
        const VekVertex* other_start = other.edge->GetStartVertex(other.orientation);
        if (piece.edge->GetStartVertex() == other_end || piece.edge->GetEndVertex() == other_start) {
          piece.orientation = 1;
          oriented[k] = more = true;
        } else if (piece.edge->GetEndVertex() == other_end || piece.edge->GetStartVertex() == other_start) {
          piece.orientation = -1;
          oriented[k] = more = true;
        }
      }
    }
  }
  for (std::size_t k = kept.size(); k-- > 0;) {
    if (oriented[k] || kept[k].sided) continue;
    if (type_key > 0) kept[k].edge->RemoveRawAttribute(type_key);
    dropped.push_back(kept[k].edge);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (kept.empty()) return fail(true);

  std::vector<VekOrientedEdge> pieces;
  pieces.reserve(kept.size());
  for (const Kept& piece : kept) pieces.push_back({piece.edge, piece.orientation});
  VekBody* body = OrientedWireBody(factory, pieces);
  if (!body) return fail(false);
  cuts.RemoveAll();
  VekBodyPutName(body, "OcclusionPostProcessResultBody");
  // Reported once the result is made, so that the journal names only edges that it holds: an edge kept whole is its
  // own origin where it bounds an input face, and a piece comes from the origins of the edge it was cut from.
  if (journal) {
    std::vector<VekCell*> origins;
    for (const Kept& piece : kept) {
      piece.from->GetOriginCells(origins);
      if (origins.empty()) continue;
      if (origins.front() == piece.edge) {
        journal->ReportKeeping(piece.edge);
      } else {
        journal->ReportCreation(origins, piece.edge);
      }
    }
  }
  wires = body;
  return kVekOk;
}

}  // namespace korvex::silhouette
