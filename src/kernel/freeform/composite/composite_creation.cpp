/*
 * Makes new composite curves from arcs, from edges or from other composite curves: whole, cut,
 * reversed, packed, cloned or with repeated curves separated. Each builder fills or copies a list
 * of arcs, leaves the original's arcs as they are and ends in the overload that takes a list,
 * where the constructor refuses an empty list or a malformed arc. Where a clone manager is at work
 * the order is fixed: add the objects, run, then look up the images by the original pointers.
 */
#include <vek/base/error.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>

#include <ranges>
#include <unordered_set>

#include "freeform/composite/arc_path.h"

namespace {

/// Appends the arcs from one place to a later one, but for end parts of no length.
void AppendStretch(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& start, const VekFrFCCvParam& end,
                   std::vector<VekFrFArc>& arcs) {
  for (int index = start.index; index <= end.index; ++index) {
    const VekFrFCCvParam from = index == start.index ? start : curve.GetArcStart(index);
    const VekFrFCCvParam to = index == end.index ? end : curve.GetArcEnd(index);
    // Inner arcs go in whole and untested; only the two end parts can be dropped. A stretch from
    // the end of arc 1 to the middle of arc 3 gives all of arc 2 and the first half of arc 3.
    if ((index == start.index || index == end.index) && !curve.IsAfter(to, from)) continue;
    arcs.push_back(curve.GetArc(index));
    arcs.back().limits = VekCrvLimits::Between(from.param, to.param);
  }
}

/// Lengthens an arc by the next if that goes on from its end on the same curve and the same support.
bool TryToAbsorb(VekFrFArc& arc, const VekFrFArc& next, const VekTolerance& tolerance) {
  if (arc.curve.Get() != next.curve.Get() || arc.pcurve.Get() != next.pcurve.Get() ||
      arc.orientation != next.orientation || arc.normal_sign != next.normal_sign || arc.domain != next.domain) {
    return false;
  }
  const auto period = arc.curve->GetPeriod();
  // Moves the next arc by whole periods to meet the end of this one. With period 10, an arc that
  // ends at 10 and a next one from 0 to 3 give a shift of 10 and joined limits that end at 13.
  const double shift = period ? VekNearestPeriodic(next.GetStart(), arc.GetEnd(), *period) - next.GetStart() : 0;
  if (std::abs(next.GetStart() + shift - arc.GetEnd()) > tolerance.SmallLength()) return false;
  if (arc.pcurve && (shift != 0 || arc.edge_curve.Get() != next.edge_curve.Get())) return false;
  const VekCrvLimits joined = VekCrvLimits::Between(arc.GetStart(), next.GetEnd() + shift);
  // Arcs that together make more than one turn stay apart: with period 10, 0 to 6 and 6 to 12
  // would span 12.
  if (period && joined.Span() > *period + tolerance.SmallLength()) return false;
  // Changes start only once all tests have passed, so a refusal leaves the arc as it was.
  arc.limits = joined;
  if (arc.edge_curve.Get() != next.edge_curve.Get()) arc.edge_curve = nullptr;
  return true;
}

/// Puts an arc on a clone of its curve.
void MoveOntoClone(VekFrFArc& arc, VekGeoFactory& factory) {
  VekCloneManager manager(factory, VekCloneManager::Depth::kShareGeometry);
  // Must be worked out before the arc moves, as it asks about the original curve: whether that is
  // a member of the edge curve, but neither its reference curve nor the edge curve itself.
  // Otherwise the arc keeps its edge curve uncloned.
  const bool has_other_param = arc.edge_curve && arc.edge_curve->Contains(*arc.curve) &&
                               arc.curve.Get() != &arc.edge_curve->GetRefCurve() &&
                               arc.curve.Get() != arc.edge_curve.Get();
  manager.Add(*arc.curve);
  // The clone needs an edge curve that it is a member of, to reach the parameters of the other members.
  if (has_other_param) manager.Add(*arc.edge_curve);
  manager.Run();
  arc.curve = manager.ReadImage(arc.curve.Get());
  if (has_other_param) arc.edge_curve = manager.ReadImage(arc.edge_curve.Get());
}

}  // namespace

VekFrFCompositeCurveRef CreateCompositeCurve(std::vector<VekFrFArc> arcs, bool closed) {
  return VekMakeRef<VekFrFCompositeCurve>(std::move(arcs), closed);
}

