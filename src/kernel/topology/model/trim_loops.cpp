/*
 * Lists the edges of a face's loops as trims in the parameter plane, each with its p-curve and a
 * shift. The shifts start at zero; on a closed or periodic surface the unwrapper then sets them,
 * first along U and then along V, so that trims which follow each other in a loop join up. The
 * result and the box of the outer loop are worked out on first demand and kept in the face's
 * outline, which the face's methods reach under `outline_lock_`.
 */
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/face.h>
#include <vek/topology/loop.h>

#include "topology/model/checks.h"
#include "topology/model/closure.h"
#include "topology/model/face_outline.h"

using namespace vek::topology;

namespace {

// Throws on an empty loop, which is what lets BoxOf and the unwrapper take the first trim without
// asking.
VekTrimLoop ListTrims(const VekFace& face, const VekLoop& loop) {
  if (loop.GetNbEdges() == 0) ThrowIncomplete(face, "has an empty loop");
  VekTrimLoop trims;
  trims.reserve(loop.GetNbEdges());
  for (const auto [edge, side] : loop.GetOrientedEdges()) {
    const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(face, side);
    if (!span) ThrowIncomplete(*edge, "has no p-curve on a face that it bounds");
    trims.push_back({edge, side, *span, {}});
  }
  return trims;
}

VekSurLimits BoxOf(const VekTrimLoop& trims) {
  VekSurLimits box = VekSurLimits::Between(trims.front().GetStartUV(), trims.front().GetEndUV());
  for (const VekTrim& trim : trims) {
    // The curve's own box knows nothing of the shift, so both of its corners are moved before they
    // are added.
    const VekSurLimits own = trim.span.curve->GetUVBox(trim.span.GetLimits());
    box = box.Union(own.Low() + trim.shift).Union(own.High() + trim.shift);
  }
  return box;
}

/// Shifts the trims of a face by whole periods of one parameter until they join up.
class Unwrapper {
 public:
  Unwrapper(const VekFace& face, VekSurDirection direction, double period)
      : face_(face), direction_(direction), period_(period) {}

  // The first trim of a loop stays put and each later one is joined to the trim before it, so the
  // trims must be taken in order. Whole loops are moved only after that.
  void Run(std::vector<VekTrimLoop>& loops) const {
    for (VekTrimLoop& trims : loops) {
      for (std::size_t i = 1; i < trims.size(); ++i) Join(trims[i - 1], trims[i]);
    }
    const VekCrvLimits limits = face_.GetSurface()->GetLimits()[direction_];
    const VekCrvLimits outer = BoxOf(loops.front())[direction_];
    // Brings the outer loop near the surface's own range. With a period of 10, limits 0 to 10 and
    // an outer middle of 17, the step of -12 rounds to -10 and the middle lands at 7.
    const double common = limits.Contains(outer.Middle()) ? 0 : PeriodsIn(limits.Middle() - outer.Middle());
    for (VekTrimLoop& trims : loops) {
      // A hole within the outer range stays there: in a band of several turns, no other period would do.
      const double middle = BoxOf(trims)[direction_].Middle();
      // `outer` was measured before any loop moved, so holes are compared with it unmoved and take
      // `common` on top. With a period of 10 and an outer range of 0 to 10, a hole with its middle
      // at 12 moves by -10 to 2.
      const double shift = common + (outer.Contains(middle) ? 0 : PeriodsIn(outer.Middle() - middle));
      for (VekTrim& trim : trims) trim.shift[direction_] += shift;
    }
  }

 private:
  /// The nearest whole number of periods.
  double PeriodsIn(double step) const { return period_ * std::round(step / period_); }

  // The shift is set, not added to, so `after` must still be unshifted in this direction. With a
  // period of 6, a trim that starts at 0 after one that ends at 6 has a jump of -6 and is shifted
  // by 6.
  void Join(const VekTrim& before, VekTrim& after) const {
    const double jump = after.GetStartUV()[direction_] - before.GetEndUV()[direction_];
    after.shift[direction_] = PeriodsIn((MeetAtPole(before, after) ? JumpAtPole(before, after) : 0) - jump);
  }

