/*
 * Pairs the loops of an overhang with those of its footprint and walks each pair side by side.
 * Both loops are turned to a common starting place and direction, so that the walk can advance by
 * index. It matches them by length along the way and records every advance, from which callers
 * check the fit or build walls.
 */
#include "support/volumes/loop_walker.h"

#include <algorithm>
#include <set>

#include "support/clipping/snapped_boolean.h"
#include "support/records/tolerances.h"

namespace korvex::support {
namespace {

LoopPair::Side SideFrom(const VekAdMfgSupportRegion& region, Loop loop, std::ptrdiff_t start) {
  std::ranges::rotate(loop, loop.begin() + start);
  // Closing the loop before reversing keeps its start in front: a b c d from b becomes b c d a b,
  // then b a d c b.
  loop.push_back(loop.front());
  if (region.GetFacing() == Facing::kDown) std::ranges::reverse(loop);
  return {loop, region.GetPointsXY(loop)};
}

std::optional<LoopPair> AlignLoops(const VekAdMfgSupportRegion& top, const Loop& top_loop,
                                   const VekAdMfgSupportRegion& bottom, const Loop& bottom_loop) {
  const std::vector<VekMathPoint2D> above = top.GetPointsXY(top_loop);
  const std::vector<VekMathPoint2D> below = bottom.GetPointsXY(bottom_loop);
  // Starts from the first bottom vertex with a top vertex at the same place in XY; without one the
  // loops cannot be aligned.
  for (std::ptrdiff_t start = 0; start < std::ssize(below); ++start) {
    const auto partner =
        std::ranges::find_if(above, [&](const VekMathPoint2D& point) { return IsSamePoint(point, below[start]); });
    if (partner == above.end()) continue;
    return LoopPair{SideFrom(bottom, bottom_loop, start), SideFrom(top, top_loop, partner - above.begin())};
  }
  return std::nullopt;
}

}  // namespace

const Loop* FindPartnerHole(const VekAdMfgSupportRegion& region, const Loop& hole, const VekAdMfgSupportRegion& other) {
  const VekMathBox wanted = region.GetBox(hole);
  for (const Loop& candidate : other.GetHoles()) {
    const VekMathBox box = other.GetBox(candidate);
    // Heights are left out, since the two holes lie at different levels.
    if (IsSamePoint(XY(box.GetLow()), XY(wanted.GetLow())) && IsSamePoint(XY(box.GetHigh()), XY(wanted.GetHigh()))) {
      return &candidate;
    }
  }
  return nullptr;
}

std::optional<std::vector<LoopPair>> PairLoops(const VekAdMfgSupportRegion& top, const VekAdMfgSupportRegion& bottom) {
  if (top.GetLoops().empty() || top.GetLoops().size() != bottom.GetLoops().size()) return std::nullopt;
  std::vector<LoopPair> pairs;
  std::set<const Loop*> paired;
  for (const Loop& loop : top.GetLoops()) {
    // The list is empty for the first loop alone, so the front loops are paired without a search.
    // A hole claimed twice fails the whole pairing.
    const Loop* partner = pairs.empty() ? &bottom.GetLoops().front() : FindPartnerHole(top, loop, bottom);
    if (!partner || !paired.insert(partner).second) return std::nullopt;
    std::optional<LoopPair> pair = AlignLoops(top, loop, bottom, *partner);
    if (!pair) return std::nullopt;
    pairs.push_back(std::move(*pair));
  }
  return pairs;
}

// For a bottom edge of 10 above which the top has edges of 4 and 6, the opening move leaves the
// bottom 6 ahead. The top then catches up by 6, the lead is 0 and the step ends after two moves.
Walk WalkLoops(const LoopPair& pair) {
  const std::vector<VekMathPoint2D>& below = pair.bottom.points;
  const std::vector<VekMathPoint2D>& above = pair.top.points;
  const int last_bottom = static_cast<int>(below.size()) - 1;
  const int last_top = static_cast<int>(above.size()) - 1;
  Walk walk;
  Move at{Move::Kind::kOpen, 0, 0, 0};
  while (at.bottom < last_bottom && at.top < last_top) {
    at = walk.moves.emplace_back(Move{Move::Kind::kOpen, at.bottom + 1, at.top + 1, at.bottom});
    // Both distances start from the bottom vertex of the step, so small differences between the
    // loops do not add up from step to step.
    double bottom_lead =
        below[at.step_start].DistanceTo(below[at.bottom]) - below[at.step_start].DistanceTo(above[at.top]);
    while (std::abs(bottom_lead) > kSameLength) {
      // The loop that has to catch up is at its end, so the walk returns with is_closed still
      // false.
      if (bottom_lead > 0 ? at.top == last_top : at.bottom == last_bottom) return walk;
      if (bottom_lead > 0) {
        at = {Move::Kind::kTopCatchesUp, at.bottom, at.top + 1, at.step_start};
        bottom_lead -= above[at.top - 1].DistanceTo(above[at.top]);
      } else {
        at = {Move::Kind::kBottomCatchesUp, at.bottom + 1, at.top, at.step_start};
        bottom_lead += below[at.bottom - 1].DistanceTo(below[at.bottom]);
      }
      walk.moves.push_back(at);
    }
  }
  // One loop may end while the other has vertices left; that is not closed either.
  walk.is_closed = at.bottom == last_bottom && at.top == last_top;
  return walk;
}

}  // namespace korvex::support
