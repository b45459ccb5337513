#include "freeform/extrusion/corner.h"

#include <vek/geometry/factory.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "freeform/extrusion/corner_side.h"

// The cut of a corner carried past the patches next to it, across smooth vertices of the guide onto the patches
// beyond.

namespace vek::freeform {
namespace {

using namespace corner;

/// Where the cut lies for one point of the section: the patch of each chain, and the meeting there.
struct CarriedPoint {
  double fraction;
  std::array<int, 2> patches;
  MeetingPoint met;
};

/// The patches of both chains as sides of the corner, stretch of the profile by stretch, and where the cut lies on
/// them.
class ChainCutter {
 public:
  /// `may_reach_past`, by side: the cut may run past the far section of the chain's last patch. `floats`: the leaving
  /// section may meet a point of the arriving one a little further along, as where curved sides leave its paths skew.
  ChainCutter(const Corner& corner, const std::array<std::vector<std::vector<Patch*>>, 2>& chains, double resolution,
              std::array<bool, 2> may_reach_past, bool floats)
      : mitre_{corner.point, (corner.arriving + corner.leaving).Normalized()},
        resolution_(resolution),
        floats_(floats),
        may_reach_past_(may_reach_past),
        floors_(chains[0].empty() ? 0 : chains[0].front().size()) {
    for (int side = 0; side < 2; ++side) {
      for (const std::vector<Patch*>& patches : chains[side]) {
        std::vector<Side> row;
        for (const Patch* patch : patches) {
          std::optional<Side> made;
          const bool sound = patch->surface && patch->HasBorder(Patch::kStartSection) &&
                             patch->HasBorder(Patch::kEndSection) && patch->HasBorder(Patch::kStartRail) &&
                             patch->HasBorder(Patch::kEndRail);
          if (sound) made = Side::Of(*patch, side == CarriedCut::kArriving, resolution);
          if (!made || !made->GetRail(0) || !made->GetRail(1)) break;
          row.push_back(*made);
        }
        if (row.size() != patches.size()) break;  // The chain ends before a patch that cannot be followed.
        sides_[side].push_back(std::move(row));
      }
    }
  }

  bool MayReachPast(int side) const { return may_reach_past_[side]; }
  /// The fraction along a side's section of a point of the cut, which runs with the arriving section.
  static double On(int side, double fraction, const MeetingPoint& met) {
    return side == 0 ? fraction : met.fraction_after;
  }
  double GetResolution() const { return resolution_; }

  bool IsSound(std::size_t count) const {
    return !sides_[0].empty() && !sides_[1].empty() && sides_[0].front().size() == count &&
           sides_[1].front().size() == count;
  }
  int Length(int side) const { return static_cast<int>(sides_[side].size()); }
  const Side& GetSide(int side, int patch, int across) const { return sides_[side][patch][across]; }

  /// How far along a patch the meeting lies: 0 at its section nearer the corner, 1 at its far one, as it stands (where
  /// another corner has trimmed that one, its cut).
  double Depth(int side, int patch, int across, double fraction, double step) const {
    const std::optional<double> whole = ReachOf(GetSide(side, patch, across), fraction);
    return !whole || *whole == 0 ? std::numeric_limits<double>::infinity() : step / *whole;
  }

  /// Whether a meeting lies within both patches. The last patch of a chain is never reached through, unless another
  /// corner trims its far end. A cut that only touches the section between two patches, within a tenth of the
  /// resolution, stays on the nearer. Where another corner's cut ran past the far end of the chain's last patch, its
  /// far section lies beyond its nearer one, and the cut must lie beyond that still.
  bool Within(int across, double fraction, const std::array<int, 2>& patches, const MeetingPoint& met) const {
    for (int side = 0; side < 2; ++side) {
      const Side& on = GetSide(side, patches[side], across);
      const std::optional<double> reach = ReachOf(on, On(side, fraction, met));
      if (!reach || *reach == 0) return false;
      // Along the rails, away from the corner: past the nearer section and past the far one.
      const double away = AwayFromCorner(on);
      const double into = met.steps[side] * away, beyond = (met.steps[side] - *reach) * away;
      const double slack = resolution_ / 10;
      const bool last = patches[side] + 1 == Length(side);
      if (last ? !may_reach_past_[side] && beyond >= -1e-4 * std::abs(*reach) : beyond > slack) return false;
      double before = slack;  // How far the cut may lie before the patch's nearer section.
      for (const Floor& floor : floors_[across]) {
        if (floor.side != side || fraction < floor.from || fraction > floor.to) continue;
        if (patches[side] < floor.patch) return false;
        if (patches[side] == floor.patch) before = std::max(before, floor.before);
      }
      if (patches[side] > 0 && into < -before) return false;
    }
    return true;
  }