  // At a pole, a point and the one half a period further on coincide in space, here to within
  // twice the resolution. If either edge is a pole edge, its p-curve runs along the pole and plain
  // continuity holds.
  bool MeetAtPole(const VekTrim& before, const VekTrim& after) const {
    VekSurParam opposite = before.GetEndUV();
    opposite[direction_] += period_ / 2;
    const double diameter = face_.GetPoint(before.GetEndUV()).DistanceTo(face_.GetPoint(opposite));
    return diameter <= 2 * face_.GetFactory().GetResolution() && !before.edge->IsPole() && !after.edge->IsPole();
  }

  /// Continuity says nothing at a pole, but the outline must turn towards the face there, for at most a period.
  double JumpAtPole(const VekTrim& before, const VekTrim& after) const {
    const VekSurDirection across = VekOtherDirection(direction_);
    const double approach = before.GetEndUV()[across] - before.GetUV(before.span.At(0.99))[across];
    // Seen in the parameter plane, an outline with the face on its left runs towards falling U
    // along the top. So when U is unwrapped and the trim arrives with rising V, `left` is -1; a
    // negative face sense turns this round.
    const double left = (approach > 0) == (direction_ == VekSurDirection::kV) ? 1 : -1;
    const double way = left * face_.GetSense();
    const double given = way * (after.GetStartUV() - (before.GetEndUV() - before.shift))[direction_];
    if (std::abs(given - PeriodsIn(given)) > VekMathLooseEpsilon * period_) {
      // Folds the step into one period, counted along `way`. With a period of 4, `way` -1, an end
      // at 0 and a start at 1, `given` is -1 and folds to 3, so the jump is -3; Join then shifts
      // by -4 and the trim starts at -3.
      return way * (given - period_ * std::floor(given / period_));
    }
    // The two trims leave the pole the same way: the face is either a cusp or a full turn.
    return before.edge == after.edge || given > period_ / 2 ? way * period_ : 0;
  }

  const VekFace& face_;
  VekSurDirection direction_;
  double period_;
};

}  // namespace

// An elementary surface is judged by its period alone. Another surface without a period that
// closes within the resolution gets the span of its limits in place of one.
std::optional<double> vek::topology::FindClosure(const VekSurface& surface, VekSurDirection direction) {
  const std::optional<double> period = surface.GetPeriod(direction);
  if (period || surface.As<VekElementarySurface>()) return period;
  if (!surface.IsClosed(direction, surface.GetFactory().GetResolution())) return std::nullopt;
  return surface.GetLimits()[direction].Span();
}

VekSurParam VekTrim::GetUV(VekCrvParam param) const { return span.curve->EvalUV(param) + shift; }

// Returns a copy, so the caller's list does not depend on the lock once this returns.
std::vector<VekTrimLoop> VekFace::GetTrimLoops() const {
  const std::scoped_lock lock(outline_lock_);
  return GetOutline().GetTrimLoops(*this);
}

VekSurLimits VekFace::Get2DBoundingBox() const {
  const std::scoped_lock lock(outline_lock_);
  return GetOutline().Get2DBoundingBox(*this);
}

const std::vector<VekTrimLoop>& VekFace::Outline::GetTrimLoops(const VekFace& face) {
  if (trim_loops) return *trim_loops;
  if (face.loops_.empty()) ThrowIncomplete(face, "has no loop");
  std::vector<VekTrimLoop> loops;
  loops.reserve(face.loops_.size());
  for (const VekLoop* loop : face.loops_) loops.push_back(ListTrims(face, *loop));
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    if (const auto period = FindClosure(*face.surface_, direction)) Unwrapper(face, direction, *period).Run(loops);
  }
  // Stored only when complete: if an edge lacks its p-curve, the throw leaves nothing behind and
  // the next call starts afresh.
  return trim_loops.emplace(std::move(loops));
}

const VekSurLimits& VekFace::Outline::Get2DBoundingBox(const VekFace& face) {
  // Calls the outline's own GetTrimLoops, as the face's would take the lock a second time. Only
  // the outer loop counts towards the box.
  if (!box_2d) box_2d = BoxOf(GetTrimLoops(face).front());
  return *box_2d;
}
