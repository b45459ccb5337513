#include "freeform/swept/engine/plane_follower.h"

#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>

#include <algorithm>

namespace vek::freeform {
namespace {

std::vector<VekCrvParam> ChooseStations(const VekFrFArc& arc) {
  constexpr int kMinSteps = 16;
  const std::vector<VekCrvParam> smooth = VekSampleCurve(*arc.curve, arc.limits);
  std::vector<VekCrvParam> stations{smooth.front()};
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    const VekCrvLimits piece{smooth[i - 1], smooth[i]};
    const int count = std::max(1, static_cast<int>(std::ceil(kMinSteps * piece.Span() / arc.limits.Span())));
    for (int k = 1; k <= count; ++k) stations.push_back(piece.At(double(k) / count));
  }
  return stations;
}

}  // namespace

PlaneFollower::PlaneFollower(const VekFrFCompositeCurve& master, const VekFrFCompositeCurve& target)
    : master_(master), target_(target), junctions_(target.GetJunctions()), trails_(master.GetNbCurves()) {}

std::optional<VekFrFCCvParam> PlaneFollower::Find(const VekFrFCCvParam& on_master, const VekMathPlane& query) const {
  const auto& [target_arc, steps] = GetTrail(on_master.index);
  if (steps.size() >= 2) {
    const auto after =
        std::ranges::upper_bound(steps.begin() + 1, steps.end() - 1, on_master.param, {}, &Step::on_master);
    const double fraction = VekCrvLimits{after[-1].on_master, after->on_master}.FractionOf(on_master.param);
    const double guess = std::lerp(after[-1].on_target, after->on_target, std::clamp(fraction, -1.0, 2.0));
    if (const auto param = Solve(query, target_arc, guess)) return VekFrFCCvParam{target_arc, *param};
  }
  return Search(query);
}

std::optional<VekCrvParam> PlaneFollower::Invert(int arc, const VekFrFCCvParam& on_target) const {
  const auto& [target_arc, steps] = GetTrail(arc);
  if (steps.size() < 2 || target_arc != on_target.index) return std::nullopt;
  const double sense = steps.back().on_target > steps.front().on_target ? 1 : -1;
  const auto after = std::partition_point(steps.begin() + 1, steps.end() - 1, [&](const Step& step) {
    return sense * step.on_target < sense * on_target.param;
  });
  const auto height = [&](VekCrvParam param) { return Height(MakeQuery({arc, param}), on_target); };
  const VekMathInterval bracket{after[-1].on_master, after->on_master};
  const double low = height(bracket.low), high = height(bracket.high);
  const VekCrvLimits covered = VekCrvLimits::Between(after[-1].on_target, after->on_target);
  if (!covered.Contains(on_target.param, covered.Span())) return std::nullopt;
  if (low * high < 0) return VekFindRoot(height, bracket);
  if (std::min(std::abs(low), std::abs(high)) > master_.GetTolerance().Resolution()) return std::nullopt;
  return std::abs(low) < std::abs(high) ? bracket.low : bracket.high;
}

void PlaneFollower::AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const {
  const Trail& trail = GetTrail(arc);
  if (trail.steps.size() < 2) return;
  const VekFrFArc& target = target_.GetArc(trail.target_arc);
  const VekCrvLimits covered = VekCrvLimits::Between(trail.steps.front().on_target, trail.steps.back().on_target);
  for (const VekKnot& knot : target.curve->GetInnerKnots(covered.Intersection(target.limits))) {
    if (const auto param = Invert(arc, {trail.target_arc, knot.param})) {
      breaks.push_back({*param, knot.continuity - order});
    }
  }
}

const PlaneFollower::Trail& PlaneFollower::GetTrail(int arc) const {
  if (!trails_[arc]) trails_[arc] = March(arc);
  return *trails_[arc];
}

PlaneFollower::Trail PlaneFollower::March(int arc) const {
  const std::vector<VekCrvParam> stations = ChooseStations(master_.GetArc(arc));
  const int middle = static_cast<int>(stations.size()) / 2;
  const auto start = Search(MakeQuery({arc, stations[middle]}));
  if (!start) return {};
  Trail trail{start->index, {{stations[middle], start->param}}};
  std::vector<Step>& steps = trail.steps;
  for (int direction : {-1, 1}) {
    for (int i = middle + direction; i >= 0 && i < std::ssize(stations); i += direction) {
      double guess = steps.back().on_target;
      if (steps.size() >= 2) {
        const Step &before = steps.end()[-2], &last = steps.back();
        guess +=
            (stations[i] - last.on_master) * (last.on_target - before.on_target) / (last.on_master - before.on_master);
      }
      const auto param = Solve(MakeQuery({arc, stations[i]}), trail.target_arc, guess);
      if (!param) break;
      steps.push_back({stations[i], *param});
    }
    if (direction < 0) std::ranges::reverse(steps);
  }
  return trail;
}

/// Secant steps, down to rounding, since the result is fitted and must not be noisy.
std::optional<VekCrvParam> PlaneFollower::Solve(const VekMathPlane& query, int target_arc, VekCrvParam guess) const {
  constexpr int kMaxSteps = 50;
  const VekTolerance& tolerance = master_.GetTolerance();
  const VekCrvLimits& limits = target_.GetArc(target_arc).limits;
  const double enough = tolerance.LengthEpsilon() / 100, longest = limits.Span() / 4;
  double param = guess, height = Height(query, {target_arc, param});
  double step = (guess < limits.Middle() ? 1e-6 : -1e-6) * limits.Span();
  for (int i = 0; i < kMaxSteps && std::abs(height) > enough && param + step != param; ++i) {
    const double next = Height(query, {target_arc, param + step});
    if (next == height) break;
    param += step;
    step = std::clamp(step * next / (height - next), -longest, longest);
    height = next;
  }
  if (!(std::abs(height) <= tolerance.SmallLength()) || !IsWithinReach(target_arc, param)) return std::nullopt;
  return param;
}

/// An arc is continued a little past a free end, hardly at all into a tangent neighbour, and freely past a corner that
/// the master guide can have too.
bool PlaneFollower::IsWithinReach(int target_arc, VekCrvParam param) const {
  const VekFrFArc& arc = target_.GetArc(target_arc);
  if (arc.limits.Contains(param)) return true;
  const VekTolerance& tolerance = master_.GetTolerance();
  const VekCrvParam end = arc.limits.Clamp(param);
  const double overshoot = std::abs(param - end) * arc.Eval(end).d1.Norm();
  const int count = target_.GetNbCurves();
  const int junction = end == arc.GetEnd() ? target_arc : (target_arc + count - 1) % count;
  if (junction >= std::ssize(junctions_)) return overshoot <= tolerance.CoarseLength();
  const bool is_corner = junctions_[junction].angle > tolerance.AngularResolution();
  return (is_corner && count == master_.GetNbCurves()) || overshoot <= 10 * tolerance.Resolution();
}

}  // namespace vek::freeform
