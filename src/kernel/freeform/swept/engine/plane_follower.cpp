/*
 * Finds where a query plane belonging to a place on the master guide cuts a target guide, and the
 * reverse. For each master arc a trail of matched places is marched once, on first use, and kept.
 * Find interpolates the trail for a first guess, which Solve refines from arc to arc, and falls
 * back on Search when that fails. Invert brackets a target place between two steps of the trail
 * and solves for the master's parameter, which AddBreaks uses to carry the target's knots over to
 * the master.
 */
#include "freeform/swept/engine/plane_follower.h"

#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <utility>

namespace vek::freeform {
namespace {

std::vector<VekCrvParam> ChooseStations(const VekFrFArc& arc) {
  constexpr int kMinSteps = 16;
  const std::vector<VekCrvParam> smooth = VekSampleCurve(*arc.curve, arc.limits);
  std::vector<VekCrvParam> stations{smooth.front()};
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    const VekCrvLimits piece{smooth[i - 1], smooth[i]};
    // No step is longer than a sixteenth of the arc: a piece that covers 0.3 of it is cut into
    // ceil(4.8) = 5.
    const int count = std::max(1, static_cast<int>(std::ceil(kMinSteps * piece.Span() / arc.limits.Span())));
    for (int k = 1; k <= count; ++k) stations.push_back(piece.At(double(k) / count));
  }
  return stations;
}

}  // namespace

PlaneFollower::PlaneFollower(const VekFrFCompositeCurve& master, const VekFrFCompositeCurve& target)
    : master_(master), target_(target), junctions_(target.GetJunctions()), trails_(master.GetNbCurves()) {}

std::optional<VekFrFCCvParam> PlaneFollower::Find(const VekFrFCCvParam& on_master, const VekMathPlane& query) const {
  const Trail& steps = GetTrail(on_master.index);
  if (steps.size() < 2) return Search(query);
  // Leaving out the first and last step guarantees a neighbour on both sides. A parameter beyond
  // the trail then gets the end interval and a fraction outside 0 to 1.
  const auto after =
      std::ranges::upper_bound(steps.begin() + 1, steps.end() - 1, on_master.param, {}, &Step::on_master);
  const double fraction = VekCrvLimits{after[-1].on_master, after->on_master}.FractionOf(on_master.param);
  // The trail is extrapolated by at most one interval's length.
  if (fraction < -1 || fraction > 2) return Search(query);
  const double progress = std::lerp(after[-1].progress, after->progress, fraction);
  const auto found = Solve(query, PlaceAt(progress, fraction < 0.5 ? after[-1] : *after));
  return found ? found : Search(query);
}

std::optional<VekCrvParam> PlaneFollower::Invert(int arc, const VekFrFCCvParam& on_target) const {
  const Trail& steps = GetTrail(arc);
  if (steps.size() < 2) return std::nullopt;
  // On a closed target, the lap nearest the middle of the trail is taken.
  const double progress = ProgressAt(on_target, (steps.front().progress + steps.back().progress) / 2);
  // The target may run against the master, so progress can fall along the trail; the sign makes
  // the partition work either way.
  const double sense = steps.back().progress > steps.front().progress ? 1 : -1;
  const auto is_before = [&](const Step& step) { return sense * step.progress < sense * progress; };
  const auto after = std::partition_point(steps.begin() + 1, steps.end() - 1, is_before);
  const VekCrvLimits covered = VekCrvLimits::Between(after[-1].progress, after->progress);
  const bool is_on_trail = on_target.index == after[-1].on_target.index || on_target.index == after->on_target.index;
  // A place on the arc of either neighbouring step may lie up to one interval outside, since the
  // bracket below still has to confirm it. On another arc it must lie strictly inside.
  if (!covered.Contains(progress, is_on_trail ? covered.Span() : -VekMathLooseEpsilon)) return std::nullopt;

  const auto height = [&](VekCrvParam param) { return Height(MakeQuery({arc, param}), on_target); };
  const VekMathInterval bracket{after[-1].on_master, after->on_master};
  const double low = height(bracket.low), high = height(bracket.high);
  if (low * high < 0) return VekFindRoot(height, bracket);
  // Without a change of sign, an end of the bracket serves only if its plane passes within the
  // resolution of the place.
  if (std::min(std::abs(low), std::abs(high)) > master_.GetTolerance().Resolution()) return std::nullopt;
  return std::abs(low) < std::abs(high) ? bracket.low : bracket.high;
}

