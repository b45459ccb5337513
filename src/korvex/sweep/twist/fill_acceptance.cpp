/*
 * Decides whether a fill can be kept, by testing it against the two borders of its stretch. The
 * border test comes first and the size test second, and a fill that fails either goes to the
 * arena. The border test is itself a chain: both borders must lie on the fill, their vertices must
 * be vertices of its boundary, and its sides must link matching ends of open borders. Errors
 * caught from the lay-down and boundary operators count as a failed test and do not stop the run.
 */
#include "sweep/twist/fill_acceptance.h"

#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <array>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

VekBody* FillAcceptance::Accept(VekBody& fill, const std::array<const VekBody*, 2>& borders,
                                const VekBody* master) const {
  // A fill counts only where it can be sewn to what was kept: it must end on both borders of its stretch. One that
  // misses a border is a failed attempt like any other.
  if (!MeetsBorders(fill, borders)) {
    run_.arena.Hold(&fill, "FillTwist_Missed");
    return nullptr;
  }
  // Nor does one that runs far away from its stretch, as a fill does whose end conditions blow up.
  if (!StaysNearItsStretch(fill, borders, master)) {
    run_.arena.Hold(&fill, "FillTwist_Astray");
    return nullptr;
  }
  return &fill;
}

bool FillAcceptance::LaysDownOn(const VekBody& fill, std::initializer_list<const VekBody*> profiles) const {
  VekTopData top_data = run_.top_data.WithJournal(nullptr);
  for (const VekBody* profile : profiles) {
    VekLayDownOperator lay_down(run_.factory, top_data, *profile, fill);
    // The point tests on the boundary use this same tolerance, so the checks agree on what counts
    // as touching.
    lay_down.SetTolerance(run_.options.GetLayDownTolerance(run_.factory.GetTolerance()));
    const VekRef<VekError> error = VekCatch([&] { lay_down.Run(); });
    VekBody* laid = error ? nullptr : lay_down.GetResult();
    // The laid copy is removed before the verdict, so an early return leaves none behind. The
    // result can be the profile itself, which must stay.
    if (laid && laid != profile) run_.factory.Remove(laid);
    if (error || !lay_down.IsCompletelyLaidDown()) return false;
  }
  return true;
}

bool FillAcceptance::StaysNearItsStretch(const VekBody& fill, const std::array<const VekBody*, 2>& borders,
                                         const VekBody* master) {
  VekMathBox near = borders[0]->GetBoundingBox();
  near.AddInside(borders[1]->GetBoundingBox());
  // Without a master piece, the two borders alone set the box.
  if (master) near.AddInside(master->GetBoundingBox());
  // The allowance grows with the stretch: a box with a diagonal of 5 is inflated by 5.
  return near.Inflated(near.Diagonal()).IsContaining(fill.GetBoundingBox());
}

bool FillAcceptance::MeetsBorders(const VekBody& fill, const std::array<const VekBody*, 2>& borders) const {
  // Lying on the fill is necessary but not enough, since a border across the middle of the fill
  // would pass as well. The boundary tests below rule that out.
  if (!LaysDownOn(fill, {borders[0], borders[1]})) return false;
  std::vector<const VekEdge*> boundary_edges;
  for (VekDomain* domain : fill.GetDomains()) {
    // Only a domain of faces has a contour to compare with the borders.
    if (domain->GetDimension() != 2) continue;
    VekBody* boundary = nullptr;
    const VekRef<VekError> error =
        VekCatch([&] { boundary = &VekCreateTopBoundary(run_.factory, run_.top_data, fill, domain)->RunForResult(); });
    if (error || !boundary) return false;
    // The edges collected next belong to this body, so it has to outlive their use below.
    run_.arena.Hold(boundary);
    for (const VekEdge* edge : boundary->GetEdges()) boundary_edges.push_back(edge);
  }
  const double tolerance = run_.options.GetLayDownTolerance(run_.factory.GetTolerance());
  const auto on_boundary = [&](const VekMathPoint& point) {
    return std::ranges::any_of(boundary_edges, [&](const VekEdge* edge) {
      // Only the ends of boundary edges count. A border vertex that falls in the middle of a
      // boundary edge fails, because the fill has no vertex there to match it.
      return edge->GetStartPoint().DistanceTo(point) <= tolerance || edge->GetEndPoint().DistanceTo(point) <= tolerance;
    });
  };
  for (const VekBody* border : borders) {
    for (const VekEdge* edge : border->GetEdges()) {
      if (!on_boundary(edge->GetStartPoint()) || !on_boundary(edge->GetEndPoint())) return false;
    }
  }
  return JoinsEndsInOrder(boundary_edges, borders, tolerance);
}