  /// The sign of a step along a side's rails that moves away from the corner.
  static double AwayFromCorner(const Side& side) {
    const double travel = side.GetPatch().borders[Patch::kStartRail].orientation;
    return side.IsAtEnd() ? -travel : travel;
  }

  /// Where the cut of a stretch must lie on a patch of a side, or one further from the corner: between two fractions,
  /// with a room before that patch's nearer section.
  struct Floor {
    int side;
    int patch;
    double from;
    double to;
    double before;
  };
  void SetFloors(int across, std::vector<Floor> floors) {
    if (std::ssize(floors_) <= across) floors_.resize(across + 1);
    floors_[across] = std::move(floors);
  }

  std::optional<MeetingPoint> Solve(int across, double fraction, const std::array<int, 2>& patches,
                                    const MeetingPoint* near) const {
    const Meeting meeting(GetSide(0, patches[0], across), GetSide(1, patches[1], across), mitre_, resolution_, floats_);
    return meeting.Solve(fraction, near);
  }

  /// The patches and the meeting for one point, searched from the patches of a point nearby.
  std::optional<CarriedPoint> Locate(int across, double fraction, const CarriedPoint* near) const {
    std::array<int, 2> patches = near ? near->patches : std::array<int, 2>{0, 0};
    for (int tries = 0; near && tries < Length(0) + Length(1); ++tries) {
      const std::optional<MeetingPoint> met = Solve(across, fraction, patches, &near->met);
      if (!met) break;
      if (Within(across, fraction, patches, *met)) return CarriedPoint{fraction, patches, *met};
      bool moved = false;
      for (int side = 0; side < 2 && !moved; ++side) {
        const double depth = Depth(side, patches[side], across, On(side, fraction, *met), met->steps[side]);
        if (depth > 1 && patches[side] + 1 < Length(side))
          ++patches[side], moved = true;
        else if (depth < 0 && patches[side] > 0)
          --patches[side], moved = true;
      }
      if (!moved) break;
    }
    for (int a = 0; a < Length(0); ++a) {
      for (int b = 0; b < Length(1); ++b) {
        const std::optional<MeetingPoint> met = Solve(across, fraction, {a, b}, nullptr);
        if (met && Within(across, fraction, {a, b}, *met)) return CarriedPoint{fraction, {a, b}, *met};
      }
    }
    return std::nullopt;
  }

  /// A fraction between two followed points on the same patches at which the cut lies outside them, if any. Only a
  /// step that comes within its own length of a section on some side is searched.
  std::optional<double> PastBetween(int across, const CarriedPoint& from, const CarriedPoint& to) const {
    const double chord = PointOn(0, across, from).DistanceTo(PointOn(0, across, to));
    bool close = false;
    for (int side = 0; side < 2; ++side) {
      const std::optional<double> reach =
          ReachOf(GetSide(side, from.patches[side], across), On(side, from.fraction, from.met));
      if (!reach || *reach == 0) return std::nullopt;
      for (const CarriedPoint* end : {&from, &to}) {
        const double depth = end->met.steps[side] / *reach;
        close = close || (1 - depth) * std::abs(*reach) <= chord || depth * std::abs(*reach) <= chord;
      }
    }
    if (!close) return std::nullopt;
    // Sampled, then narrowed round the deepest sample on each side.
    constexpr int kSamples = 8;
    const auto outside = [&](double fraction) {
      const std::optional<MeetingPoint> met = Solve(across, fraction, from.patches, &from.met);
      return !met || !Within(across, fraction, from.patches, *met);
    };
    const auto depth_at = [&](int side, double fraction) -> std::optional<double> {
      const std::optional<MeetingPoint> met = Solve(across, fraction, from.patches, &from.met);
      if (!met) return std::nullopt;
      return Depth(side, from.patches[side], across, On(side, fraction, *met), met->steps[side]);
    };
    const double width = to.fraction - from.fraction;
    for (int k = 1; k < kSamples; ++k) {
      const double fraction = from.fraction + width * k / kSamples;
      if (outside(fraction)) return fraction;
    }
    for (int side = 0; side < 2; ++side) {
      for (const int sense : {1, -1}) {
        // The extreme of depth, deepest (sense 1) or shallowest (sense -1).
        const auto signed_depth = [&](double fraction, int) -> std::optional<double> {
          const std::optional<double> depth = depth_at(side, fraction);
          if (!depth) return std::nullopt;
          return sense * *depth;
        };
        const double middle = VekNarrowToMaximum(signed_depth, {from.fraction, to.fraction}, {.steps = 24}).Middle();
        if (middle > from.fraction && middle < to.fraction && outside(middle)) return middle;
      }
    }
    return std::nullopt;
  }

