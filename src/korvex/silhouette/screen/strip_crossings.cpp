// How the arcs of the current loop pass through a thin strip of the parameter plane.

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "silhouette/screen/loop_utilities.h"

namespace korvex::silhouette {
namespace {

// The coordinate across the strip, which decides the side of a point: u when the strip is narrow
// in u, otherwise v.
double Narrowed(const VekSurParam& point, VekSilhStripMode mode) {
  return mode == VekSilhStripMode::kNarrowU ? point.u : point.v;
}

// The side that a side line bounds: the low one below, the high one above.
VekSilhStripSide SideBeyond(int side_line) {
  return side_line == 0 ? VekSilhStripSide::kBelow : VekSilhStripSide::kAbove;
}

}  // namespace

// Both side lines belong to the strip, widened by Null(), so a point on a line or a hair outside
// it counts as within. A loop that merely ends on a side line is therefore not taken to have left
// the strip.
VekSilhStripSide VekTopLoopUtilOper::SideOf(const VekSurParam& point) const {
  const VekCrvLimits across = mode_ == VekSilhStripMode::kNarrowU ? strip_.u : strip_.v;
  const double value = Narrowed(point, mode_);
  if (value < across.low - Null()) return VekSilhStripSide::kBelow;
  if (value > across.high + Null()) return VekSilhStripSide::kAbove;
  return VekSilhStripSide::kWithin;
}

// The coordinate that Narrowed leaves out. The low and high of a crossing record are measured in
// it.
double VekTopLoopUtilOper::Along(const VekSurParam& point) const {
  return mode_ == VekSilhStripMode::kNarrowU ? point.v : point.u;
}

// The value is a curve parameter for an arc and a ratio for a straight segment; the hits of one
// portion share one kind, as each portion clears the list first. The number counts from 1 in order
// of insertion and settles ties in the sort.
void VekTopLoopUtilOper::AddHit(double value, int side_line) {
  hits_.push_back({value, static_cast<int>(hits_.size()) + 1, side_line});
}

// The record starts as a single position, low equal to high, and grows through Widen. The returned
// reference holds until the next record is added, since growth of the vector may move its
// elements.
VekSilhStripCrossing& VekTopLoopUtilOper::AddStripCrossing(VekSilhCrossingKind kind, double position) {
  crossings_.push_back({kind, static_cast<int>(crossings_.size()) + 1, flag_, position, position});
  return crossings_.back();
}

void VekTopLoopUtilOper::Widen(VekSilhStripCrossing& crossing, double position) const {
  crossing.low = std::min(crossing.low, position);
  crossing.high = std::max(crossing.high, position);
}

// Walks the loop arc by arc and appends one record for each passage through the strip, tagged with
// the flag. Records already in the list stay, so the size on entry marks where this call's records
// begin. An empty loop fails before any state changes.
VekStatus VekTopLoopUtilOper::ComputeStripCrossings(const VekSurLimits& strip, VekSilhStripMode mode, int flag) {
  if (loop_.empty()) return kVekFail;
  strip_ = strip;
  mode_ = mode;
  flag_ = flag;
  const std::size_t before = crossings_.size();
  const VekCrvLimits across = mode == VekSilhStripMode::kNarrowU ? strip.u : strip.v;
  End first_start{};
  End previous_end{};
  VekStatus status = kVekOk;
  for (std::size_t i = 0; i < loop_.size() && status == kVekOk; ++i) {
    const VekSilhLoopArc& arc = loop_[i];
    End start{arc.UV(arc.start), VekSilhStripSide::kWithin};
    End end{arc.UV(arc.end), VekSilhStripSide::kWithin};
    // The arc's extent across the strip, from its box: samples could step over an extreme that reaches the strip.
    const VekCrvLimits extent = mode == VekSilhStripMode::kNarrowU ? arc.box.u : arc.box.v;
    std::array<bool, 2> reaches = {false, false};
    // An arc whose whole box lies beyond one side line needs no intersection. With a strip from 2
    // to 3 and a box from 0 to 1, both ends are below, no line is reached, and the arc is skipped.
    if (extent.high < across.low - Null()) {
      start.side = end.side = VekSilhStripSide::kBelow;
    } else if (extent.low > across.high + Null()) {
      start.side = end.side = VekSilhStripSide::kAbove;
    } else {
      start.side = SideOf(start.point);
      end.side = SideOf(end.point);
      // With both ends on one side, the arc can still bulge to a line, so the box decides for each
      // line. For a strip from 2 to 3, ends below and a box from 0 to 2.5, the low line is
      // intersected and the high one is not.
      if (start.side == end.side) {
        reaches[0] = extent.low <= across.low + Null() && extent.high >= across.low - Null();
        reaches[1] = extent.high >= across.high - Null() && extent.low <= across.high + Null();
      } else {
        reaches = {true, true};
      }
    }
    if (i == 0) first_start = start;
    // Where one arc ends on another side than the next one starts, the gap is bridged by a
    // straight segment, so that the change of side is recorded. This must come before the arc
    // itself, because records follow the order of the walk.
    if (i > 0 && start.side != previous_end.side) status = ProcessSegment(previous_end, start);
    // An arc that starts within is processed even if it reaches neither line, since it still
    // lengthens the current passage.
    if (status == kVekOk && (start.side == VekSilhStripSide::kWithin || reaches[0] || reaches[1]))
      status = ProcessArc(arc, start, end, reaches);
    previous_end = end;
  }
  // Closes the loop: the last end is joined to the first start in the same way as neighbouring
  // arcs.
  if (status == kVekOk && previous_end.side != first_start.side) status = ProcessSegment(previous_end, first_start);
  // A loop that starts inside the strip has its first and last records on one passage.
  if (first_start.side == VekSilhStripSide::kWithin && crossings_.size() >= before + 2) {
    // Suppose the loop starts within and leaves above, then comes back from below to its start.
    // The first record holds the exit and the last one the entry; merged, they cover both ranges
    // and become a passage through. The last record is then dropped so that the passage is not
    // counted twice.
    VekSilhStripCrossing& first = crossings_[before];
    const VekSilhStripCrossing last = crossings_.back();
    first.low = std::min(first.low, last.low);
    first.high = std::max(first.high, last.high);
    if (first.kind == VekSilhCrossingKind::kUnknown) {
      first.kind = last.kind;
    } else if (last.kind != VekSilhCrossingKind::kUnknown && last.kind != first.kind) {
      first.kind = VekSilhCrossingKind::kThrough;
    }
    crossings_.pop_back();
  }
  return status;
}

VekStatus VekTopLoopUtilOper::ProcessArc(const VekSilhLoopArc& arc, const End& start, const End& end,
                                         std::array<bool, 2> reaches) {
  hits_.clear();
  // A straight p-curve needs no general intersection: its end points give the crossings by ratio.
  if (arc.pcurve->As<VekPLine>()) return ProcessSegment(start, end);
  const VekCrvLimits limits = VekCrvLimits::Between(arc.start, arc.end);
  for (int side_line = 0; side_line < 2; ++side_line) {
    if (!reaches[side_line] || !strip_lines_[side_line]) continue;
    const VekPLine* line = strip_lines_[side_line];
    // An arc that a face sees whole periods away meets the side line moved back by as much, in the p-curve's own
    // period.
    VekPLine* moved = nullptr;
    if (arc.shift.u != 0 || arc.shift.v != 0) {
      const VekCrvLimits along = line->GetLimits();
      // Only the line moves, not the arc, so the parameters found remain valid for arc.UV. With a
      // shift of 6 in u, a side line at u = 7 is intersected at u = 1.
      moved = factory_.CreatePLine(const_cast<VekSurface&>(*strip_support_), line->EvalUV(along.low) - arc.shift,
                                   line->EvalUV(along.high) - arc.shift);
      line = moved;
    }
    const auto remove = [this](VekPLine* made) { factory_.Remove(made); };
    // The temporary line is removed at the end of each pass, also when the intersection throws.
    // For an unshifted arc the pointer is null and the deleter does not run, so the strip's own
    // line is left alone.
    const std::unique_ptr<VekPLine, decltype(remove)> made(moved, remove);
    const VekCurveCurveIntersection meeting =
        VekCreateIntersection(*arc.pcurve, limits, *line, line->GetLimits(), tolerance_.Resolution());
    for (const VekCurveCurveIntersection::Point& point : meeting.points)
      RecordArcHit(arc, point.first_param, side_line);
    // An arc that runs along the side line meets it from the start of the stretch to its end.
    for (const VekCurveCurveIntersection::Overlap& overlap : meeting.overlaps) {
      RecordArcHit(arc, overlap.first_limits.low, side_line);
      RecordArcHit(arc, overlap.first_limits.high, side_line);
    }
  }
  return ClassifyPortion(start, end, &arc);
}

// Ends on one side give no hits, because a straight segment cannot leave and return. Otherwise a
// side line is hit when an end lies beyond it. For a strip from 2 to 3 and a segment from 1 to 5,
// the ratios are 0.25 and 0.5; from 2.5 to 5, only the high line is hit, at 0.2.
VekStatus VekTopLoopUtilOper::ProcessSegment(const End& start, const End& end) {
  hits_.clear();
  if (start.side != end.side) {
    const VekCrvLimits across = mode_ == VekSilhStripMode::kNarrowU ? strip_.u : strip_.v;
    const double from = Narrowed(start.point, mode_);
    const double difference = Narrowed(end.point, mode_) - from;
    for (int side_line = 0; side_line < 2; ++side_line) {
      const VekSilhStripSide side = SideBeyond(side_line);
      if (start.side != side && end.side != side) continue;
      const double position = side_line == 0 ? across.low : across.high;
      // Ends a hair apart can still fall on different sides of the tolerance; the hit is then put
      // at the start instead of dividing by almost nothing.
      const double ratio = std::abs(difference) <= Null() ? 0 : (position - from) / difference;
      RecordSegmentHit(start.point, end.point, ratio, side_line);
    }
  }
  return ClassifyPortion(start, end, nullptr);
}

void VekTopLoopUtilOper::RecordArcHit(const VekSilhLoopArc& arc, double param, int side_line) {
  AddHit(param, side_line);
  if (!test_.active || test_.on_loop) return;
  const VekSurParam uv = arc.UV(param);
  const double converted = mode_ == VekSilhStripMode::kNarrowU ? test_.converted.u : test_.converted.v;
  // A cheap test first: a hit too far from the test point across the strip spares the distance
  // computation.
  if (std::abs(Narrowed(uv, mode_) - Narrowed(test_.uv, mode_)) > converted + Null()) return;
  const VekRef<VekError> failure = VekCatch([&] {
    const VekCurveFoot foot =
        VekCreateDistanceMin(test_.position, *arc.pcurve, VekCrvLimits::Between(arc.start, arc.end));
    if (foot.distance < test_.tolerance + Null()) test_.on_loop = true;
  });
  (void)failure;  // a point whose distance cannot be measured is simply not on the loop
}

void VekTopLoopUtilOper::RecordSegmentHit(const VekSurParam& start, const VekSurParam& end, double ratio,
                                          int side_line) {
  AddHit(ratio, side_line);
  if (!test_.active || test_.on_loop) return;
  const VekSurParam at = start + (end - start) * ratio;
  const double converted = mode_ == VekSilhStripMode::kNarrowU ? test_.converted.u : test_.converted.v;
  if (std::abs(Narrowed(at, mode_) - Narrowed(test_.uv, mode_)) > converted + Null()) return;
  // The point's foot on the segment, through its longer side.
  const VekSurParam delta = end - start;
  // Dividing by the longer side keeps the ratio stable on segments nearly parallel to an axis.
  // From (0, 0) to (4, 1) with the test point at (2, 0.6), t is 0.5 and the foot (2, 0.5). A
  // segment of no length gives a value that is not finite and is left out below.
  double t =
      std::abs(delta.u) >= std::abs(delta.v) ? (test_.uv.u - start.u) / delta.u : (test_.uv.v - start.v) / delta.v;
  if (!std::isfinite(t)) return;
  if (std::abs(t) <= Null()) t = 0;
  if (std::abs(t - 1) <= Null()) t = 1;
  const VekSurParam foot = start + delta * t;
  if (std::abs(foot.u - test_.uv.u) > test_.converted.u + Null() ||
      std::abs(foot.v - test_.uv.v) > test_.converted.v + Null())
    return;
  if (test_.support->EvalPoint(foot).DistanceTo(test_.position) < test_.tolerance + Null()) test_.on_loop = true;
}

// Walks the hits in the direction of the loop, tracking the side, and opens, widens or classifies
// records. For a segment from below to above, the first hit opens a record of the lower kind, and
// the second widens it and turns it into a passage through.
VekStatus VekTopLoopUtilOper::ClassifyPortion(const End& start, const End& end, const VekSilhLoopArc* arc) {
  std::stable_sort(hits_.begin(), hits_.end(), [](const VekSilhStripHit& a, const VekSilhStripHit& b) {
    return a.value < b.value || (a.value == b.value && a.number < b.number);
  });
  if (start.side == VekSilhStripSide::kWithin) {
    // A start within continues the passage that the previous portion left open. A last record with
    // another flag belongs to another strip, so a new one of unknown kind is opened.
    if (crossings_.empty() || crossings_.back().flag != flag_) {
      AddStripCrossing(VekSilhCrossingKind::kUnknown, Along(start.point));
    } else {
      Widen(crossings_.back(), Along(start.point));
    }
  }
  const bool decreasing = arc && arc->start > arc->end;
  // The sort is by rising parameter, but an arc may be run from its higher parameter to its lower
  // one; the hits must follow the run.
  if (decreasing) std::reverse(hits_.begin(), hits_.end());
  const auto point_at = [&](double value) {
    return arc ? arc->UV(value) : start.point + (end.point - start.point) * value;
  };
  VekSilhStripSide current = start.side;
  for (std::size_t k = 0; k < hits_.size(); ++k) {
    const VekSilhStripHit& hit = hits_[k];
    VekSilhStripSide after = end.side;
    if (k + 1 < hits_.size()) {
      const VekSilhStripHit& next = hits_[k + 1];
      // Between hits on different side lines the path is within the strip. Between two hits on the
      // same line an arc may be on either side of it, so its midpoint decides.
      if (next.side_line != hit.side_line) {
        after = VekSilhStripSide::kWithin;
      } else if (!arc) {
        return kVekFail;  // a straight segment meets a line once
      } else {
        after = SideOf(arc->UV(0.5 * (hit.value + next.value)));
      }
    }
    // A touch from outside, where the side stays the same, leaves no record. Within the strip, a
    // touch still widens the current one.
    if (after != current || current == VekSilhStripSide::kWithin) {
      const double position = Along(point_at(hit.value));
      VekSilhStripCrossing* crossing = nullptr;
      if (current == VekSilhStripSide::kWithin && !crossings_.empty()) {
        crossing = &crossings_.back();
        Widen(*crossing, position);
      } else {
        crossing = &AddStripCrossing(CrossingKindOf(current), position);
      }
      if (crossing->kind == VekSilhCrossingKind::kUnknown) {
        crossing->kind = CrossingKindOf(after);
      } else if (after != VekSilhStripSide::kWithin && CrossingKindOf(after) != crossing->kind) {
        crossing->kind = VekSilhCrossingKind::kThrough;
      }
      current = after;
    }
  }
  // The sides differ but no hit was found, which can happen for a curved arc. The end point stands
  // in for the missing hit, and a jump over the whole strip takes in the start as well.
  if (start.side != end.side && start.side != VekSilhStripSide::kWithin && hits_.empty()) {
    VekSilhStripCrossing& crossing = AddStripCrossing(CrossingKindOf(end.side), Along(end.point));
    if (end.side != VekSilhStripSide::kWithin) {
      crossing.kind = VekSilhCrossingKind::kThrough;
      Widen(crossing, Along(start.point));
    }
  }
  if (end.side == VekSilhStripSide::kWithin && !crossings_.empty()) Widen(crossings_.back(), Along(end.point));
  // The test point also counts as on the loop when its position along the strip falls in the range
  // of a record. This runs after the widening above, so that it sees the full range of this
  // portion.
  if (test_.active && !test_.on_loop) {
    const double position = Along(test_.uv);
    for (const VekSilhStripCrossing& crossing : crossings_) {
      if (position >= crossing.low - Null() && position <= crossing.high + Null()) test_.on_loop = true;
    }
  }
  return kVekOk;
}

}  // namespace korvex::silhouette
