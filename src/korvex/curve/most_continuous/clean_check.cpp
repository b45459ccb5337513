/*
 * Judges a clean by comparing the junctions of a wire before and after it. CompareJunctions walks
 * the edges of the input, asks the clean what became of each, and counts along the edges of the
 * result to pair the junctions that survive. Where edges in a row were removed, the gap left there
 * is weighed against the chord of the first of them.
 */
#include "curve/most_continuous/clean_check.h"

#include <korvex/curve/clean_curve.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace korvex::curve {
namespace {

constexpr double kMaxGapGrowth = 5;  // in resolutions
constexpr double kMaxShareOfRemovedChord = 0.9;

std::vector<VekFrFJunction> InnerJunctionsOf(const VekWire& wire) {
  std::vector<VekFrFArc> arcs;
  for (const auto [edge, orientation] : wire.GetOrientedEdges()) arcs.push_back(VekFrFArc::Of(*edge, orientation));
  return VekCurveGContinuity(arcs, false, VekFrFContinuityThresholds(wire.GetFactory().GetTolerance()));
}

void Compare(const VekFrFJunction& before, const VekFrFJunction& after, CleanDeviations& deviations) {
  // A gap that closed counts like one that opened: going from 0.003 to 0.001 is a change of 0.002.
  deviations.max_g0 = std::max(deviations.max_g0, std::abs(after.gap - before.gap));
  deviations.max_g1 = std::max(deviations.max_g1, std::abs(after.angle - before.angle));
  deviations.max_g2 = std::max(deviations.max_g2, std::abs(after.curvature_ratio - before.curvature_ratio));
}

void CheckRemoval(const VekEdge& removed, const VekFrFJunction& after, CleanDeviations& deviations) {
  const double chord = removed.GetStartVertex()->GetPosition().DistanceTo(removed.GetEndVertex()->GetPosition());
  deviations.max_merged_vertex_gap = std::max(deviations.max_merged_vertex_gap, after.gap);
  // With a resolution of 0.001 and a chord of 0.01, a gap above 0.009 degrades the result; for a
  // chord of 0.0005 the resolution is the limit.
  deviations.is_degraded |= after.gap > std::max(removed.GetFactory().GetResolution(), kMaxShareOfRemovedChord * chord);
}

}  // namespace

CleanDeviations CompareJunctions(VekTopCleanCrvOperator& clean, const VekWire& input, const VekWire& result) {
  const std::vector<VekFrFJunction> before = InnerJunctionsOf(input);
  const std::vector<VekFrFJunction> after = InnerJunctionsOf(result);
  const int nb_after = static_cast<int>(after.size());
  CleanDeviations deviations;
  int nb_passed = 0;  // edges of the result
  const VekEdge* last_image = nullptr;
  bool follows_removal = false;
  for (int rank = 1; rank <= input.GetNbEdges(); ++rank) {
    const VekEdge& edge = *input.GetEdge(rank);
    int kind = VekTopCleanCrvOperator::kAlone;
    VekEdge* image = nullptr;
    clean.GetEdgeDescendance(&edge, kind, image);
    const bool is_removed = kind == VekTopCleanCrvOperator::kDisappeared;
    if (is_removed) {
      ++deviations.nb_removed_edges;
      // An edge removed at the start or end has no junction of that rank, so the nearest one is
      // taken: with two junctions, ranks 0 and 3 become 1 and 2.
      if (!follows_removal && nb_after > 0)
        CheckRemoval(edge, after[std::clamp(nb_passed, 1, nb_after) - 1], deviations);
    } else if (!image || image != last_image) {
      // Edges that went into one edge have no junction between them any more.
      if (!follows_removal && nb_passed >= 1 && nb_passed <= nb_after) {
        // If B and C of the edges A, B, C, D merge, B compares A-B with the first new junction, C
        // is skipped, and D compares C-D with the second.
        Compare(before[rank - 2], after[nb_passed - 1], deviations);
      }
      ++nb_passed;
      last_image = image;
    }
    follows_removal = is_removed;
  }
  deviations.is_degraded |= deviations.max_g0 > kMaxGapGrowth * input.GetFactory().GetResolution();
  return deviations;
}

}  // namespace korvex::curve