  VekSurParam PlaceOn(int side, int across, const CarriedPoint& at) const {
    return GetSide(side, at.patches[side], across).At(On(side, at.fraction, at.met), at.met.steps[side]);
  }
  VekMathPoint PointOn(int side, int across, const CarriedPoint& at) const {
    return GetSide(side, at.patches[side], across).GetSurface().EvalPoint(PlaceOn(side, across, at));
  }

 private:
  Mitre mitre_;
  double resolution_;
  bool floats_;
  std::array<bool, 2> may_reach_past_;
  std::vector<std::vector<Floor>> floors_;               ///< By stretch of the profile.
  std::array<std::vector<std::vector<Side>>, 2> sides_;  ///< By side, patch along the chain and stretch.
};

/// The runs of a stretch's cut on a patch between stretches of it on the next patch (or the stretch's ends) that lie
/// before the section between them by less than the resolution on average: they would bound next to nothing.
std::vector<ChainCutter::Floor> Slivers(const ChainCutter& cutter, int across,
                                        const std::vector<CarriedPoint>& points) {
  std::vector<ChainCutter::Floor> floors;
  const double resolution = cutter.GetResolution();
  for (int side = 0; side < 2; ++side) {
    for (std::size_t first = 0; first < points.size();) {
      const int patch = points[first].patches[side];
      std::size_t last = first;
      while (last + 1 < points.size() && points[last + 1].patches[side] == patch) ++last;
      const auto next_on = [&](std::size_t k) { return points[k].patches[side] == patch + 1; };
      const bool bounded = (first == 0 || next_on(first - 1)) && (last + 1 == points.size() || next_on(last + 1)) &&
                           (first > 0 || last + 1 < points.size());
      if (bounded && patch + 1 < cutter.Length(side)) {
        // The area between the run and the section, by the trapezoid rule, over its length along the section; the
        // neighbours on the next patch count as on the section.
        const std::size_t from = first == 0 ? first : first - 1, to = last + 1 == points.size() ? last : last + 1;
        double area = 0, length = 0, widest = 0;
        std::optional<VekMathPoint> previous;
        double previous_width = 0;
        for (std::size_t k = from; k <= to; ++k) {
          double width = 0;
          if (k >= first && k <= last) {
            const Side& on = cutter.GetSide(side, patch, across);
            const std::optional<double> reach = ReachOf(on, ChainCutter::On(side, points[k].fraction, points[k].met));
            if (!reach) return {};
            width = std::max(0.0, (1 - points[k].met.steps[side] / *reach) * std::abs(*reach));
          }
          const VekMathPoint at = cutter.PointOn(side, across, points[k]);
          if (previous) {
            const double step = previous->DistanceTo(at);
            area += (width + previous_width) / 2 * step, length += step;
          }
          previous = at, previous_width = width, widest = std::max(widest, width);
        }
        if (length > 0 && area <= resolution * length)
          floors.push_back({side, patch + 1, points[from].fraction, points[to].fraction, 2 * widest + resolution});
      }
      first = last + 1;
    }
  }
  return floors;
}

/// Whether the cut of a stretch grazes a section between two patches: where it dips past the section onto the far
/// patch over a run that the nearer patch bounds, it crosses the section at a slope of less than `kGrazingSlope`. The
/// cap it would cut from the far patch meets the section so nearly along it that the two faces' borders cannot be kept
/// apart. The slope is taken at the crossing itself, found between the followed points that straddle the section.
bool Grazes(const ChainCutter& cutter, int across, const std::vector<CarriedPoint>& points) {
  constexpr double kGrazingSlope = 0.07;  // About 4 degrees.
  // How far a point lies from the section between `patch` - 1 and `patch` of a side, past it (positive) or short of it.
  const auto past = [&](int side, int patch, const CarriedPoint& point) -> std::optional<double> {
    const int on = point.patches[side];
    const std::optional<double> reach =
        ReachOf(cutter.GetSide(side, on, across), ChainCutter::On(side, point.fraction, point.met));
    if (!reach || *reach == 0) return std::nullopt;
    const double depth = point.met.steps[side] / *reach;
    return on == patch ? depth * std::abs(*reach) : -(1 - depth) * std::abs(*reach);
  };
  for (int side = 0; side < 2; ++side) {
    for (std::size_t first = 0; first < points.size();) {
      const int patch = points[first].patches[side];
      std::size_t last = first;
      while (last + 1 < points.size() && points[last + 1].patches[side] == patch) ++last;
      const auto nearer = [&](std::size_t k) { return points[k].patches[side] == patch - 1; };
      const bool bounded = patch > 0 && (first == 0 || nearer(first - 1)) &&
                           (last + 1 == points.size() || nearer(last + 1)) && (first > 0 || last + 1 < points.size());
      // Each end of the run that the nearer patch bounds, as the point inside and the one outside; a stretch's end
      // bounds the rest.
      std::vector<std::pair<std::size_t, std::size_t>> ends;
      if (bounded && first > 0) ends.emplace_back(first, first - 1);
      if (bounded && last + 1 < points.size()) ends.emplace_back(last, last + 1);
      for (const auto& [inside, outside] : ends) {
        // The crossing, halved for on the far patch's meeting between the two points, and the slope there.
        const CarriedPoint& from = points[inside];
        const auto past_at = [&](double fraction) -> std::optional<std::pair<double, VekMathPoint>> {
          const std::optional<MeetingPoint> met = cutter.Solve(across, fraction, from.patches, &from.met);
          if (!met) return std::nullopt;
          const CarriedPoint at{fraction, from.patches, *met};
          const std::optional<double> depth = past(side, patch, at);
          if (!depth) return std::nullopt;
          return std::pair{*depth, cutter.PointOn(side, across, at)};
        };
        double low = from.fraction, high = points[outside].fraction;
        for (int halving = 0; halving < 40; ++halving) {
          const double middle = (low + high) / 2;
          const std::optional<std::pair<double, VekMathPoint>> at = past_at(middle);
          if (!at) break;
          (at->first > 0 ? low : high) = middle;
        }
        const double step = (points[outside].fraction - from.fraction) * 1e-3;
        const std::optional<std::pair<double, VekMathPoint>> a = past_at(low - step), b = past_at(low + step);
        if (!a || !b) continue;
        const double chord = a->second.DistanceTo(b->second);
        if (chord > 0 && std::abs(a->first - b->first) < kGrazingSlope * chord) return true;
      }
      first = last + 1;
    }
  }
  return false;
}

}  // namespace

bool CarriedCut::KeepsSection(int across, int side, int patch) const {
  return std::ranges::none_of(
      pieces, [&](const Piece& piece) { return piece.across == across && piece.patches[side] >= patch; });
}

namespace {

/// The points at which the cut of a stretch is followed, from one rail to the other.
constexpr int kFollowed = 64;

/// Follows the cut along one stretch of the profile, and cuts it up where it passes from one patch to the next.
class StretchFollower {
 public:
  StretchFollower(const ChainCutter& cutter, int across) : cutter_(cutter), a_(across) {}

