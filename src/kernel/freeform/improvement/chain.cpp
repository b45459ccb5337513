/*
 * Prepares a sequence of curve pieces for improvement by working out what has to change where they
 * meet. Pieces become links, small ones may be dropped, and the rest are cut into segments that
 * are smooth inside. Between neighbouring segments a joint records whether a gap, a kink or a
 * curvature jump is to be repaired and whether the two sides merge. Joints and anchors point into
 * the stored segments, so cutting must be finished before they are made. Segments linked by
 * merging joints are finally handed out as groups.
 */
#include "freeform/improvement/chain.h"

#include <vek/base/error.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/improvement/localizer.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces/surface.h>

#include "geometry/operators/sampling.h"

#include <algorithm>
#include <unordered_set>

namespace vek::freeform {
namespace {

using enum VekFrFArcEnd;
using Improvement = VekCurvesImprovement;

/// A kink this small, in radians, does not keep two curves from merging even where kinks are not repaired.
constexpr double kNegligibleAngle = 1e-4;

bool IsConic(const VekCurve& curve) { return curve.AsEllipse() || geometry::LeafOf(curve).As<VekConic>(); }
bool IsFreeForm(const Segment& segment) {
  return !segment.GetStretch().curve->AsLine() && !IsConic(*segment.GetStretch().curve);
}

VekMathPoint PointOf(const Segment& segment, VekFrFArcEnd end) { return segment.GivenPointAt(segment.LengthOf(end)); }

/// The parameters, in the direction of travel, between which a curve is C2 in its chart.
std::vector<double> SmoothBounds(const Segment& whole, double shortest) {
  const Piece& piece = whole.GetStretch();
  // On a surface the knots are those of the curve in the parameter plane, since smoothness is
  // wanted in the chart.
  const std::vector<VekKnot> knots = whole.GetChart().GetSurface()
                                         ? piece.curve->As<VekPCurve>()->GetInnerUVKnots(piece.limits)
                                         : piece.curve->GetInnerKnots(piece.limits);
  std::vector<double> bounds{piece.limits.low};
  double reached = whole.LengthAt(piece.limits.low);
  const double end = whole.LengthAt(piece.limits.high);
  for (const VekKnot& knot : knots) {
    if (knot.continuity >= 2) continue;
    const double s = whole.LengthAt(knot.param);
    // A knot too close to the last bound or to the end is passed over, so that no sliver arises.
    // With length 10, a shortest of 0.1 and knots at lengths 3, 3.05 and 9.95, only 3 is kept.
    // Distances are absolute because length may fall as the parameter grows on a reversed piece.
    if (std::abs(s - reached) < shortest || std::abs(end - s) < shortest) continue;
    bounds.push_back(knot.param);
    reached = s;
  }
  bounds.push_back(piece.limits.high);
  if (piece.orientation < 0) std::ranges::reverse(bounds);
  return bounds;
}

/// Whether the surfaces beneath the two sides meet at an angle.
bool IsOnCrease(const Joint& joint) {
  const auto normal = [](const JointSide& side) {
    const VekSurface* surface = side.segment->GetChart().GetSurface();
    return surface ? surface->EvalNormal(Chart::Param(side.JetInChart().value)) : VekMathVector();
  };
  return !normal(joint.before).IsParallel(normal(joint.after), kNegligibleAngle);
}

/// The curvature vectors on the two sides of a joint.
struct Curvatures {
  // The difference of second derivatives says something about curvature only where the tangents
  // agree, so both users check is_tangent first.
  explicit Curvatures(const Joint& joint) {
    const Jet before = joint.before.JetInSpace(), after = joint.after.JetInSpace();
    largest = std::max(before.d2.Norm(), after.d2.Norm());
    // Bending within a surface cannot change the part of the curvature along its normal.
    const Chart& chart = joint.before.segment->GetChart();
    const VekMathVector place = joint.before.JetInChart().value;
    jump = chart.InSpace(Jet{place, chart.FromSpace(place, after.d2 - before.d2), {}}).d1.Norm();
  }