VekFrFCompositeCurveRef CreateCompositeCurve(std::span<const VekOrientedEdge> edges, bool closed) {
  std::vector<VekFrFArc> arcs;
  arcs.reserve(edges.size());
  for (const auto& [edge, sign] : edges) {
    if (!edge) VekThrow<VekFrFOpeInputError>("FrFOpeInBadArc", "an edge of a composite curve is null");
    arcs.push_back(VekFrFArc::Of(*edge, sign));
  }
  return CreateCompositeCurve(std::move(arcs), closed);
}

VekFrFCompositeCurveRef CreateCompositeCurve(const VekFrFCompositeCurve& original) {
  return CreateCompositeCurve(original.GetArcs(), original.IsClosed());
}

VekFrFCompositeCurveRef CreateCompositeCurve(const VekFrFCompositeCurve& original, const VekFrFCCvLimits& stretch) {
  const bool is_whole =
      original.AreEqual(stretch.start, original.GetStart()) && original.AreEqual(stretch.end, original.GetEnd());
  std::vector<VekFrFArc> arcs;
  // A stretch may run through the closure: with four arcs, from the middle of arc 3 to the middle
  // of arc 0 gives the second half of arc 3, then the first half of arc 0. On an open curve such a
  // stretch yields no arc, and the constructor throws.
  if (original.IsClosed() && original.IsAfter(stretch.start, stretch.end)) {
    AppendStretch(original, stretch.start, original.GetEnd(), arcs);
    AppendStretch(original, original.GetStart(), stretch.end, arcs);
  } else {
    AppendStretch(original, stretch.start, stretch.end, arcs);
  }
  return CreateCompositeCurve(std::move(arcs), is_whole && original.IsClosed());
}

VekFrFCompositeCurveRef CreateCompositeCurve_InvertCcv(const VekFrFCompositeCurve& original) {
  std::vector<VekFrFArc> arcs;
  arcs.reserve(original.GetArcs().size());
  // Both the order and each arc have to be turned round, or the end of one arc would no longer
  // meet the start of the next.
  for (const VekFrFArc& arc : original.GetArcs() | std::views::reverse) arcs.push_back(arc.Reversed());
  return CreateCompositeCurve(std::move(arcs), original.IsClosed());
}

VekFrFCompositeCurveRef CreateCompositeCurve_PackCcv(const VekFrFCompositeCurve& original) {
  std::vector<VekFrFArc> arcs;
  for (const VekFrFArc& arc : original.GetArcs()) {
    // Comparing with the last arc kept lets a whole run merge: 0 to 2, 2 to 5 and 5 to 7 on one
    // curve become 0 to 7. The last arc is not merged with the first through the closure.
    if (arcs.empty() || !TryToAbsorb(arcs.back(), arc, original.GetTolerance())) arcs.push_back(arc);
  }
  return CreateCompositeCurve(std::move(arcs), original.IsClosed());
}

VekFrFCompositeCurveRef VekCloneCompositeCurve(const VekFrFCompositeCurve& original, VekCloneManager& manager) {
  VekFactoryScope scope(manager.GetFactory());
  std::vector<VekFrFArc> arcs = original.GetArcs();
  for (const VekFrFArc& arc : arcs) {
    manager.Add(*arc.curve);
    if (arc.edge_curve) manager.Add(*arc.edge_curve);
    if (arc.pcurve) manager.Add(*arc.pcurve);
  }
  manager.Run();
  for (VekFrFArc& arc : arcs) {
    arc.curve = manager.ReadImage(arc.curve.Get());
    arc.edge_curve = manager.ReadImage(arc.edge_curve.Get());
    arc.pcurve = manager.ReadImage(arc.pcurve.Get());
    // A mirror swaps handedness, so the sign of the normal turns; 0 stays 0.
    if (manager.IsMirror()) arc.normal_sign = static_cast<VekOrientation>(-arc.normal_sign);
  }
  return CreateCompositeCurve(std::move(arcs), original.IsClosed());
}

VekFrFSeparatedCurves VekSeparateCurves(const VekFrFCompositeCurve& original) {
  VekFactoryScope scope(original.GetFactory());
  std::vector<VekFrFArc> arcs = original.GetArcs();
  std::vector<VekCurve*> created;
  std::unordered_set<const VekCurve*> used;
  for (VekFrFArc& arc : arcs) {
    // The first arc on a curve keeps it and each later one gets a clone: curves A, B, A, A lead to
    // two clones.
    if (used.insert(arc.curve).second) continue;
    MoveOntoClone(arc, original.GetFactory());
    created.push_back(arc.curve);
  }
  // The clones evaluate as their originals do: what the original's path has worked out holds for the copy.
  if (!created.empty()) original.GetPath()->HandFindingsToCopy(arcs, original.IsClosed());
  return {CreateCompositeCurve(std::move(arcs), original.IsClosed()), std::move(created)};
}