  /// The followed points, the points on either side of each change of patches, and the splits there; false where the
  /// cut cannot be followed.
  bool Follow(std::vector<CarriedPoint>& points, std::vector<CarriedPoint>& changes,
              std::vector<CarriedCut::Split>& splits) const {
    points.clear(), changes.clear(), splits.clear();
    for (int i = 0; i <= kFollowed; ++i) {
      bool short_of_step = false;
      std::optional<CarriedPoint> point = NextPoint(points, static_cast<double>(i) / kFollowed, short_of_step);
      if (!point) return false;
      if (!points.empty() && point->patches != points.back().patches) {
        bool between = false;
        if (!PassSections(points.back(), *point, between, changes, splits)) return false;
        short_of_step = short_of_step || between;
      }
      // A step taken short is followed on from the point reached.
      if (short_of_step) {
        if (points.size() > 16 * kFollowed) return false;
        --i;
      }
      points.push_back(*point);
    }
    return true;
  }

 private:
  static bool Jumps(const CarriedPoint& from, const CarriedPoint& to) {
    return std::abs(to.patches[0] - from.patches[0]) > 1 || std::abs(to.patches[1] - from.patches[1]) > 1;
  }

  /// The point of the cut at `fraction`, or one short of it that is to be followed first: `short_of_step` tells which.
  std::optional<CarriedPoint> NextPoint(const std::vector<CarriedPoint>& points, double fraction,
                                        bool& short_of_step) const {
    std::optional<CarriedPoint> point = cutter_.Locate(a_, fraction, points.empty() ? nullptr : &points.back());
    if (!point) return std::nullopt;
    // Where the cut passes more than one section in a step, as across a short stretch of the centre, the step is
    // halved until its first part passes at most one on each side; that part is taken, and the step followed on.
    for (int halving = 0; !points.empty() && Jumps(points.back(), *point) && halving < 30; ++halving) {
      point = cutter_.Locate(a_, (points.back().fraction + point->fraction) / 2, &points.back());
      if (!point) return std::nullopt;
      short_of_step = true;
    }
    // The cut may pass a section and come back within one step, where its deepest point lies between two followed
    // points: the step is searched for a point past a section, which is then followed first.
    if (!short_of_step && !points.empty() && point->patches == points.back().patches) {
      if (const std::optional<double> past = cutter_.PastBetween(a_, points.back(), *point)) {
        point = cutter_.Locate(a_, *past, &points.back());
        if (!point) return std::nullopt;
        short_of_step = true;
      }
    }
    return point;
  }

