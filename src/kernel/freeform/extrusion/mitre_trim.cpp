#include "freeform/extrusion/corner.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "freeform/extrusion/corner_side.h"

// The trim of the patches on both sides of a corner along the plane that halves it, stretch by stretch of the profile.

namespace vek::freeform {
namespace {

using namespace corner;

/// `may_reach_past`: another corner trims the far end later, and runs the patch on past there; the cut may then reach
/// past the far section, which `reached_past` tells, and that corner's trim must leave the rails running forwards.
std::optional<TrimmedSide> TrimSide(const Side& side, const Meeting& meeting, int which, bool may_reach_past,
                                    bool& reached_past) {
  const Patch& patch = side.GetPatch();
  VekSurface& surface = *patch.surface;
  VekGeoFactory& factory = surface.GetFactory();
  TrimmedSide trimmed;
  for (int k = 0; k < 2; ++k) {
    if (!side.GetRail(k)) continue;
    const VekPCurveSpan& rail = patch.borders[Patch::kStartRail + k];
    const std::optional<MeetingPoint> met = meeting.Solve(k);
    if (!met) return std::nullopt;
    const double from = side.IsAtEnd() ? rail.end : rail.start;
    const double start = side.IsAtEnd() ? rail.start : from + met->steps[which];
    const double end = side.IsAtEnd() ? from + met->steps[which] : rail.end;
    // The other end of the rail stays, and the rail must still run the same way.
    if ((end - start) * rail.orientation <= 0) {
      if (!may_reach_past || end == start) return std::nullopt;
      reached_past = true;
    }
    const RailLine& line = *side.GetRail(k);
    // Where the cut only touches the far section at the rail, the rail shrinks to the point there.
    const double length = surface.EvalPoint(line.At(start)).DistanceTo(surface.EvalPoint(line.At(end)));
    if (!reached_past && length <= factory.GetResolution() / 10) {
      trimmed.rails[k] = VekPCurveSpan{};
      continue;
    }
    VekPLine* trimmed_line =
        factory.CreatePLine(surface, line.origin, line.velocity, VekCrvLimits::Between(start, end));
    trimmed.rails[k] = VekPCurveSpan{trimmed_line, start, end, rail.orientation};
  }
  const VekPCurveSpan& section = patch.borders[side.IsAtEnd() ? Patch::kEndSection : Patch::kStartSection];
  if (!section.curve) return trimmed;  // A point, which the rails bring to the corner.
  // The meeting is followed from the start rail, each sample from a straight continuation of the two before it. Where
  // the sections do not mirror, as where a radius changes along the guide, the sides also cross along a second curve,
  // through the points that the two corner sections share; a start from the plane that halves the corner finds that
  // one there. The leaving section must meet the points of the arriving one in their order.
  constexpr int kFollowed = 64;
  std::vector<MeetingPoint> followed;
  std::vector<std::optional<double>> depths;  // By sample, where the far section lies apart from the near one.
  std::vector<double> reaches;
  for (int i = 0; i <= kFollowed; ++i) {
    std::optional<MeetingPoint> guess;
    if (i >= 2) {
      const MeetingPoint &a = followed[i - 2], &b = followed[i - 1];
      guess = MeetingPoint{{2 * b.steps[0] - a.steps[0], 2 * b.steps[1] - a.steps[1]},
                           2 * b.fraction_after - a.fraction_after};
    } else if (i == 1) {
      guess = followed[0];
    }
    const double fraction = static_cast<double>(i) / kFollowed;
    std::optional<MeetingPoint> met = meeting.Solve(fraction, guess ? &*guess : nullptr);
    if (!met && guess) met = meeting.Solve(fraction, &followed.back());
    if (!met || (i > 0 && met->fraction_after <= followed.back().fraction_after)) return std::nullopt;
    // The cut may not reach past the far section, where the face would cross itself.
    const double on_side = which == 0 ? fraction : met->fraction_after;
    const std::optional<double> reach = ReachOf(side, on_side);
    if (!reach || (*reach != 0 && met->steps[which] / *reach >= 1 - 1e-6)) {
      if (!may_reach_past) return std::nullopt;
      reached_past = true;
    }
    followed.push_back(*met);
    depths.push_back(reach && *reach != 0 ? std::optional<double>(met->steps[which] / *reach) : std::nullopt);
    reaches.push_back(reach ? std::abs(*reach) : 0);
  }
  const auto point_at = [&](double fraction, const MeetingPoint& met) {
    return surface.EvalPoint(side.At(which == 0 ? fraction : met.fraction_after, met.steps[which]));
  };
  // The rails meet the other side where their fractions are held, and the inner samples where the leaving one floats.
  // Where the sides do not mirror, the end found by the rails lies on the second curve, off the crossing that the
  // samples followed: the end must continue the two samples next to it, or the cut would slip branches there.
  for (const int end : {0, kFollowed}) {
    const int next = end == 0 ? 1 : kFollowed - 1, beyond = end == 0 ? 2 : kFollowed - 2;
    const MeetingPoint &a = followed[beyond], &b = followed[next];
    const MeetingPoint continued{{2 * b.steps[0] - a.steps[0], 2 * b.steps[1] - a.steps[1]},
                                 2 * b.fraction_after - a.fraction_after};
    const double fraction = static_cast<double>(end) / kFollowed;
    const double chord = point_at(fraction, followed[end]).DistanceTo(point_at(double(next) / kFollowed, b));
    const double slip = point_at(fraction, followed[end]).DistanceTo(point_at(fraction, continued));
    if (slip > std::max(chord / 4, factory.GetResolution() / 10)) return std::nullopt;
  }
  // Between two samples the cut may still pass the far section and come back, where its deepest point lies between
  // them: a step that comes within its own length of that section is searched for it.
  const auto depth_at = [&](double fraction, const MeetingPoint& near) -> std::optional<double> {
    const std::optional<MeetingPoint> met = meeting.Solve(fraction, &near);
    if (!met) return std::nullopt;
    const std::optional<double> reach = ReachOf(side, which == 0 ? fraction : met->fraction_after);
    if (!reach || *reach == 0) return std::nullopt;
    return met->steps[which] / *reach;
  };
  for (int i = 1; i <= kFollowed && !reached_past; ++i) {
    const double from = static_cast<double>(i - 1) / kFollowed, to = static_cast<double>(i) / kFollowed;
    const std::optional<double>&depth = depths[i - 1], &next = depths[i];
    if (!depth || !next) continue;
    const double chord = point_at(from, followed[i - 1]).DistanceTo(point_at(to, followed[i]));
    if ((1 - *depth) * reaches[i - 1] > chord && (1 - *next) * reaches[i] > chord) continue;
    // Each inner point of the search is met from the sample at its own end.
    const VekMathInterval deepest_at = VekNarrowToMaximum(
        [&](double fraction, int end) { return depth_at(fraction, followed[i - 1 + end]); }, {from, to});
    const std::optional<double> deepest = depth_at(deepest_at.Middle(), followed[i - 1]);
    if (deepest && *deepest >= 1 - 1e-6) {
      if (!may_reach_past) return std::nullopt;
      reached_past = true;
    }
  }
  const auto cut = [&](double fraction) -> std::optional<VekSurParam> {
    const int nearest = std::clamp(static_cast<int>(std::lround(fraction * kFollowed)), 0, kFollowed);
    const std::optional<MeetingPoint> met = meeting.Solve(fraction, &followed[nearest]);
    if (!met) return std::nullopt;
    return side.At(which == 0 ? fraction : met->fraction_after, met->steps[which]);
  };
  // Where the meeting slips from one branch to another between samples, the cut jumps and fits no curve: the trim
  // fails, and the crossing of the tubes may still be found.
  const std::optional<VekPCurveSpan> section_cut = FitBorder(surface, cut, 0, 1);
  if (!section_cut) return std::nullopt;
  trimmed.section = *section_cut;
  return trimmed;
}

}  // namespace

bool IsCorner(const Corner& corner, const VekTolerance& tolerance) {
  return corner.arriving.Cross(corner.leaving).Norm() > std::sin(tolerance.AngularResolution()) ||
         corner.arriving.Dot(corner.leaving) < 0;
}

bool TrimAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                  std::array<bool, 2> may_reach_past, std::array<bool, 2>* reached_past) {
  std::array<bool, 2> reached{};
  if (arriving.size() != leaving.size() || arriving.empty()) return false;
  if (TurnsTooFar(corner)) return false;
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  std::vector<std::pair<TrimmedSide, TrimmedSide>> trims;
  for (std::size_t k = 0; k < arriving.size(); ++k) {
    if (!arriving[k]->surface || !leaving[k]->surface) return false;
    const double resolution = arriving[k]->surface->GetFactory().GetResolution();
    const std::optional<Side> before = Side::Of(*arriving[k], true, resolution);
    const std::optional<Side> after = Side::Of(*leaving[k], false, resolution);
    if (!before || !after) return false;
    // Mirrored sections meet point by point; curved sides may leave the paths of a point skew.
    std::optional<TrimmedSide> first, second;
    for (const bool floats : {false, true}) {
      const Meeting meeting(*before, *after, mitre, resolution, floats);
      std::array<bool, 2> past{};
      first = TrimSide(*before, meeting, 0, may_reach_past[0], past[0]);
      second = first ? TrimSide(*after, meeting, 1, may_reach_past[1], past[1]) : std::nullopt;
      if (second) reached = {reached[0] || past[0], reached[1] || past[1]};
      if (second) break;
    }
    if (!second) return false;
    trims.emplace_back(*first, *second);
  }
  for (std::size_t k = 0; k < arriving.size(); ++k) {
    Apply(*arriving[k], true, trims[k].first);
    Apply(*leaving[k], false, trims[k].second);
  }
  if (reached_past) *reached_past = reached;
  return true;
}

}  // namespace vek::freeform
