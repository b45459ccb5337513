#include "wire/homogenization/extent.h"

#include <cmath>

#include "wire/homogenization/coupling.h"
#include "wire/homogenization/orientation.h"

namespace korvex::homogenization {
namespace {

constexpr double kProbeStep = 0.01;

struct End {
  double w;
  bool is_coupled = false;
  bool runs_like_first = true;
};

/// What was found a step to either side of an end. A side is -1 below its w and +1 above.
struct Probe {
  int wire_side = 0;         ///< where the wire goes on; 0 when it was found on neither
  int first_stray_side = 0;  ///< where the coupling met another part of the wire instead
  int stray_count = 0;
};

class ExtentMeasure {
 public:
  ExtentMeasure(const Workspace& space, int section)
      : space_(space),
        section_(section),
        curve_(*space.sections[section].curve),
        start_(Locate(curve_.GetStart(), -VekMathInfinite)),
        end_(Locate(curve_.GetEnd(), VekMathInfinite)) {}

  Extent Run(const VekMathInterval& limits) {
    if (!start_.is_coupled && !end_.is_coupled) return {};
    if (!start_.is_coupled) {
      FindSideOfLooseEnd(end_, start_);
    } else if (!end_.is_coupled) {
      FindSideOfLooseEnd(start_, end_);
    } else if (ConfirmEnds(limits)) {
      curve_.IsClosed() ? UnrollClosed() : SnapToClosureOfFirst();
    }
    return {{std::min(start_.w, end_.w), std::max(start_.w, end_.w)}, start_.w > end_.w};
  }

 private:
  End Locate(const VekFrFCCvParam& place, double beyond) const {
    const auto w = FindW(space_, section_, place);
    const VekMathPoint point = curve_.EvalPoint(place);
    if (!w || IsBeyondFirst(point, *w) || IsShadowed(point, *w)) return {beyond};
    return {*w, true, RunsLikeFirst(space_, section_, place, *w)};
  }

  /// A point past an end of a bent first wire may still lie in the plane of a distant part of it.
  bool IsBeyondFirst(const VekMathPoint& point, double w) const {
    const VekFrFMovingFrame* frame = space_.frame;
    if (!frame) return false;
    if (frame->GetType() == VekMovingFrameType::kParallelToPlane && space_.levels.trusts_parallel_planes) return false;
    const VekFrFCompositeCurve& first = *space_.sections[0].curve;
    const double to_ends = std::min(point.DistanceTo(first.GetStartPoint()), point.DistanceTo(first.GetEndPoint()));
    return point.DistanceTo(frame->EvalPoint(w)) > to_ends + space_.GetTolerance().CoarseLength();
  }

  /// Whether the plane of an end belongs to another part of the wire, as it does to an earlier turn of a coil.
  bool IsShadowed(const VekMathPoint& point, double w) const {
    const auto place = space_.frame ? FindPlace(space_, w, section_) : std::nullopt;
    if (!place) return false;
    const VekMathPoint origin = space_.frame->EvalPoint(w);
    return curve_.EvalPoint(*place).DistanceTo(origin) <
           point.DistanceTo(origin) - space_.GetTolerance().CoarseLength();
  }

  bool IsStray(const End& end, const VekFrFCCvParam& place, double w) const {
    if (!space_.levels.probes_direction || section_ == 0) return false;
    if (IdenticalParameters(space_, end.w, 0) || IdenticalParameters(space_, end.w, 1)) return false;
    if (RunsLikeFirst(space_, section_, place, w) != end.runs_like_first) return true;
    // On a coil the plane also cuts the next turn, which runs the same way but belongs to another w.
    const bool has_loose_end = !start_.is_coupled || !end_.is_coupled;
    return has_loose_end && std::abs(FindW(space_, section_, place).value_or(VekMathInfinite) - w) > kProbeStep / 2;
  }

  Probe ProbeAround(const End& end) const {
    Probe probe;
    const int first_side = end.w < kProbeStep ? 1 : -1;
    for (const int side : {first_side, -first_side}) {
      const double w = end.w + side * kProbeStep;
      const auto place = FindPlace(space_, w, section_);
      if (!place) continue;
      if (!IsStray(end, *place, w)) return {side};
      if (probe.stray_count++ == 0) probe.first_stray_side = side;
    }
    return probe;
  }

  void FindSideOfLooseEnd(End& coupled, End& loose) const {
    const Probe probe = ProbeAround(coupled);
    if (probe.wire_side == 0 && probe.stray_count == 0) {
      ThrowOutsideProjection(VekText("wire ", section_ + 1, " faces the first only at its end"));
    }
    if (probe.stray_count == 2 && space_.levels.probes_both_ends) {
      coupled.w = -loose.w;
    } else {
      loose.w = (probe.wire_side != 0 ? probe.wire_side : probe.first_stray_side) * VekMathInfinite;
    }
  }

  /// Lets go of an end that has other parts of the wire on both sides of it. Returns whether both ends hold.
  bool ConfirmEnds(const VekMathInterval& limits) {
    if (!space_.levels.probes_both_ends || section_ == 0) return true;
    const auto is_false = [&](const End& end) {
      return IdenticalParameters(space_, end.w, limits.Clamp(end.w)) && ProbeAround(end).stray_count == 2;
    };
    const bool start_is_false = is_false(start_);
    const bool end_is_false = is_false(end_);
    if (start_is_false) start_.w = end_.runs_like_first ? -VekMathInfinite : VekMathInfinite;
    if (end_is_false) end_.w = start_is_false ? -start_.w : (start_.runs_like_first ? 1 : -1) * VekMathInfinite;
    return !start_is_false && !end_is_false;
  }

  bool IsAtClosure(double w) const { return IdenticalParameters(space_, w, 0) || IdenticalParameters(space_, w, 1); }

  void UnrollClosed() {
    if (!IsAtClosure(start_.w) || !IdenticalParameters(space_, start_.w, end_.w)) return;
    start_.w = 0;
    end_.w = 1;
  }

  /// The closure of the first wire is both 0 and 1: an open wire's direction tells which of them its end is at.
  void SnapToClosureOfFirst() {
    if (start_.runs_like_first != end_.runs_like_first || IsAtClosure(start_.w) == IsAtClosure(end_.w)) return;
    if (!IsFirstSeenClosed(space_)) return;
    if (IsAtClosure(start_.w)) {
      start_.w = start_.runs_like_first ? 0 : 1;
    } else {
      end_.w = end_.runs_like_first ? 1 : 0;
    }
  }

  const Workspace& space_;
  const int section_;
  const VekFrFCompositeCurve& curve_;
  End start_;
  End end_;
};

}  // namespace

Extent MeasureExtent(const Workspace& space, int section, const VekMathInterval& limits) {
  return ExtentMeasure(space, section).Run(limits);
}

}  // namespace korvex::homogenization