  /// Where the cut passes from the patches of `before` to those of `point`, the split on the section between them.
  /// Where each side passes at its own point within the step, `point` becomes a point between, on one side's next
  /// patch and the other's last, which is followed first: `between` tells so.
  bool PassSections(const CarriedPoint& before, CarriedPoint& point, bool& between, std::vector<CarriedPoint>& changes,
                    std::vector<CarriedCut::Split>& splits) const {
    // Both sides may pass to their next patches at one point, where the sections between them meet on the cut.
    if (Jumps(before, point)) return false;
    std::optional<std::pair<CarriedPoint, CarriedPoint>> crossing = FindCrossing(before, point);
    if (!crossing && point.patches[0] != before.patches[0] && point.patches[1] != before.patches[1]) {
      if (std::optional<CarriedPoint> mixed = FindBetween(before, point)) {
        point = *mixed;
        between = true;
        crossing = FindCrossing(before, point);
      }
    }
    if (!crossing) return false;
    return SplitAt(before, point, *crossing, changes, splits);
  }

  /// The split on the section that the cut crosses between the last point on the patches of `before` and the first on
  /// those of `point`, which must lie on that section.
  bool SplitAt(const CarriedPoint& before, const CarriedPoint& point,
               const std::pair<CarriedPoint, CarriedPoint>& crossing, std::vector<CarriedPoint>& changes,
               std::vector<CarriedCut::Split>& splits) const {
    auto [low, high] = crossing;
    std::optional<VekMathPoint> on_section;
    int side = -1, far = 0;
    for (int changing = 1; changing >= 0; --changing) {
      if (point.patches[changing] == before.patches[changing]) continue;
      side = changing;
      far = std::max(point.patches[side], before.patches[side]);
      const Patch& far_patch = cutter_.GetSide(side, far, a_).GetPatch();
      const VekPCurveSpan& section = far_patch.borders[side == 0 ? Patch::kEndSection : Patch::kStartSection];
      on_section = section.curve->EvalPoint(section.At(ChainCutter::On(side, low.fraction, low.met)));
      if (cutter_.PointOn(0, a_, low).DistanceTo(*on_section) > cutter_.GetResolution() / 2) return false;
    }
    splits.push_back({a_, side, far, low.fraction, {low.fraction, low.met.fraction_after}, *on_section});
    low.fraction = high.fraction = splits.back().fraction;
    changes.push_back(low);
    changes.push_back(high);
    return true;
  }

  /// Moves the low end of a search up to the middle where the cut meets the low end's patches there, else the high end
  /// down where it meets the high end's; false where it meets neither.
  bool Halve(CarriedPoint& low, CarriedPoint& high, double middle) const {
    std::optional<MeetingPoint> met = cutter_.Solve(a_, middle, low.patches, &low.met);
    if (met && cutter_.Within(a_, middle, low.patches, *met)) {
      low = {middle, low.patches, *met};
      return true;
    }
    met = cutter_.Solve(a_, middle, high.patches, &high.met);
    if (met && cutter_.Within(a_, middle, high.patches, *met)) {
      high = {middle, high.patches, *met};
      return true;
    }
    return false;
  }

