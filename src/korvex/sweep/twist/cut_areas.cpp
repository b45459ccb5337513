/*
 * Turns twisted stretches of the spine into the stretches to cut out, and those into the
 * boundaries at which the guide is divided. Widening splits each area at the closure, moves its
 * ends by a recoil, may snap them to a grid, and merges what results. A cut description then lists
 * its boundaries first; each stretch between two of them can afterwards be judged by its middle
 * alone, because nothing changes inside it.
 */
#include "sweep/twist/cut_areas.h"

#include <vek/math/tolerance.h>

#include <algorithm>
#include <cmath>

namespace korvex::sweep {
namespace {

bool Holds(const CutArea& area, double corner, const Widening& widening) {
  if (area.start <= corner && corner <= area.end) return true;
  const double margin = widening.closure_margin;
  if (!widening.wraps || (corner > margin && 1 - corner > margin)) return false;
  // Brings the corner to the area's side of the closure. With a margin of 0.02, a corner at 0.99
  // becomes -0.01 and is held by an area from 0 to 0.05.
  if (corner > 0.5 && area.start < 0.5) {
    corner -= 1;
  } else if (corner < 0.5 && area.start > 0.5) {
    corner += 1;
  }
  return area.start - margin <= corner && corner <= area.end + margin;
}

CornerRecoil ChooseRecoil(const CutArea& area, const Widening& widening) {
  const auto is_held = [&](const CornerRecoil& corner) { return Holds(area, corner.ratio, widening); };
  // With no corner, or with several, there is no single pair of recoils to take, so the general
  // one serves on both sides.
  if (std::ranges::count_if(widening.corners, is_held) == 1) return *std::ranges::find_if(widening.corners, is_held);
  return {area.start, widening.recoil, widening.recoil};
}

// An end that is on the grid already moves a whole step.
CutArea SnapOutwards(CutArea area, int subintervals) {
  // The sign of the count is ignored, but it must not be 0. On four steps, 0.3 to 0.5 becomes 0.25
  // to 0.75: the start rounds down, and the end goes to the next grid line, though never past 1.
  const double steps = std::abs(static_cast<double>(subintervals));
  area.start = std::floor(steps * area.start) / steps;
  area.end = std::min(1.0, (std::floor(steps * area.end) + 1) / steps);
  return area;
}

}  // namespace

void CutArea::Inherit(const CutArea& part) {
  if (part.reason == CutReason::kCorner) reason = part.reason;
  if (!fill_option) fill_option = part.fill_option;
}

CutAreas SplitAtClosure(const CutAreas& areas) {
  CutAreas split;
  for (const CutArea& area : areas) {
    if (area.start <= area.end) {
      split.push_back(area);
      continue;
    }
    // An area from 0.9 to 0.1 gives 0 to 0.1 and 0.9 to 1. The tests leave out a part without
    // length when the area ends at 0 or starts at 1.
    if (area.end > 0) split.push_back({0, area.end, area.reason, area.fill_option});
    if (area.start < 1) split.push_back({area.start, 1, area.reason, area.fill_option});
  }
  return split;
}

CutAreas Merge(const CutAreas& areas, double tolerance) {
  CutAreas sorted = SplitAtClosure(areas);
  // The sort is stable so that, among areas with equal starts, the one given first still supplies
  // the reason and fill option.
  std::ranges::stable_sort(sorted, {}, &CutArea::start);
  CutAreas merged;
  for (const CutArea& area : sorted) {
    if (merged.empty() || area.start > merged.back().end + tolerance) merged.push_back(area);
    // An area may lie wholly inside the one before it, and must not shorten it.
    merged.back().end = std::max(merged.back().end, area.end);
  }
  return merged;
}

CutAreas Complement(const CutAreas& merged, CutReason reason) {
  CutAreas between;
  double start = 0;
  for (const CutArea& area : merged) {
    if (area.start > start) between.push_back({start, area.start, reason});
    start = area.end;
  }
  if (start < 1) between.push_back({start, 1, reason});
  return between;
}

CutAreas ComputeCutFromTwistedAreas(const CutAreas& twisted, const Widening& widening) {
  CutAreas widened;
  const auto add = [&](double start, double end, CutReason reason) {
    const CutArea area = {std::max(start, 0.0), std::min(end, 1.0), reason};
    if (area.start > area.end) return;  // A negative recoil has consumed it.
    widened.push_back(widening.subintervals != 0 ? SnapOutwards(area, widening.subintervals) : area);
  };
  for (const CutArea& area : SplitAtClosure(twisted)) {
    const CornerRecoil recoil = ChooseRecoil(area, widening);
    const double start = area.start - recoil.before;
    const double end = area.end + recoil.after;
    add(start, end, area.reason);
    // With a recoil of 0.1, an area from 0.05 to 0.1 would start at -0.05: it is clamped to 0 to
    // 0.2, and the overflow comes back as 0.95 to 1.
    if (widening.wraps && start < 0) add(start + 1, 1, area.reason);
    if (widening.wraps && end > 1) add(0, end - 1, area.reason);
  }
  return Merge(widened, VekMathEpsilon);
}

bool Overlap(const CutAreas& areas, std::span<const VekMathInterval> stretches, double tolerance) {
  return std::ranges::any_of(SplitAtClosure(areas), [&](const CutArea& area) {
    return std::ranges::any_of(stretches, [&](const VekMathInterval& stretch) {
      // A negative difference means a gap, so with a tolerance of 0 stretches that merely touch
      // count as overlapping.
      return std::min(area.end, stretch.high) - std::max(area.start, stretch.low) >= tolerance;
    });
  });
}

const CutArea* CutDescription::FindArea(double ratio) const {
  // Both ends belong to an area, and the first in list order wins. The pointer goes into the
  // removed areas, so it holds only until that list changes.
  const auto found =
      std::ranges::find_if(removed, [&](const CutArea& area) { return area.start <= ratio && ratio <= area.end; });
  return found != removed.end() ? &*found : nullptr;
}

std::optional<CutArea> CutDescription::GetRemoval(const VekMathInterval& stretch) const {
  const CutArea* cause = FindArea(stretch.Middle());
  if (!cause) return std::nullopt;
  CutArea removal = {stretch.low, stretch.high, cause->reason};
  // Such a stretch is never filled, so it takes no fill option or corner from the areas that
  // overlap it.
  if (cause->reason == CutReason::kOutsideDomain) return removal;
  for (const CutArea& area : removed) {
    // The comparisons are strict, so a neighbour that only touches the stretch passes nothing on.
    if (area.start < stretch.high && area.end > stretch.low) removal.Inherit(area);
  }
  return removal;
}

std::vector<double> CutDescription::ListBoundaries(double tolerance) const {
  std::vector<double> candidates;
  // A split inside a removed area is dropped, as no face is left there to divide.
  std::ranges::copy_if(splits, std::back_inserter(candidates), [&](double ratio) { return !FindArea(ratio); });
  for (const CutArea& area : Merge(removed, tolerance)) candidates.insert(candidates.end(), {area.start, area.end});
  // A fill must stop where the domain does, even in the middle of what is removed.
  for (const CutArea& area : removed) {
    if (area.reason == CutReason::kOutsideDomain) candidates.insert(candidates.end(), {area.start, area.end});
  }
  std::ranges::sort(candidates);
  std::vector<double> boundaries = {0};
  for (const double ratio : candidates) {
    // With a tolerance of 0.01, candidates 0.3, 0.305 and 0.995 leave only 0, 0.3 and 1, so no
    // sliver appears between boundaries or at the ends.
    if (ratio - boundaries.back() > tolerance && 1 - ratio > tolerance) boundaries.push_back(ratio);
  }
  boundaries.push_back(1);
  return boundaries;
}

}  // namespace korvex::sweep
