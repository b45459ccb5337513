/*
 * Brings an overhang and its footprint to loops that can be stitched into a volume, changing both
 * regions in place. Triangular holes without a partner are filled first if the hole counts differ.
 * The loops are then paired and walked, and each small repair of the top starts the pairing
 * afresh. If they still do not match, the footprint is cut down to the overlap before stitching.
 */
#include "support/clipping/region_clipping.h"
#include "support/records/tolerances.h"
#include "support/regions/gap_closer.h"
#include "support/volumes/loop_walker.h"
#include "support/volumes/stitching.h"

namespace korvex::support {
namespace {

// In order of precedence over the pairs of one region.
enum class Fit { kMatching, kMismatch, kTopEdited };

void FillLoneTriangularHoles(VekAdMfgSupportRegion& region, const VekAdMfgSupportRegion& other,
                             double negligible_area) {
  GapCloser closer(region, negligible_area);
  for (const Loop& hole : region.GetHoles()) {
    if (hole.size() == 3 && !FindPartnerHole(region, hole, other)) closer.Close(hole[0], hole[1], hole[2]);
  }
  // Committing waits until the loop over the region's own holes is over.
  closer.Commit();
}

double AngleBetween(const VekMathVector2D& a, const VekMathVector2D& b) { return std::abs(a.GetAngleTo(b)); }

// The top loop has turned away from the common direction, at the vertex before the one that `move` reached: either
// round a notch, which is filled, or back along a spike, which is cut off.
Fit MendTop(const LoopPair& pair, const Move& move, const VekMathVector2D& common, VekAdMfgSupportRegion& top,
            double negligible_area) {
  const std::vector<VekMathPoint2D>& points = pair.top.points;
  // A catch-up follows an opening move that has already advanced the top, so move.top is at least
  // 2 and both earlier vertices exist.
  const int reached = pair.top.vertices[move.top];
  const int turn = pair.top.vertices[move.top - 1];
  const int earlier = pair.top.vertices[move.top - 2];
  bool is_edited = false;
  // An edge running straight back against the common direction marks a spike. If instead the
  // reached vertex lies in that direction from the start of the step, the turn was a notch.
  if (AngleBetween(common, points[move.top] - points[move.top - 1]) > VekPI - kSameDirection) {
    is_edited = top.RemoveTriangle(VekPolyGetTriangle(top.GetMesh(), earlier, turn, reached));
  } else if (AngleBetween(common, points[move.top] - pair.bottom.points[move.step_start]) <= kSameDirection) {
    GapCloser closer(top, negligible_area);
    closer.Close(reached, turn, earlier);
    is_edited = closer.Commit();
  }
  return is_edited ? Fit::kTopEdited : Fit::kMismatch;
}

// A flaw of the bottom loop is a mismatch at once, since the cut that follows removes it.
Fit FitPair(const LoopPair& pair, VekAdMfgSupportRegion& top, double negligible_area) {
  const std::vector<VekMathPoint2D>& below = pair.bottom.points;
  const std::vector<VekMathPoint2D>& above = pair.top.points;
  const Walk walk = WalkLoops(pair);
  for (const Move& move : walk.moves) {
    // The first bottom edge of a step sets the direction for all its moves. The walk compares
    // lengths alone, so a bend within a step shows up here.
    const VekMathVector2D common = below[move.step_start + 1] - below[move.step_start];
    const VekMathVector2D heading = move.kind == Move::Kind::kOpen ? above[move.top] - below[move.step_start]
                                    : move.kind == Move::Kind::kTopCatchesUp
                                        ? above[move.top] - above[move.top - 1]
                                        : below[move.bottom] - below[move.bottom - 1];
    if (AngleBetween(common, heading) <= kSameDirection) continue;
    return move.kind == Move::Kind::kTopCatchesUp ? MendTop(pair, move, common, top, negligible_area) : Fit::kMismatch;
  }
  return walk.is_closed ? Fit::kMatching : Fit::kMismatch;
}

// Stops at an edit, which makes the pairs stale.
Fit FitPairs(const std::vector<LoopPair>& pairs, VekAdMfgSupportRegion& top, double negligible_area) {
  Fit fit = Fit::kMatching;
  // A mismatch does not end the loop, because a later pair may still lead to an edit, which
  // outranks it and earns another round.
  for (auto pair = pairs.begin(); pair != pairs.end() && fit != Fit::kTopEdited; ++pair) {
    fit = std::max(fit, FitPair(*pair, top, negligible_area));
  }
  return fit;
}

// Leaves the bottom replaced by the largest piece of the overlap even when the stitching then
// fails. Null when there is no overlap.
VekRef<VekIPolyMesh> StitchToCutFootprint(const VekAdMfgSupportRegion& top, VekAdMfgSupportRegion& bottom) {
  Regions pieces = ClipRegionByRegion(top, bottom, VekPolyBooleanCode::kIntersection);
  if (pieces.empty()) return nullptr;
  bottom = std::move(*FindLargest(pieces));
  return StitchRegionVolume(top, bottom);
}

}  // namespace

VekRef<VekIPolyMesh> MatchRegionLoops(VekAdMfgSupportRegion& top, VekAdMfgSupportRegion& bottom,
                                      double negligible_area) {
  if (top.GetHoles().size() != bottom.GetHoles().size()) {
    FillLoneTriangularHoles(top, bottom, negligible_area);
    FillLoneTriangularHoles(bottom, top, negligible_area);
  }
  Fit fit = Fit::kTopEdited;
  // The number of rounds is fixed by the boundary before any edit: 8 edges allow at most 8. If the
  // last round still edits the top, the footprint is cut as for a mismatch.
  for (int walks_left = top.GetNbBoundaryEdges(); fit == Fit::kTopEdited && walks_left > 0; --walks_left) {
    const std::optional<std::vector<LoopPair>> pairs = PairLoops(top, bottom);
    if (!pairs) return nullptr;
    fit = FitPairs(*pairs, top, negligible_area);
  }
  return fit == Fit::kMatching ? StitchRegionVolume(top, bottom) : StitchToCutFootprint(top, bottom);
}

}  // namespace korvex::support
