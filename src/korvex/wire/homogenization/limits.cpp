/*
 * Works out the range of w common to the wires and marks on each wire the stretch inside it. The
 * range starts from the first wire or the whole of 0 to 1, and is narrowed in turn by the limiting
 * wires, the forced range and the extent of each open wire. Only then are places on the wires
 * computed, because any later wire may still shorten the range. Closed wires do not narrow it;
 * they are cut to it unless it is a whole turn.
 */
#include "wire/homogenization/limits.h"

#include <korvex/wire/composite_curve_creator.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/frames/profile.h>

#include "wire/homogenization/coupling.h"
#include "wire/homogenization/extent.h"
#include "wire/homogenization/orientation.h"

namespace korvex::homogenization {
namespace {

// Ranges that do not overlap leave low above high, which RequireLength later turns into an error.
void Narrow(VekMathInterval& range, const VekMathInterval& bounds) {
  range = {std::max(range.low, bounds.low), std::min(range.high, bounds.high)};
}

// Without a frame or development the ends of the first curve give the range. They are sorted,
// since w may fall along the curve, and an end without a w counts as 0 or 1.
VekMathInterval GetRangeOfFirst(const Workspace& space) {
  if (space.frame || space.options.develop.mode != 0) return {0, 1};
  const VekFrFCompositeCurve& first = *space.sections[0].curve;
  const double start = FindW(space, 0, first.GetStart()).value_or(0);
  const double end = FindW(space, 0, first.GetEnd()).value_or(1);
  return {std::min(start, end), std::max(start, end)};
}

/// The w of a limiting wire: that of its plane or, failing that, of its nearest approach to the master guide.
std::optional<double> LocateLimit(const Workspace& space, const VekBody* wire) {
  // The number of the master guide counts from one, and 0 means none: 3 refers to section 2, while
  // 0 and 1 both refer to section 0.
  const int master = space.levels.positions_on_master_guide ? space.options.limits.master_guide : 0;
  if (master < 0 || master > space.CountSections()) {
    VekThrow<VekTopOpInError>("TopOpInNull", VekText("there is no wire ", master, " to be the master guide"));
  }
  const int reference = std::max(master - 1, 0);
  const VekFrFCompositeCurve& guide = *space.sections[reference].curve;
  const VekTopData silent = space.top_data.WithoutJournal();
  const VekFrFCompositeCurveRef limit = wire ? CreateKVXCompositeCurve(&silent, wire) : nullptr;
  if (!limit) VekThrow<VekTopOpInError>("TopOpInNull", "a limiting wire is null");

  std::optional<double> positioned;
  if (space.levels.positions_profiles && space.frame) {
    positioned = CreateProfile(*limit).FindParam(*space.frame, &guide);
    if (!positioned && space.levels.drops_unpositioned_profiles) return std::nullopt;
  }
  const VekFrFCCvParam nearest = VekFrFDistanceMinCcvCcv(guide, *limit).first;
  if (!positioned) return GetW(space, reference, nearest);
  const auto w = FindW(space, reference, nearest);
  // The nearest approach is preferred only where it agrees with the plane's w within tolerance;
  // otherwise the plane decides.
  return w && IdenticalParameters(space, *w, *positioned) ? w : positioned;
}

/// What the limiting wires leave; nothing when they are too few to decide.
std::optional<VekMathInterval> FindBoundsOfLimitingWires(const Workspace& space) {
  const LimitOptions& options = space.options.limits;
  const bool is_single =
      options.wires.size() == 1 && space.levels.limits_by_single_wire && options.mode != Operator::kBothLimits;
  if (options.wires.size() < 2 && !is_single) return std::nullopt;

  std::vector<std::optional<double>> located;
  for (const VekBody* wire : options.wires) located.push_back(LocateLimit(space, wire));
  const auto &first = located.front(), &last = located.back();
  // On a closed wire w 0 and w 1 are the same point, so a limit there is moved to the side it
  // bounds: limits at 1 and 0.4 become 0 and 0.4. The references first and last see the change. A
  // single wire is both first and last, and is spared the second step so that it is not moved
  // back.
  if (space.levels.aligns_closures_for_limits && IsFirstSeenClosed(space)) {
    if (first && IdenticalParameters(space, *first, 1)) located.front() = 0;
    if (last && !is_single && IdenticalParameters(space, *last, 0)) located.back() = 1;
  }
  std::vector<double> values;
  for (const std::optional<double>& w : located) {
    if (w) values.push_back(*w);
  }
  if (values.size() < (is_single ? 1 : 2)) return std::nullopt;
  // The order of the wires does not matter here: limits at 0.8 and 0.3 leave 0.3 to 0.8.
  if (options.mode == Operator::kBothLimits) return VekMathInterval{std::ranges::min(values), std::ranges::max(values)};

  VekMathInterval bounds{-VekMathInfinite, VekMathInfinite};
  // With three or more wires the first or last may be missing although two others were found; the
  // infinite bounds then limit nothing.
  if (!first || !last) return bounds;
  const bool by_first = options.mode == Operator::kFirstLimit;
  // A one-sided limit keeps the side on which the other limit lies. For the first limit, wires at
  // 0.2 and 0.7 set low to 0.2, but wires at 0.7 and 0.2 set high to 0.7. A single wire counts as
  // rising, so it bounds from below as first limit and from above otherwise.
  const bool rises = is_single || *last > *first;
  (by_first == rises ? bounds.low : bounds.high) = by_first ? *first : *last;
  return bounds;
}

class Limiter {
 public:
  explicit Limiter(Workspace& space) : space_(space), range_(GetRangeOfFirst(space)) {}