  /// Halved until the crossing of the sections between the patches of two points is found: the last point on the
  /// first's patches and the first on the second's.
  std::optional<std::pair<CarriedPoint, CarriedPoint>> FindCrossing(const CarriedPoint& from,
                                                                    const CarriedPoint& to) const {
    CarriedPoint low = from, high = to;
    for (int halving = 0; halving < 40; ++halving) {
      const double middle = (low.fraction + high.fraction) / 2;
      if (!Halve(low, high, middle)) return std::nullopt;
    }
    return std::pair{low, high};
  }

  /// A point between two points, on one's patch of a side and the other's of the other side.
  std::optional<CarriedPoint> FindBetween(const CarriedPoint& from, const CarriedPoint& to) const {
    CarriedPoint low = from, high = to;
    for (int halving = 0; halving < 40; ++halving) {
      const double middle = (low.fraction + high.fraction) / 2;
      for (const std::array<int, 2>& mixed :
           {std::array<int, 2>{to.patches[0], from.patches[1]}, std::array<int, 2>{from.patches[0], to.patches[1]}}) {
        const std::optional<MeetingPoint> met = cutter_.Solve(a_, middle, mixed, &low.met);
        if (met && cutter_.Within(a_, middle, mixed, *met)) return CarriedPoint{middle, mixed, *met};
      }
      if (!Halve(low, high, middle)) return std::nullopt;
    }
    return std::nullopt;
  }

