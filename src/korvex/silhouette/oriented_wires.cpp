#include "silhouette/oriented_wires.h"

#include <algorithm>
#include <optional>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include "silhouette/body_guard.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/failure_cause.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/wire_body.h"

namespace korvex::silhouette {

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
  VekStatus status = kVekOk;
  // A piece is kept when a run closes on it; one that no run reached and that has no side is left out for want of it.
  // The side that a kept piece shows at its ends, which the search for side inversions reads; none where it is seen
  // end on, whose side came from an image of less than the resolution.
  const auto take = [&](VekEdge* edge, VekSilh2DEdgeAttrib* attribute,
                        const VekSilhEdgeRun& run) -> std::optional<int> {
    if (run.state == kRunClosing && run.side != 0) {
      if (type_key > 0 && run.types != VekUnknownSilhType) edge->PutValue(type_key, run.types);
      const bool seen_end_on = end_on && end_on(*edge);
      kept.push_back({edge, static_cast<VekOrientation>(run.side > 0 ? 1 : -1), attribute, seen_end_on});
      return seen_end_on ? 0 : run.side;
    }
    if (run.state == kRunTypedOrFree && run.side == 0) dropped.push_back(edge);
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
        if (const std::optional<int> side = take(edge, attribute, runs[0])) attribute->end_sides = {*side, *side};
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
        const std::optional<int> side = take(pieces[i], attribute, runs[i]);
        if (!side) continue;
        if (i == 0) attribute->end_sides[0] = *side;
        if (i + 1 == runs.size()) attribute->end_sides[1] = *side;
      }
    }
  }
  if (status != kVekOk || kept.empty()) return fail(status == kVekOk);
  // Side inversions at vertices: reported, or the kept edges that meet them dropped and the check made once more.
  std::vector<VekVertex*> inverted;
  if (sides.FindSideInversionVertices(hlr_body, inverted, nullptr) < 0) status = kVekFail;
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
      VekEdge* edge = kept[k].edge;
      if (!meets(edge)) continue;
      kept[k].from->end_sides = {0, 0};
      if (type_key > 0) edge->RemoveRawAttribute(type_key);
      dropped.push_back(edge);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (status == kVekOk &&
        (kept.empty() || sides.FindSideInversionVertices(hlr_body, inverted, nullptr) < 0 || !inverted.empty())) {
      if (!inverted.empty()) note_inversions();
      status = kVekFail;
    }
  }
  if (status != kVekOk) return fail(false);
  // A piece seen end on runs on from a sided piece that it meets, or into one.
  for (Kept& piece : kept) {
    if (!piece.end_on) continue;
    for (const Kept& other : kept) {
      if (other.end_on) continue;
      const VekVertex* other_end = other.edge->GetEndVertex(other.orientation);
      const VekVertex* other_start = other.edge->GetStartVertex(other.orientation);
      if (piece.edge->GetStartVertex() == other_end || piece.edge->GetEndVertex() == other_start) {
        piece.orientation = 1;
        break;
      }
      if (piece.edge->GetEndVertex() == other_end || piece.edge->GetStartVertex() == other_start) {
        piece.orientation = -1;
        break;
      }
    }
  }

  std::vector<VekOrientedCell> cells;
  for (const Kept& piece : kept) cells.push_back({piece.edge, piece.orientation});
  VekBody* body = MakeWireBody(factory, std::span<const VekOrientedCell>(cells));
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
