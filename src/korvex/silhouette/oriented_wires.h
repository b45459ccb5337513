#pragma once

// The result of a silhouette run without a screen: the visible pieces of the hidden-line body, as wires oriented by
// the side on which their body lies.

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/topology/fwd.h>

#include <vek/geometry/parameters.h>

#include <functional>
#include <vector>

class VekGeoFactory;
class VekNoxJournalList;

namespace korvex::silhouette::exact {
class VekSilhSidePropagation;
}

namespace korvex::silhouette {

/// Cuts an edge at curve parameters into pieces in the edge's direction, made in a body of their own.
using EdgeSplitter = std::function<VekStatus(VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& body,
                                             std::vector<VekEdge*>& pieces)>;

/// Whether an edge is seen end on: its image lies within the resolution of a point.
using EndOnTest = std::function<bool(const VekEdge& edge)>;

/// Keeps the visible pieces of the hidden-line body's edges that the selection takes and that have a side, oriented by
/// it, in one wire body named "OcclusionPostProcessResultBody": an edge taken whole is kept as it is, one taken in
/// pieces is cut by `split` (the cut bodies are removed, their edges stay in the result). Visible pieces without a side
/// go to `dropped`, which holds them: the pieces of a cut edge outlive their cut body. With a `type_key` above 0 each
/// kept piece carries its silhouette types under it, as an int. Fails when the body holds another domain than wires, or
/// when no edge is kept; `wires` is then null. Where the sides of the kept edges disagree at a vertex,
/// `remove_inversions` drops the kept edges that meet it (to `dropped`, their end sides cleared) and fails when
/// disagreement remains or nothing is left; without it the fault is reported through `sides`
/// ("TopOpInSilhouetteOperator_ERR_8301", at the vertices among the kept edges). On failure `dropped` is empty
/// unless no piece could be kept for want of a side. With a `journal`, each edge of the
/// result is reported kept when it is its own first origin, else created from the origins its silhouette edge was
/// given; nothing is reported when the step fails. A visible piece that `end_on` finds seen end on has a side from an
/// image of less than the resolution, which means nothing, or none: the search for side inversions compares the sides
/// before and after it across it, and it is oriented to run on from a piece that it meets (a piece without a side that
/// none meets goes to `dropped`). Vertices joined by edges seen end on, in any body, are one point of the image: a
/// pinch, where the sides of an outline through it may turn over. Their inversions are no fault when the sided pieces
/// that meet them, each oriented by its side, run as many into them as out, and none of them has both its ends
/// there. The wires of the result run as their pieces do, cut where two
/// pieces that meet both run in or both out.
VekStatus CreateOrientedSilh3DWires(VekGeoFactory& factory, const VekBody& hlr_body,
                                    exact::VekSilhSidePropagation& sides, int selection, int type_key,
                                    const EdgeSplitter& split, bool remove_inversions, VekBody*& wires,
                                    std::vector<VekRef<VekEdge>>& dropped, VekNoxJournalList* journal = nullptr,
                                    const EndOnTest& end_on = {});

}  // namespace korvex::silhouette