  const ChainCutter& cutter_;
  int a_;
};

/// The cut followed along each stretch of the profile, by stretch: its points into `followed`, the points on either
/// side of each change of patches into `runs`, and the splits into the cut's.
bool FollowStretches(ChainCutter& cutter, std::vector<std::vector<CarriedPoint>>& followed,
                     std::vector<std::vector<CarriedPoint>>& runs, std::vector<CarriedCut::Split>& cut_splits) {
  for (std::size_t across = 0; across < followed.size(); ++across) {
    const int a = static_cast<int>(across);
    const StretchFollower follower(cutter, a);
    std::vector<CarriedCut::Split> splits;
    if (!follower.Follow(followed[across], runs[across], splits)) return false;
    // A cut that dips past a section between two patches by less than a face can be wide leaves a sliver, which the
    // face check takes for a fold: the cut is followed again on the next patch there, run on over that sliver.
    if (std::vector<ChainCutter::Floor> floors = Slivers(cutter, a, followed[across]); !floors.empty()) {
      cutter.SetFloors(a, std::move(floors));
      if (!follower.Follow(followed[across], runs[across], splits)) return false;
    }
    if (Grazes(cutter, a, followed[across])) return false;
    cut_splits.insert(cut_splits.end(), splits.begin(), splits.end());
  }
  return true;
}

/// By side, whether the cut runs past the far section of the chain's last patch, so that the corner that trims that
/// end must leave the patch's rails running forwards.
std::array<bool, 2> ReachedPast(const ChainCutter& cutter, const std::vector<std::vector<CarriedPoint>>& followed) {
  std::array<bool, 2> reached{};
  for (std::size_t across = 0; across < followed.size(); ++across) {
    for (const CarriedPoint& point : followed[across]) {
      for (int side = 0; side < 2; ++side) {
        if (!cutter.MayReachPast(side) || point.patches[side] + 1 != cutter.Length(side)) continue;
        const double depth = cutter.Depth(side, point.patches[side], static_cast<int>(across),
                                          ChainCutter::On(side, point.fraction, point.met), point.met.steps[side]);
        reached[side] = reached[side] || depth >= 1 - 1e-4;
      }
    }
  }
  return reached;
}

/// The cut's pieces, each fitted on both of its patches, each point of it met from the nearest followed point on them;
/// false where one does not fit.
bool FitPieces(const ChainCutter& cutter, const std::vector<std::vector<CarriedPoint>>& followed,
               const std::vector<std::vector<CarriedPoint>>& runs, CarriedCut& cut) {
  int split = 0;
  for (std::size_t across = 0; across < followed.size(); ++across) {
    const int a = static_cast<int>(across);
    const std::vector<CarriedPoint>& points = followed[across];
    std::vector<std::pair<double, int>> bounds = {{0.0, -1}};
    for (std::size_t k = 0; k < runs[across].size() / 2; ++k)
      bounds.emplace_back(runs[across][2 * k].fraction, split++);
    bounds.emplace_back(1.0, -1);
    for (std::size_t piece = 0; piece + 1 < bounds.size(); ++piece) {
      const double from = bounds[piece].first, to = bounds[piece + 1].first;
      const CarriedPoint& start = piece == 0 ? points.front() : runs[across][2 * piece - 1];
      std::vector<CarriedPoint> seeds = {start};
      for (const CarriedPoint& point : points) {
        if (point.fraction > from && point.fraction < to && point.patches == start.patches) seeds.push_back(point);
      }
      if (piece + 1 < bounds.size() - 1)
        seeds.push_back(runs[across][2 * piece]);
      else
        seeds.push_back(points.back());
      CarriedCut::Piece made{a, start.patches, {bounds[piece].second, bounds[piece + 1].second}, {}};
      for (int side = 0; side < 2; ++side) {
        VekSurface& surface = *cutter.GetSide(side, start.patches[side], a).GetPatch().surface;
        const auto place = [&](double fraction) -> std::optional<VekSurParam> {
          const CarriedPoint* nearest = &seeds.front();
          for (const CarriedPoint& seed : seeds) {
            if (std::abs(seed.fraction - fraction) < std::abs(nearest->fraction - fraction)) nearest = &seed;
          }
          const std::optional<MeetingPoint> met = cutter.Solve(a, fraction, start.patches, &nearest->met);
          if (!met) return std::nullopt;
          return cutter.PlaceOn(side, a, {fraction, start.patches, *met});
        };
        const std::optional<VekPCurveSpan> fitted = FitBorder(surface, place, from, to);
        if (!fitted) return false;
        made.borders[side] = *fitted;
      }
      cut.pieces.push_back(made);
    }
  }
  return true;
}

/// The parts of the sections between patches of a chain that the cut leaves, run by run of the pieces before it.
void AddKeptSections(const ChainCutter& cutter, std::size_t count, CarriedCut& cut) {
  for (std::size_t across = 0; across < count; ++across) {
    const int a = static_cast<int>(across);
    for (int side = 0; side < 2; ++side) {
      for (int patch = 1; patch < cutter.Length(side); ++patch) {
        if (cut.KeepsSection(a, side, patch)) continue;
        std::optional<std::array<int, 2>> run;
        std::array<double, 2> span{};
        const auto close = [&] {
          if (!run) return;
          cut.sections.push_back({a, side, patch, *run, span});
          run.reset();
        };
        for (const CarriedCut::Piece& piece : cut.pieces) {
          if (piece.across != a) continue;
          const double from = piece.ends[0] < 0 ? 0.0 : cut.splits[piece.ends[0]].along[side];
          const double to = piece.ends[1] < 0 ? 1.0 : cut.splits[piece.ends[1]].along[side];
          if (piece.patches[side] >= patch) {
            close();
            continue;
          }
          if (!run)
            run = std::array<int, 2>{piece.ends[0], piece.ends[1]}, span = {from, to};
          else
            (*run)[1] = piece.ends[1], span[1] = to;
        }
        close();
      }
    }
  }
}

/// A rail of a patch as the cut ends it.
struct RailTrim {
  Patch* patch;
  int k;
  VekPCurveSpan rail;
};

/// The rails ended on the cut, on the patch where it lies there, which goes by stretch, side and rail into the cut's
/// `rail_patches`; nothing where a rail would turn round.
std::optional<std::vector<RailTrim>> TrimRails(const ChainCutter& cutter,
                                               const std::array<std::vector<std::vector<Patch*>>, 2>& chains,
                                               const std::vector<std::vector<CarriedPoint>>& followed,
                                               std::array<bool, 2> reached, CarriedCut& cut) {
  const double resolution = cutter.GetResolution();
  std::vector<RailTrim> trims;
  for (std::size_t across = 0; across < followed.size(); ++across) {
    for (int k = 0; k < 2; ++k) {
      const CarriedPoint& at = k == 0 ? followed[across].front() : followed[across].back();
      for (int side = 0; side < 2; ++side) {
        cut.rail_patches[across][side][k] = at.patches[side];
        const Side& trimmed = cutter.GetSide(side, at.patches[side], static_cast<int>(across));
        const double end = trimmed.GetEnd(k) + at.met.steps[side];
        // Where the cut only touches the far section at the rail, the rail shrinks to the point there.
        const VekPCurveSpan& border = trimmed.GetPatch().borders[Patch::kStartRail + k];
        if (std::abs(end - (side == CarriedCut::kArriving ? border.start : border.end)) <= resolution / 10) {
          trims.push_back({chains[side][at.patches[side]][across], k, {}});
          continue;
        }
        std::optional<VekPCurveSpan> rail = TrimRail(trimmed, k, end);
        if (!rail && reached[side] && at.patches[side] + 1 == cutter.Length(side)) rail = RunRailOn(trimmed, k, end);
        if (!rail) return std::nullopt;
        trims.push_back({chains[side][at.patches[side]][across], k, *rail});
      }
    }
  }
  return trims;
}

/// Whether neighbouring stretches end their common rail on the same patch.
bool EndsSharedRailsAlike(const CarriedCut& cut, bool closed) {
  const std::size_t count = cut.rail_patches.size();
  for (std::size_t across = 0; across + (closed ? 0 : 1) < count; ++across) {
    const std::size_t next = (across + 1) % count;
    if (cut.rail_patches[across][0][1] != cut.rail_patches[next][0][0] ||
        cut.rail_patches[across][1][1] != cut.rail_patches[next][1][0])
      return false;
  }
  return true;
}

/// Gives the patches the trimmed rails, and their surfaces the limits that the cut's pieces reach.
void ApplyCut(const CarriedCut& cut, const std::vector<RailTrim>& trims,
              const std::array<std::vector<std::vector<Patch*>>, 2>& chains) {
  for (const RailTrim& trim : trims) trim.patch->borders[Patch::kStartRail + trim.k] = trim.rail;
  for (const CarriedCut::Piece& piece : cut.pieces) {
    for (int side = 0; side < 2; ++side) {
      Patch& patch = *chains[side][piece.patches[side]][piece.across];
      VekSurLimits reach = patch.surface->GetLimits();
      const VekPCurveSpan& border = piece.borders[side];
      for (int i = 0; i <= kSamples; ++i) reach = reach.Union(border.curve->EvalUV(border.At(double(i) / kSamples)));
      patch.surface->SetLimits(patch.surface->GetMaxLimits().Intersection(reach));
    }
  }
}

std::optional<CarriedCut> CarryCutWith(const Corner& corner,
                                       const std::array<std::vector<std::vector<Patch*>>, 2>& chains, bool closed,
                                       std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past,
                                       bool floats) {
  if (chains[0].empty() || chains[1].empty() || chains[0].front().empty()) return std::nullopt;
  if (TurnsTooFar(corner)) return std::nullopt;
  const std::size_t count = chains[0].front().size();
  if (!chains[0].front().front()->surface) return std::nullopt;
  const double resolution = chains[0].front().front()->surface->GetFactory().GetResolution();
  ChainCutter cutter(corner, chains, resolution, may_reach_past, floats);
  if (!cutter.IsSound(count) || cutter.Length(0) + cutter.Length(1) < 3) return std::nullopt;

  // The cut is followed along each stretch of the profile, and cut up where it passes from one patch to the next.
  CarriedCut cut;
  std::vector<std::vector<CarriedPoint>> runs(count);  // By stretch: the points at which the cut changes patches.
  std::vector<std::vector<CarriedPoint>> followed(count);
  if (!FollowStretches(cutter, followed, runs, cut.splits)) return std::nullopt;
  const std::array<bool, 2> reached = ReachedPast(cutter, followed);
  if (!FitPieces(cutter, followed, runs, cut)) return std::nullopt;
  AddKeptSections(cutter, count, cut);
  cut.rail_patches.resize(count);
  const std::optional<std::vector<RailTrim>> trims = TrimRails(cutter, chains, followed, reached, cut);
  if (!trims || !EndsSharedRailsAlike(cut, closed)) return std::nullopt;
  ApplyCut(cut, *trims, chains);
  if (reached_past) *reached_past = reached;
  return cut;
}
}  // namespace

std::optional<CarriedCut> CarryCut(const Corner& corner, const std::array<std::vector<std::vector<Patch*>>, 2>& chains,
                                   bool closed, std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past) {
  // Mirrored sections meet point by point; curved sides may leave the paths of a point skew.
  for (const bool floats : {false, true}) {
    if (std::optional<CarriedCut> cut = CarryCutWith(corner, chains, closed, may_reach_past, reached_past, floats))
      return cut;
  }
  return std::nullopt;
}

}  // namespace vek::freeform