  void Run() {
    const std::optional<VekMathInterval> bounds = FindBoundsOfLimitingWires(space_);
    if (bounds) Narrow(range_, *bounds);
    Narrow(range_, space_.options.limits.forced_range);
    std::vector<Extent> extents;
    for (int i = 0; i < space_.CountSections(); ++i) {
      extents.push_back(MeasureExtent(space_, i, range_));
      if (!space_.sections[i].IsClosed()) Narrow(range_, extents[i].range);
    }
    // For a whole turn, closed sections get no kept stretch, and matching reads its absence as
    // nothing having been cut away.
    const bool is_whole_turn = IsFirstSeenClosed(space_) && IdenticalParameters(space_, range_.low, 0) &&
                               IdenticalParameters(space_, range_.high, 1);
    for (int i = 0; i < space_.CountSections(); ++i) {
      if (!space_.sections[i].IsClosed()) {
        LimitOpen(i, extents[i]);
      } else if (!is_whole_turn) {
        LimitClosed(i, extents[i]);
      }
    }
    RequireLength();
    space_.range = range_;
  }

 private:
  // Both tests must pass, so a difference within tolerance never cuts a sliver off a wire.
  bool Exceeds(double beyond, double within) const {
    return beyond - within > kWEpsilon && !IdenticalParameters(space_, beyond, within);
  }
  bool StartsEarly(const Extent& extent) const { return Exceeds(range_.low, extent.range.low); }
  bool EndsLate(const Extent& extent) const { return Exceeds(extent.range.high, range_.high); }

  void LimitOpen(int index, const Extent& extent) {
    Section& section = space_.sections[index];
    VekFrFCCvLimits ends = section.curve->GetLimits();
    // Here start means the end with the lower w, so that range_.low is applied to the proper end
    // of a wire that runs backwards. The swap after the marks are made restores the order along
    // the curve.
    if (extent.runs_backwards) std::swap(ends.start, ends.end);
    if (StartsEarly(extent)) ends.start = GetPlace(space_, range_.low, index);
    if (EndsLate(extent)) ends.end = GetPlace(space_, range_.high, index);
    section.is_relimited = StartsEarly(extent) || EndsLate(extent);
    Stretch stretch{section.MakeMark(ends.start), section.MakeMark(ends.end)};
    if (stretch.from.along > stretch.to.along) std::swap(stretch.from, stretch.to);
    section.kept = stretch;
  }

  /// Of the two stretches between the limits, the one that holds the middle of the range is kept.
  void LimitClosed(int index, const Extent& extent) {
    Section& section = space_.sections[index];
    const VekFrFCCvParam low = GetPlace(space_, range_.low, index);
    const VekFrFCCvParam high = GetPlace(space_, range_.high, index);
    section.is_relimited = StartsEarly(extent) || EndsLate(extent);
    Stretch stretch{section.MakeMark(low), section.MakeMark(high)};
    // The order of from and to selects the stretch on a closed wire, so they are not sorted by
    // their position along it as on an open one. For a range of 0.2 to 0.6 the place at 0.4
    // decides.
    if (!stretch.Contains(section.Along(GetPlace(space_, range_.At(0.5), index)))) std::swap(stretch.from, stretch.to);
    if (KeepsOldClosureSide(index, high)) std::swap(stretch.from, stretch.to);
    section.kept = stretch;
  }

  /// Older levels put an end limit that falls on the closure of a closed wire where a start limit goes: at the start
  /// of a wire that runs like the first, at the end of one that runs against it. Between that place and the start
  /// limit lies the other stretch, which recordings of those levels keep.
  bool KeepsOldClosureSide(int index, const VekFrFCCvParam& high) const {
    if (space_.levels.swaps_closure_by_side || index == 0) return false;
    const VekFrFCompositeCurve& curve = *space_.sections[index].curve;
    if (!curve.AreEqual(high, curve.GetStart()) && !curve.AreEqual(high, curve.GetEnd())) return false;
    const VekFrFCompositeCurve& first = *space_.sections[0].curve;
    const double sense = first.EvalTangent(GetPlace(space_, range_.low, 0)).Dot(curve.EvalTangent(curve.GetStart()));
    return sense != 0;
  }

  // Called before the range is stored in the workspace, so that later phases never see one that is
  // empty or inverted.
  void RequireLength() const {
    if (Exceeds(range_.high, range_.low)) return;
    const auto error = VekMakeRef<VekTopOpInError>("TopOpInSweepNullHomogenizedWire_ERR_7044",
                                                   "nothing of the wires is left between their limits");
    error->Locate({space_.sections[0].work});
    error->Throw();
  }

  Workspace& space_;
  VekMathInterval range_;
};

}  // namespace

void LimitWires(Workspace& space) { Limiter(space).Run(); }

}  // namespace korvex::homogenization