  double largest;
  double jump;
};

}  // namespace

VekFrFArc ArcOf(const Piece& piece) {
  return {.curve = piece.curve, .limits = piece.limits, .orientation = piece.orientation};
}

Chain::Chain(const std::vector<Piece>& pieces, const ImprovementOptions& options, const VekTolerance& tolerance)
    : options_(options), tolerance_(tolerance), dropped_(pieces.size()) {
  AddLinks(pieces);
  PinFixedParameters();
  // A hole left by a dropped curve must be closed again, and at level kNone no joint closes.
  if (options.small_curves == Improvement::SmallCurves::kConcatenated && options.level != Continuity::kNone)
    DropSmallCurves();
  CutIntoSegments();
  AddJoints();
  if (!options.closed) {
    AddAnchor(kStart, options.start_level);
    AddAnchor(kEnd, options.end_level);
  }
}

void Chain::AddLinks(const std::vector<Piece>& pieces) {
  const std::unordered_set<const VekCurve*> fixed(options_.fixed_curves.begin(), options_.fixed_curves.end());
  double total = 0;
  for (const Piece& piece : pieces) {
    Chart chart;
    int support = 0;
    if (options_.localizer) {
      const VekPCurve* pcurve = piece.curve->As<VekPCurve>();
      // A status other than 0 means that no support was found; otherwise the call fills in the
      // support.
      if (!pcurve || options_.localizer->WhatSupportOfCurve(pcurve, support, &piece.limits) != 0) {
        VekThrow<VekFrFOpeInputError>("FrFOpeInNotAPCurve", "A curve to improve on a support is not a p-curve.");
      }
      chart = Chart(&pcurve->GetSurface());
    }
    Freedom freedom = piece.curve->AsLine()   ? options_.fix_lines
                      : IsConic(*piece.curve) ? options_.fix_canonics
                                              : Freedom::kFree;
    // The explicit list comes last, so it overrides what the options grant to lines and conics.
    if (fixed.contains(piece.curve)) freedom = Freedom::kFixed;
    links_.push_back({Segment(static_cast<int>(links_.size()), piece, chart, support, freedom)});
    total += links_.back().whole.GetLength();
  }
  // A relative threshold needs the full length, hence its place after the loop: 0.01 of a total of
  // 200 makes curves under 2 small.
  small_length_ = options_.length_threshold * (options_.length_is_absolute ? 1 : total);
}

void Chain::PinFixedParameters() {
  if (options_.fixed_parameters.empty()) return;
  std::vector<VekMathPoint> ends;
  for (const Link& link : links_) ends.insert(ends.end(), {PointOf(link.whole, kStart), PointOf(link.whole, kEnd)});
  for (const Improvement::FixedParameter& fixed : options_.fixed_parameters) {
    const VekMathPoint point = fixed.curve->EvalPoint(fixed.param);
    const auto distance = [&](const VekMathPoint& end) { return end.DistanceTo(point); };
    // The reach is the distance to the nearest end plus a small length, so both curves that meet
    // at that place are pinned and not just one of them. A parameter far from all ends pins
    // nothing.
    const double reach = distance(std::ranges::min(ends, {}, distance)) + tolerance_.SmallLength();
    if (reach > std::max(options_.g0_threshold, tolerance_.CoarseLength())) continue;
    for (size_t i = 0; i < ends.size(); ++i) {
      // Ends are stored in pairs, start before end: index 5 is the end of link 2.
      if (distance(ends[i]) <= reach) (i % 2 == 0 ? links_[i / 2].start_is_pinned : links_[i / 2].end_is_pinned) = true;
    }
  }
}

// Dropping is allowed only if no pinned place is lost, no real gap is bridged and at least one
// neighbour can move into the hole. At the outer ends of an open chain there is no neighbour, so a
// pin there forbids it.
bool Chain::CanDrop(int piece) const {
  const int count = static_cast<int>(links_.size());
  const Link& link = links_[piece];
  if (link.whole.GetFreedom() == Freedom::kFixed || (link.start_is_pinned && link.end_is_pinned)) return false;
  const double widest = std::max(options_.g0_threshold, tolerance_.Resolution());
  bool has_free_side = false;
  for (VekFrFArcEnd end : {kStart, kEnd}) {
    const int other = piece + (end == kStart ? -1 : 1);
    const bool is_pinned = end == kStart ? link.start_is_pinned : link.end_is_pinned;
    if (!options_.closed && (other < 0 || other == count)) {
      if (is_pinned) return false;
      continue;
    }
    // Adding the count keeps the index from going negative: before piece 0 of 5 comes (-1 + 5) % 5
    // = 4.
    const Link& neighbour = links_[(other + count) % count];
    const bool neighbour_is_pinned = end == kStart ? neighbour.end_is_pinned : neighbour.start_is_pinned;
    // A pinned end may go only if the neighbour's end is pinned too and so still holds the place.
    if (is_pinned && !neighbour_is_pinned) return false;
    if (PointOf(link.whole, end).DistanceTo(PointOf(neighbour.whole, end == kStart ? kEnd : kStart)) > widest)
      return false;
    has_free_side |= neighbour.whole.GetFreedom() != Freedom::kFixed && !neighbour_is_pinned;
  }
  return has_free_side;
}

void Chain::DropSmallCurves() {
  // No hole grows as long as a small curve, so a fine polyline is thinned out and not lost.
  // Where the deformation has priority, a hole may not take the chain further away than the maximum.
  const bool is_bounded = options_.priority == Improvement::Priority::kDeformation;
  double hole = 0;
  int first = 0;
  for (size_t i = 0; i < links_.size(); ++i) {
    if (hole == 0) first = static_cast<int>(i);
    hole += links_[i].whole.GetLength();
    // On a closed chain the last curve touches the first. If both went, two holes measured apart
    // would join into one longer than allowed.
    const bool joins_first_hole = options_.closed && i + 1 == links_.size() && dropped_[0];
    // The hole counts this curve too. With a small length of 1 and curves of 0.4 each, the sums
    // 0.4 and 0.8 let two go, 1.2 keeps the third, and the count starts afresh.
    dropped_[i] = hole < small_length_ && !joins_first_hole && CanDrop(static_cast<int>(i)) &&
                  (!is_bounded || CostOfDropping(first, static_cast<int>(i)) <= options_.max_deformation);
    if (!dropped_[i]) hole = 0;
  }
  double kept = 0;
  for (size_t i = 0; i < links_.size(); ++i) kept += dropped_[i] ? 0 : links_[i].whole.GetLength();
  // If less than one small length would remain, the whole chain is small and nothing is dropped.
  if (kept < small_length_) {
    dropped_.assign(links_.size(), false);
  } else if (!options_.closed) {
    RestoreEnd(kStart, options_.start_level);
    RestoreEnd(kEnd, options_.end_level);
  }
}

double Chain::CostOfDropping(int first, int last) const {
  const int count = static_cast<int>(links_.size());
  const VekMathPoint from = PointOf(links_[first].whole, kStart), to = PointOf(links_[last].whole, kEnd);
  const VekMathPoint middle = from.Midpoint(to);
  // The neighbours' ends go to the middle of the hole; only what is sideways to them moves them off their curves.
  const auto sideways = [&](int neighbour, VekFrFArcEnd end, const VekMathPoint& point) {
    if (!options_.closed && (neighbour < 0 || neighbour == count)) return 0.0;
    const Segment& whole = links_[(neighbour + count) % count].whole;
    // Only the part of the move across the neighbour's tangent counts. For a hole from (0,0) to
    // (2,0) the middle is (1,0): a neighbour running along x pays 0, one running along y pays 1.
    return (middle - point).Rejection(whole.GetChart().InSpace(whole.JetAt(end)).d1.Normalized()).Norm();
  };
  double cost = std::max(sideways(first - 1, kEnd, from), sideways(last + 1, kStart, to));
  // The dropped curves are replaced by about the chord of the hole.
  const VekMathVector chord = to - from;
  constexpr int kSamples = 8;
  for (int i = first; i <= last; ++i) {
    const Segment& whole = links_[i].whole;
    for (int k = 0; k <= kSamples; ++k) {
      const VekMathVector offset = whole.GivenPointAt(whole.GetLength() * k / kSamples) - from;
      // The fraction is clamped so that distance is taken to the chord and not to its extension.
      // If the hole closes on itself the chord is zero and the distance to its start is used.
      const double along = chord.SquareNorm() > 0 ? std::clamp(offset.Dot(chord) / chord.SquareNorm(), 0.0, 1.0) : 0;
      cost = std::max(cost, (offset - chord * along).Norm());
    }
  }
  return cost;
}

/// Small curves at an end stay when the next curve cannot take over what must be kept of that end.
void Chain::RestoreEnd(VekFrFArcEnd end, Continuity level) {
  const int step = end == kStart ? 1 : -1, last = end == kStart ? 0 : static_cast<int>(links_.size()) - 1;
  // The walk inwards ends at a kept curve, as this is called only when enough length remains.
  int next = last;
  while (dropped_[next]) next += step;
  if (next == last || level == Continuity::kNone) return;
  const Segment &outer = links_[last].whole, &inner = links_[next].whole;
  const auto tangent = [&](const Segment& segment) { return segment.GetChart().InSpace(segment.JetAt(end)).d1; };
  const bool keeps_tangent =
      level < Continuity::kTangent || tangent(outer).AngleTo(tangent(inner)) <= options_.g1_threshold;
  const bool is_free = inner.GetFreedom() != Freedom::kFixed &&
                       !(end == kStart ? links_[next].start_is_pinned : links_[next].end_is_pinned);
  if (keeps_tangent && is_free && outer.GetChart() == inner.GetChart()) return;
  for (int i = last; i != next; i += step) dropped_[i] = false;
}

void Chain::CutIntoSegments() {
  for (const Link& link : links_) {
    const Segment& whole = link.whole;
    if (dropped_[whole.GetPiece()]) continue;
    const bool is_spared =
        options_.small_curves == Improvement::SmallCurves::kNotModified && whole.GetLength() < small_length_;
    // Curves that are spared or hardly longer than a point still become segments, but fixed ones,
    // so their neighbours must adapt to them.
    const Freedom freedom =
        is_spared || whole.GetLength() <= tolerance_.SmallLength() ? Freedom::kFixed : whole.GetFreedom();
    const std::vector<double> bounds = SmoothBounds(whole, tolerance_.SmallLength());
    // Bounds follow the direction of travel and fall on a reversed piece, which is why the limits
    // are built with Between. Segments of one curve keep its piece index, by which Decide knows an
    // inner joint.
    for (size_t i = 1; i < bounds.size(); ++i) {
      const Piece stretch{whole.GetStretch().curve, VekCrvLimits::Between(bounds[i - 1], bounds[i]),
                          whole.GetStretch().orientation};
      segments_.emplace_back(whole.GetPiece(), stretch, whole.GetChart(), whole.GetSupport(), freedom);
    }
  }
}

JointSide Chain::SideOf(Segment& segment, VekFrFArcEnd end) const {
  const Link& link = links_[segment.GetPiece()];
  // Only the curve's own ends inherit its pins. If a curve is cut at a knot, the first half does
  // not end at the curve's end and is free there.
  const bool ends_curve = segment.ParamAt(segment.LengthOf(end)) == link.whole.ParamAt(link.whole.LengthOf(end));
  return {&segment, end, ends_curve && (end == kStart ? link.start_is_pinned : link.end_is_pinned)};
}

void Chain::AddJoints() {
  // Joint i lies between segment i and the next. An open chain of 5 segments has 4 joints, a
  // closed one has 5, the last leading back to segment 0.
  for (size_t i = 0; i + (options_.closed ? 0 : 1) < segments_.size(); ++i) {
    const size_t next = (i + 1) % segments_.size();
    joints_.push_back(Decide(SideOf(segments_[i], kEnd), SideOf(segments_[next], kStart), next == 0));
  }
  // A closed chain needs one joint that does not merge, or the search for a first segment in
  // GetGroups would go round without end.
  if (options_.closed && std::ranges::all_of(joints_, &Joint::merges)) joints_.back().merges = false;
}

bool Chain::JumpsAlongCollapsedSide(const JointSide& before, const JointSide& after, double gap) const {
  const Chart& chart = before.segment->GetChart();
  if (!chart.GetSurface() || chart != after.segment->GetChart()) return false;
  const VekMathVector from = before.JetInChart().value, to = chart.Unwrapped(after.JetInChart().value, from);
  const VekMathPoint start = chart.InSpace(from);
  const double reach = 2 * gap + tolerance_.SmallLength();
  // Across it the same step of the chart must go far: else the chart is only drawn out, and the side is no side.
  const VekMathVector step = to - from;
  // The perpendicular step is as long in the chart as the step itself. At the pole of a sphere,
  // going round stays on the spot while going down the meridian covers real distance.
  if (chart.InSpace(Jet{from + step / 2, VekMathVector(-step.y, step.x, 0), {}}).d1.Norm() <= 100 * reach) return false;
  constexpr int kSamples = 8;
  for (int k = 1; k <= kSamples; ++k) {
    if (chart.InSpace(from + (to - from) * (static_cast<double>(k) / kSamples)).DistanceTo(start) > reach) return false;
  }
  return true;
}

bool Chain::SharesChart(const JointSide& before, const JointSide& after) const {
  const Chart& chart = before.segment->GetChart();
  if (chart != after.segment->GetChart()) return false;
  const VekMathVector from = before.JetInChart().value, to = chart.Unwrapped(after.JetInChart().value, from);
  // The resolution keeps the allowance above zero where the points coincide: with a gap of 0 and a
  // resolution of 0.001, the chart values may differ by 0.1.
  const double gap = chart.InSpace(from).DistanceTo(chart.InSpace(to)) + tolerance_.Resolution();
  return (to - from).Norm() <= 100 * gap && chart.InSpace((from + to) / 2).DistanceTo(chart.InSpace(from)) <= gap;
}

Joint Chain::Decide(JointSide before, JointSide after, bool is_closure) const {
  Joint joint{before, after, SharesChart(before, after)};
  const int count = static_cast<int>(links_.size()), from = before.segment->GetPiece(), to = after.segment->GetPiece();
  // The closure of a single closed curve joins a piece to itself but is not inner. A hole shows as
  // a jump in the index: from piece 2 to piece 4 of 6, where 3 was expected.
  const bool is_inner = from == to && !is_closure, spans_hole = !is_inner && (from + 1) % count != to;
  const VekFrFJunction measure = VekMeasureJunction(
      ArcOf(before.segment->GetStretch()), ArcOf(after.segment->GetStretch()), VekFrFContinuityThresholds(tolerance_));
  const double degrees = VekRadiansToDegrees(measure.angle);
  // The inside of a lone curve is left as it is unless smoothing it is asked for.
  const Continuity level = is_inner && count == 1 && !options_.smooth_one_curve ? Continuity::kNone : options_.level;

  // Across a hole the gap comes from dropping curves, so its width does not count against the
  // connection.
  const bool is_connected = spans_hole || measure.gap <= std::max(options_.g0_threshold, tolerance_.Resolution());
  const bool is_left_to_twin =
      options_.hybrid_mode == Improvement::HybridMode::k3D && !joint.shares_chart && IsOnCrease(joint);
  // Ends on either side of a side of the surface that collapses to a point, or nearly, meet in space already:
  // closing the gap in the parameter plane would drag them across that side.
  const bool is_pole = !joint.shares_chart && JumpsAlongCollapsedSide(before, after, measure.gap);
  // The upper limit has a little slack so that a gap equal to the threshold is not lost to
  // rounding.
  joint.closes =
      level >= Continuity::kPoint && measure.gap > tolerance_.SmallLength() && !is_pole &&
      (spans_hole || (measure.gap >= options_.lower_g0_threshold && measure.gap <= options_.g0_threshold * (1 + 1e-9)));
  joint.turns = level >= Continuity::kTangent && is_connected && !is_left_to_twin &&
                measure.angle > tolerance_.SmallAngle() && degrees >= options_.lower_g1_threshold &&
                degrees <= options_.g1_threshold * (1 + 1e-9);
  joint.is_tangent = is_connected && (joint.turns || measure.angle <= kNegligibleAngle);

  const bool curvature_jumps = joint.is_tangent && Curvatures(joint).jump > tolerance_.CurvatureResolution();
  const bool must_be_c2 =
      is_inner && level >= Continuity::kTangent && options_.c1_to_c2 == Improvement::C1ToC2::kInAllCurves;
  const bool must_be_g2 = level >= Continuity::kCurvature && measure.curvature_ratio >= options_.g2_threshold;
  joint.curls = curvature_jumps && (must_be_c2 || must_be_g2);
  // Noted before the flags are widened below, so a joint that must merely stay smooth does not
  // count as a defect.
  joint.has_defect = joint.closes || joint.turns || joint.curls;
  // MayMerge reads closes, is_tangent and curls, so these must be set by now.
  joint.merges = is_inner || MayMerge(joint, measure.gap, is_closure);

  // Whatever is rebuilt must come out as smooth as it was, and as a merge needs.
  if (joint.merges) joint.closes = true;
  if (joint.is_tangent && (joint.merges || joint.has_defect)) {
    const bool smooths_merge = joint.merges && !is_inner && options_.c1_to_c2 != Improvement::C1ToC2::kKeep;
    joint.turns = true;
    // Curvature that is continuous must stay so. A jump that is no defect may remain, except where
    // two curves merge and the options ask for C2.
    joint.curls |= !curvature_jumps || smooths_merge;
  }
  return joint;
}

bool Chain::MayMerge(const Joint& joint, double gap, bool is_closure) const {
  const Segment &before = *joint.before.segment, &after = *joint.after.segment;
  if (!options_.data_reduction || (is_closure && !options_.merge_across_closure) || !joint.is_tangent ||
      !joint.shares_chart || (!joint.closes && gap > tolerance_.Resolution()) || joint.before.is_pinned ||
      joint.after.is_pinned || before.GetFreedom() == Freedom::kFixed || after.GetFreedom() == Freedom::kFixed) {
    return false;
  }
  if (before.GetSupport() != after.GetSupport() && options_.hybrid_mode == Improvement::HybridMode::kOff) return false;
  if (options_.c3_cutting &&
      (before.CurvatureRateAt(kEnd) - after.CurvatureRateAt(kStart)).Norm() > options_.c3_threshold) {
    return false;
  }
  // Two free-form curves may merge whatever their curvatures, as may any pair whose jump is
  // repaired anyway. Where a line or conic takes part, the curvatures must nearly agree.
  if (joint.curls || (IsFreeForm(before) && IsFreeForm(after))) return true;
  const Curvatures curvatures(joint);
  // For a line meeting a circle of radius 5, jump and largest are both 0.2. With a threshold of
  // 0.9 only 0.02 plus the resolution is allowed, so they stay apart.
  return curvatures.jump <= tolerance_.CurvatureResolution() + (1 - options_.g2_threshold) * curvatures.largest;
}

void Chain::AddAnchor(VekFrFArcEnd end, Continuity level) {
  const Segment& outer = (end == kStart ? links_.front() : links_.back()).whole;
  // An end that was not dropped needs no anchor. Otherwise the old outer curve is kept as a fixed
  // segment to which the new outer one must return.
  if (!dropped_[outer.GetPiece()] || level == Continuity::kNone) return;
  anchor_segments_.emplace_back(outer.GetPiece(), outer.GetStretch(), outer.GetChart(), outer.GetSupport(),
                                Freedom::kFixed);
  // Both sides name the same end of the chain, unlike a joint, which runs from an end to a start.
  const JointSide anchor{&anchor_segments_.back(), end},
      moving{end == kStart ? &segments_.front() : &segments_.back(), end};
  anchors_.push_back({.before = anchor,
                      .after = moving,
                      .shares_chart = SharesChart(anchor, moving),
                      .closes = true,
                      .turns = level >= Continuity::kTangent,
                      .curls = level >= Continuity::kCurvature,
                      .has_defect = true});
}

void Chain::KeepLinesStraight() {
  const auto is_loose = [&](size_t joint, Continuity end_level) {
    // On an open chain the outer ends have no joint. With 5 segments, both the joint before
    // segment 0 and the one after segment 4 get index 4, beyond the 4 joints, and the level asked
    // for that end decides.
    return joint < joints_.size() ? !joints_[joint].is_tangent && !joints_[joint].merges
                                  : end_level < Continuity::kTangent;
  };
  for (size_t i = 0; i < segments_.size(); ++i) {
    Segment& segment = segments_[i];
    const size_t previous = (i + segments_.size() - 1) % segments_.size();
    if (!segment.GetStretch().curve->AsLine() || !is_loose(previous, options_.start_level) ||
        !is_loose(i, options_.end_level))
      continue;
    // Each bend keeps its end and amount but becomes a tilt over the full length, so the line
    // stays straight. This acts on bends already present, so they must be set first.
    for (Bend& bend : segment.bends) bend = {Bend::Kind::kTilt, bend.end, segment.GetLength(), bend.amount};
  }
}

std::vector<Group> Chain::GetGroups() const {
  const size_t count = segments_.size();
  // On a closed chain the start moves back to a joint that does not merge, so no group is split at
  // the closure. With 4 segments and merging joints 3 and 0, it moves to segment 3 and the groups
  // are 3, 0, 1 and 2 alone.
  size_t first = 0;
  while (options_.closed && joints_[(first + count - 1) % count].merges) first = (first + count - 1) % count;
  std::vector<Group> groups(1);
  for (size_t rank = 0; rank < count; ++rank) {
    const size_t i = (first + rank) % count;
    groups.back().segments.push_back(&segments_[i]);
    // The last segment has no joint after it in an open chain, and in a closed one that joint does
    // not merge.
    if (rank + 1 == count) break;
    if (joints_[i].merges) {
      groups.back().joints.push_back(&joints_[i]);
    } else {
      groups.emplace_back();
    }
  }
  groups.front().starts_chain = groups.back().ends_chain = !options_.closed;
  return groups;
}

}  // namespace vek::freeform