bool FillAcceptance::JoinsEndsInOrder(const std::vector<const VekEdge*>& boundary_edges,
                                      const std::array<const VekBody*, 2>& borders, double tolerance) const {
  std::array<VekFrFCompositeCurveRef, 2> curves;
  for (int b = 0; b < 2; ++b) {
    // One closed border is enough to skip the test, as there is then no pair of ends to compare.
    if (IsAClosedWire(borders[b])) return true;
    curves[b] = run_.curves.TryCreateCCV(*borders[b], {});
    // A border that yields no curve cannot be checked, so the fill is refused.
    if (!curves[b]) return false;
  }
  return FillTwistJoinsBorderEnds(boundary_edges, {curves[0].Get(), curves[1].Get()}, tolerance);
}

}  // namespace korvex::sweep::refill

namespace korvex::sweep {

// Walks along the sides of the fill from each end of the first border until it reaches a border
// again, and requires the matching end of the second one there. A side may consist of several
// edges: from the start, one edge may lead to a point off both borders and the next from there to
// the second border's start.
bool FillTwistJoinsBorderEnds(const std::vector<const VekEdge*>& boundary,
                              const std::array<const VekFrFCompositeCurve*, 2>& borders, double tolerance) {
  const auto on_a_border = [&](const VekMathPoint& point) {
    return std::ranges::any_of(borders, [&](const VekFrFCompositeCurve* border) {
      return ComputeDistanceMinPtCcv(point, *border).distance <= tolerance;
    });
  };
  // The sides: boundary edges that do not run along a border.
  std::vector<const VekEdge*> sides;
  for (const VekEdge* edge : boundary) {
    // A side touches the borders with its ends, so only its middle tells it from an edge that runs
    // along one.
    if (!on_a_border(edge->GetMidPoint())) sides.push_back(edge);
  }
  for (const bool at_end : {false, true}) {
    VekMathPoint at = at_end ? borders[0]->GetEndPoint() : borders[0]->GetStartPoint();
    // Marking edges as used keeps the walk from turning back, and ends it after at most as many
    // steps as there are sides. Each of the two walks starts with all the sides unused.
    std::vector<bool> used(sides.size(), false);
    bool reached = false;
    while (!reached) {
      const auto meets = [&](std::size_t i) {
        return !used[i] && (sides[i]->GetStartPoint().DistanceTo(at) <= tolerance ||
                            sides[i]->GetEndPoint().DistanceTo(at) <= tolerance);
      };
      std::size_t next = 0;
      while (next < sides.size() && !meets(next)) ++next;
      // No unused side continues from here, so this end of the first border is not joined to
      // anything.
      if (next == sides.size()) return false;
      used[next] = true;
      const VekEdge& side = *sides[next];
      // Moves on to the far end of the side, whichever way the edge itself runs.
      at = side.GetStartPoint().DistanceTo(at) <= tolerance ? side.GetEndPoint() : side.GetStartPoint();
      reached = on_a_border(at);
    }
    const VekMathPoint wanted = at_end ? borders[1]->GetEndPoint() : borders[1]->GetStartPoint();
    // Stopping on a border is not enough: the walk may have come back to the first one, or reached
    // the wrong end of the second, as in a strip that crosses itself.
    if (at.DistanceTo(wanted) > tolerance) return false;
  }
  return true;
}

}  // namespace korvex::sweep