void PlaneFollower::AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const {
  const Trail& steps = GetTrail(arc);
  if (steps.size() < 2) return;
  const VekCrvLimits covered = VekCrvLimits::Between(steps.front().progress, steps.back().progress);
  const int count = target_.GetNbCurves();
  // A rank is an arc index that goes on counting over the laps of a closed target. A trail from
  // 2.4 to 4.6 on four arcs visits ranks 2, 3 and 4, the last being arc 0 again.
  for (int rank = static_cast<int>(std::floor(covered.low)); rank < covered.high; ++rank) {
    if (!target_.IsClosed() && (rank < 0 || rank >= count)) continue;
    const int index = (rank % count + count) % count;
    const VekFrFArc& target = target_.GetArc(index);
    std::vector<VekKnot> knots = target.curve->GetInnerKnots(target.limits);
    // An open target has no junction after its last arc.
    if (index < std::ssize(junctions_))
      knots.push_back({target.GetEnd(), static_cast<int>(junctions_[index].continuity)});
    for (const VekKnot& knot : knots) {
      // Breaks are appended in the target's order, so they come out decreasing where it runs
      // against the master.
      if (const auto param = Invert(arc, {index, knot.param})) breaks.push_back({*param, knot.continuity - order});
    }
  }
}

const PlaneFollower::Trail& PlaneFollower::GetTrail(int arc) const {
  // An empty trail is kept too, so a failed march is not repeated.
  if (!trails_[arc]) trails_[arc] = March(arc);
  return *trails_[arc];
}

PlaneFollower::Trail PlaneFollower::March(int arc) const {
  const std::vector<VekCrvParam> stations = ChooseStations(master_.GetArc(arc));
  // Marching starts in the middle and stops at the first failure on each side, which keeps the
  // trail free of gaps.
  const int middle = static_cast<int>(stations.size()) / 2;
  const auto start = Search(MakeQuery({arc, stations[middle]}));
  if (!start) return {};
  Trail steps{{stations[middle], *start, ProgressAt(*start, start->index + 0.5)}};
  for (int direction : {-1, 1}) {
    for (int i = middle + direction; i >= 0 && i < std::ssize(stations); i += direction) {
      // The rate of the last two steps predicts the next place. The second pass begins with the
      // rate left by the first, if that found anything.
      const Step &last = steps.back(), &before = steps.size() >= 2 ? steps.end()[-2] : last;
      const double rate =
          &before == &last ? 0 : (last.progress - before.progress) / (last.on_master - before.on_master);
      const auto found =
          Solve(MakeQuery({arc, stations[i]}), PlaceAt(last.progress + rate * (stations[i] - last.on_master), last));
      if (!found) break;
      steps.push_back({stations[i], *found, ProgressAt(*found, last.progress)});
    }
    // Puts the steps in increasing order with the middle one last, ready for the forward pass.
    if (direction < 0) std::ranges::reverse(steps);
  }
  return steps;
}

// The arc's index plus the share covered from its start: a quarter along arc 2 is 2.25. On a
// closed target of four arcs, 0.1 near 3.9 becomes 4.1, so progress does not jump at the seam.
double PlaneFollower::ProgressAt(const VekFrFCCvParam& on_target, double near) const {
  const VekFrFArc& arc = target_.GetArc(on_target.index);
  const double progress = on_target.index + (on_target.param - arc.GetStart()) / (arc.GetEnd() - arc.GetStart());
  return target_.IsClosed() ? VekNearestPeriodic(progress, near, target_.GetNbCurves()) : progress;
}

/// On the arc of `near`, so that a junction is crossed only when the zero lies beyond it.
VekFrFCCvParam PlaneFollower::PlaceAt(double progress, const Step& near) const {
  const auto [index, param] = near.on_target;
  const VekFrFArc& arc = target_.GetArc(index);
  const VekFrFCCvParam place{index, param + (progress - near.progress) * (arc.GetEnd() - arc.GetStart())};
  return IsWithinReach(place) ? place : VekFrFCCvParam{index, arc.limits.Clamp(place.param)};
}

std::optional<VekFrFCCvParam> PlaneFollower::Solve(const VekMathPlane& query, VekFrFCCvParam guess) const {
  const int count = target_.GetNbCurves();
  int direction = 0;
  // One visit more than there are arcs lets a closed target come back to the arc it started on.
  for (int visited = 0; visited <= count; ++visited) {
    const VekFrFCCvParam place = Approach(query, guess);
    if (IsWithinReach(place)) {
      if (std::abs(Height(query, place)) <= master_.GetTolerance().SmallLength()) return place;
      break;
    }
    const VekFrFArc& arc = target_.GetArc(place.index);
    const int step = arc.limits.Clamp(place.param) == arc.GetEnd() ? 1 : -1;
    const int next = (place.index + step + count) % count;
    // Turning back means that neither of two neighbouring arcs reaches the plane, and going on
    // would only alternate between them.
    if (step == -std::exchange(direction, step) || (next != place.index + step && !target_.IsClosed())) break;
    guess = step > 0 ? target_.GetArcStart(next) : target_.GetArcEnd(next);
  }
  return std::nullopt;
}

/// Secant steps on one arc, down to rounding since the result is fitted, or until they keep leading out of reach.
VekFrFCCvParam PlaneFollower::Approach(const VekMathPlane& query, VekFrFCCvParam place) const {
  constexpr int kMaxSteps = 50;
  const VekCrvLimits& limits = target_.GetArc(place.index).limits;
  const double enough = master_.GetTolerance().LengthEpsilon() / 100, longest = limits.Span() / 4;
  double height = Height(query, place);
  // The first step is tiny and leads towards the middle, so that a guess at an end of the arc does
  // not leave it at once.
  double step = (place.param < limits.Middle() ? 1e-6 : -1e-6) * limits.Span();
  bool has_left = false;
  for (int i = 0; i < kMaxSteps && std::abs(height) > enough && place.param + step != place.param; ++i) {
    if (const VekFrFCCvParam next{place.index, place.param + step}; !IsWithinReach(next)) {
      const double to_end = limits.Clamp(next.param) - place.param;
      // The first step out of reach is cut back to the end of the arc. A second one, or one from a
      // place already at or past that end, is returned as it is, which tells Solve to change arcs.
      if (std::exchange(has_left, true) || to_end * step <= 0) return next;
      step = to_end;
    }
    const double next_height = Height(query, {place.index, place.param + step});
    // Equal heights give the secant no direction; Solve checks the height of whatever is returned.
    if (next_height == height) break;
    place.param += step;
    // Heights 4 and 1 across a step of 3 give a next step of 3 * 1 / (4 - 1) = 1.
    step = std::clamp(step * next_height / (height - next_height), -longest, longest);
    height = next_height;
  }
  return place;
}

/// An arc is continued a little past a free end, hardly at all into a tangent neighbour, and freely past a corner that
/// the master guide can have too.
bool PlaneFollower::IsWithinReach(const VekFrFCCvParam& on_target) const {
  const auto [target_arc, param] = on_target;
  const VekFrFArc& arc = target_.GetArc(target_arc);
  if (arc.limits.Contains(param)) return true;
  const VekTolerance& tolerance = master_.GetTolerance();
  const VekCrvParam end = arc.limits.Clamp(param);
  // The excess parameter times the speed at the end approximates a length, comparable with the
  // tolerances.
  const double overshoot = std::abs(param - end) * arc.Eval(end).d1.Norm();
  const int count = target_.GetNbCurves();
  // Junction i follows arc i, so the start of arc 0 wraps to the last index, which on an open
  // target has no junction and marks a free end.
  const int junction = end == arc.GetEnd() ? target_arc : (target_arc + count - 1) % count;
  if (junction >= std::ssize(junctions_)) return overshoot <= tolerance.CoarseLength();
  const bool is_corner = junctions_[junction].angle > tolerance.AngularResolution();
  return (is_corner && count == master_.GetNbCurves()) || overshoot <= 10 * tolerance.Resolution();
}

}  // namespace vek::freeform
