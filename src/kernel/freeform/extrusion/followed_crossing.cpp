#include <vek/geometry/factory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "freeform/extrusion/tube_crossing.h"

// The crossing of two tubes followed once round both, from the start rail of the arriving section.

namespace vek::freeform::corner {
namespace {

/// Solves, for a point of the arriving section, where its path reaches the leaving tube.
class SeamSolver {
 public:
  SeamSolver(const Tube& before, const Tube& after, const Mitre& mitre, double resolution)
      : before_(before), after_(after), mitre_(mitre), resolution_(resolution) {}

  /// Where both sections slide to the plane that halves the corner, as a first guess.
  SeamPoint Guess(int stretch, double fraction) const {
    const Side& before = before_.GetSide(stretch);
    const Side& after = after_.GetSide(stretch);
    const auto first =
        SlideToMitre(before.GetSurface(), before.GetStart(fraction), before.GetSlide(fraction), mitre_, resolution_);
    const auto second =
        SlideToMitre(after.GetSurface(), after.GetStart(fraction), after.GetSlide(fraction), mitre_, resolution_);
    return {first.value_or(0), stretch + fraction, second.value_or(0), {}};
  }

  /// Newton's method on the three unknowns from `guess`, on one face of the leaving tube at a time: where the search
  /// is held at an edge of that face, it goes on on the face beyond, so that it never stalls on a crease.
  std::optional<SeamPoint> Solve(int stretch, double fraction, const SeamPoint& guess) const {
    const int count = after_.Count();
    const auto [owner, place] = after_.Locate(guess.g_after);
    const double base = guess.g_after - place;  // Keeps g continuous across the faces it visits.
    int face = owner;
    double offset = base;
    std::array<double, 3> at{guess.step_before, place, guess.step_after};
    for (int visit = 0; visit < 3; ++visit) {
      const std::optional<std::pair<std::array<double, 3>, double>> solved = SolveOn(stretch, fraction, face, at);
      if (!solved) return std::nullopt;
      const auto& [found, gap] = *solved;
      if (gap <= resolution_ / 10) {
        const std::optional<VekMathPoint> point = before_.PointAt(stretch, fraction, found[0]);
        if (!point) return std::nullopt;
        return SeamPoint{found[0], offset + found[1], found[2], *point};
      }
      // Held at an edge of the face: on to the face beyond it, from that edge.
      if (found[1] > 0 && found[1] < 1) return std::nullopt;
      const bool ahead = found[1] >= 1;
      face = (face + (ahead ? 1 : count - 1)) % count;
      offset += ahead ? 1 : -1;
      at = {found[0], ahead ? 0.0 : 1.0, found[2]};
    }
    return std::nullopt;
  }

  /// Where the point at g of the leaving section meets the arriving tube, from `guess`: the leaving section's g is
  /// held, and the arriving point may move along its section across the faces of that tube.
  std::optional<SeamPoint> SolveAt(double g, const SeamPoint& guess) const {
    const auto difference = [&](const std::array<double, 3>& at) -> std::optional<VekMathVector> {
      const std::optional<VekMathPoint> first = before_.PointAt(at[0], at[1]);
      const std::optional<VekMathPoint> second = after_.PointAt(g, at[2]);
      if (!first || !second) return std::nullopt;
      return *first - *second;
    };
    const std::optional<std::array<double, 3>> found =
        Converge(difference, {guess.t_before, guess.step_before, guess.step_after}, resolution_);
    if (!found || std::abs((*found)[0] - guess.t_before) > 0.25) return std::nullopt;
    const std::optional<VekMathPoint> point = before_.PointAt((*found)[0], (*found)[1]);
    if (!point) return std::nullopt;
    return SeamPoint{(*found)[1], g, (*found)[2], *point, (*found)[0]};
  }

 private:
  /// From the leaving point at a fraction of a face to the arriving one.
  std::optional<VekMathVector> DifferenceOn(int stretch, double fraction, int face,
                                            const std::array<double, 3>& at) const {
    const std::optional<VekMathPoint> first = before_.PointAt(stretch, fraction, at[0]);
    const std::optional<VekMathPoint> second = after_.PointAt(face, at[1], at[2]);
    if (!first || !second) return std::nullopt;
    return *first - *second;
  }

  /// Newton's method on one face, each step halved until the points come nearer and held to the face's edges: the
  /// point found and its gap, which stays open where the root lies beyond an edge. A point that the resolution
  /// separates from an edge meets the face there.
  std::optional<std::pair<std::array<double, 3>, double>> SolveOn(int stretch, double fraction, int face,
                                                                  std::array<double, 3> at) const {
    std::optional<VekMathVector> difference = DifferenceOn(stretch, fraction, face, at);
    if (!difference) return std::nullopt;
    const auto evaluate = [&](const std::array<double, 3>& point) {
      return DifferenceOn(stretch, fraction, face, point);
    };
    const auto step = [&](const std::array<double, 3>& from, const VekMathVector& residual) {
      return NewtonStep(evaluate, from, residual);
    };
    const auto on_face = [](std::array<double, 3> trial) {
      trial[1] = std::clamp(trial[1], 0.0, 1.0);
      return trial;
    };
    // Where the tubes touch, the two curves along which they cross meet, and the gap only grows with the square of
    // the distance to the root: it must become very small to give the point itself to the resolution.
    const VekMathNewtonStatus status =
        VekMathSolveDamped(at, *difference, evaluate, NormOf, step, on_face,
                           {.iterations = 80, .halvings = 30, .tolerance = 1e-9 * resolution_});
    if (status == VekMathNewtonStatus::kSingular) return std::nullopt;
    return std::pair{at, difference->Norm()};
  }

  const Tube& before_;
  const Tube& after_;
  const Mitre& mitre_;
  double resolution_;
};

/// The crossing of two tubes, followed from the start rail of the arriving section once round, by whichever of the
/// two sections' parameters moves faster along it: the crossing may turn back along either section, as where the
/// path of a point of the arriving section only grazes the leaving tube, but never along both at once. Each rail of
/// either tube is passed once, forwards, at a node solved for it; between nodes, and never across a rail, the
/// crossing is a cubic through the four nodes about a point, on the length tau that the nodes mark off in the plane of
/// the two sections' parameters.
class Crossing {
 public:
  static constexpr int kSamples = 64;  ///< Steps per stretch of a section.
  /// Where a face of one tube cuts a face of the other along one of its rulings, as a cylinder about the leaving
  /// direction cuts a flat face, the crossing keeps its g: followed along the arriving section alone, it may only
  /// stand still within this.
  static constexpr double kStill = 1e-6;

  Crossing(const Tube& before, const SeamSolver& solver, double resolution)
      : before_(before), solver_(solver), resolution_(resolution) {}

  /// False where a point finds no meeting, where the crossing slips from one node to the next, passes a rail
  /// backwards or more than once, or does not come back to where it started once round both tubes. Unless it `turns`,
  /// the crossing is followed along the arriving section alone and must run forwards along the leaving one too.
  bool Follow(bool turns) {
    const int count = before_.Count();
    nodes_.clear();
    arriving_rails_.assign(count + 1, -1);
    leaving_rails_.assign(count, -1);
    std::optional<SeamPoint> start = solver_.Solve(0, 0.0, solver_.Guess(0, 0.0));
    if (!start) return false;
    start->t_before = 0;
    const double first_g = start->g_after;
    Push(*start, true);
    arriving_rails_[0] = 0;
    if (const std::optional<int> rail = RailAt(first_g, count)) leaving_rails_[*rail] = 0;
    const double h = 1.0 / kSamples;
    for (int step = 0; step < 16 * kSamples * count; ++step) {
      const SeamPoint b = nodes_.back().point;
      // The parameter that moves faster drives the step; the others follow the last step in proportion.
      bool by_t = true;
      double direction = 1;
      SeamPoint guess = b;
      if (nodes_.size() >= 2) {
        // From a node far enough back that the direction is not lost in a node solved on a rail close by.
        std::size_t back = nodes_.size() - 2;
        while (back > 0 && nodes_.back().tau - nodes_[back].tau < h / 4) --back;
        const SeamPoint& a = nodes_[back].point;
        const double dt = b.t_before - a.t_before, dg = b.g_after - a.g_after;
        by_t = !turns || std::abs(dt) >= std::abs(dg);
        direction = (by_t ? dt : dg) >= 0 ? 1 : -1;
        const double ratio = h / std::max(std::abs(dt), std::abs(dg));
        guess.step_before += ratio * (b.step_before - a.step_before);
        guess.g_after += ratio * dg;
        guess.step_after += ratio * (b.step_after - a.step_after);
        guess.t_before += ratio * dt;
      }
      if (by_t)
        guess.t_before = b.t_before + direction * h;
      else
        guess.g_after = b.g_after + direction * h;
      bool last = by_t && guess.t_before >= count;
      if (last) guess.t_before = count;
      std::optional<SeamPoint> point = by_t ? SolveAtT(guess.t_before, guess) : solver_.SolveAt(guess.g_after, guess);
      if (!point && by_t) point = SolveAtT(guess.t_before, b);
      if (!point && by_t) {
        const int stretch = std::clamp(static_cast<int>(std::floor(guess.t_before)), 0, count - 1);
        point = SolveAtT(guess.t_before, solver_.Guess(stretch, guess.t_before - stretch));
      }
      if (!point) return false;
      point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
      if (!by_t && point->t_before >= count) {
        point = SolveAtT(count, *point);
        if (!point) return false;
        point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
        last = true;
      }
      if (std::abs(point->t_before - b.t_before) > 4 * h || std::abs(point->g_after - b.g_after) > 4 * h) return false;
      if (!turns && point->g_after < b.g_after - kStill) return false;
      if (!PassRails(b, *point, first_g, count)) return false;
      if (last) {
        Push(*point, true);
        break;
      }
      Push(*point, false);
    }
    const SeamPoint& end = nodes_.back().point;
    if (end.t_before != count || std::abs(end.g_after - first_g - count) > 1e-3 ||
        end.point.DistanceTo(nodes_.front().point.point) > resolution_ / 10)
      return false;
    arriving_rails_[count] = static_cast<int>(nodes_.size()) - 1;
    return std::ranges::none_of(arriving_rails_, [](int node) { return node < 0; }) &&
           std::ranges::none_of(leaving_rails_, [](int node) { return node < 0; });
  }

  double Length() const { return nodes_.back().tau; }
  /// The node at which the crossing passes rail `k` of the arriving tube (k from 0 to the count of stretches, the
  /// last being the first once round), or of the leaving one.
  const SeamPoint& ArrivingRail(int k) const { return nodes_[arriving_rails_[k]].point; }
  double ArrivingRailTau(int k) const { return nodes_[arriving_rails_[k]].tau; }
  const SeamPoint& LeavingRail(int k) const { return nodes_[leaving_rails_[k]].point; }
  double LeavingRailTau(int k) const { return nodes_[leaving_rails_[k]].tau; }

  /// At tau from 0 to the length, its point on the arriving face of `stretch` (by default the one that tau lies on).
  std::optional<SeamPoint> At(double tau, std::optional<int> stretch = std::nullopt) const {
    const std::size_t size = nodes_.size();
    const auto above = std::ranges::upper_bound(nodes_, tau, {}, &Node::tau);
    const std::size_t low = std::clamp<std::size_t>(above - nodes_.begin(), 1, size - 1) - 1;
    // The run of nodes between the rails about this one.
    std::size_t from = low, to = low + 1;
    while (from > 0 && !nodes_[from].is_rail) --from;
    while (to + 1 < size && !nodes_[to].is_rail) ++to;
    const std::size_t first = to - from >= 3 ? std::clamp(low == 0 ? 0 : low - 1, from, to - 3) : from;
    const std::size_t last = to - from >= 3 ? first + 3 : to;
    // The cubic, or the line or parabola of a run of fewer nodes, through those about tau.
    const std::size_t used = last - first + 1;
    std::array<double, 4> taus{}, weights{};
    for (std::size_t i = 0; i < used; ++i) taus[i] = nodes_[first + i].tau;
    VekMathLagrangeWeights(std::span(taus).first(used), tau, weights);
    SeamPoint point;
    for (std::size_t i = 0; i < used; ++i) {
      const SeamPoint& node = nodes_[first + i].point;
      point.step_before += weights[i] * node.step_before;
      point.g_after += weights[i] * node.g_after;
      point.step_after += weights[i] * node.step_after;
      point.t_before += weights[i] * node.t_before;
    }
    const int count = before_.Count();
    const int on = stretch.value_or(std::clamp(static_cast<int>(std::floor(point.t_before)), 0, count - 1));
    const std::optional<VekMathPoint> on_before =
        before_.PointAt(on, std::clamp(point.t_before - on, 0.0, 1.0), point.step_before);
    if (!on_before) return std::nullopt;
    point.point = *on_before;
    return point;
  }

 private:
  struct Node {
    double tau;
    SeamPoint point;
    bool is_rail;  ///< A node on a rail of either tube, across which the crossing may kink.
  };

  std::optional<SeamPoint> SolveAtT(double t, const SeamPoint& guess) const {
    const int count = before_.Count();
    const int stretch = std::clamp(static_cast<int>(std::floor(t)), 0, count - 1);
    std::optional<SeamPoint> point = solver_.Solve(stretch, t - stretch, guess);
    if (point) point->t_before = t;
    return point;
  }

  /// The rail of the leaving tube at g, where g lies on one.
  static std::optional<int> RailAt(double g, int count) {
    const double nearest = std::round(g);
    if (std::abs(g - nearest) > 1e-9 * count) return std::nullopt;
    return static_cast<int>(nearest - count * std::floor(nearest / count));
  }

  void Push(const SeamPoint& point, bool is_rail) {
    if (!nodes_.empty()) {
      Node& previous = nodes_.back();
      const double step = std::hypot(point.t_before - previous.point.t_before, point.g_after - previous.point.g_after);
      if (step <= 1e-12) {
        previous.is_rail = previous.is_rail || is_rail;
        return;
      }
      nodes_.push_back({previous.tau + step, point, is_rail});
      return;
    }
    nodes_.push_back({0, point, is_rail});
  }

  /// Puts a node on each rail that the crossing passes from `b` to `e`, in their order; false where one is passed
  /// backwards, or a second time.
  bool PassRails(const SeamPoint& b, const SeamPoint& e, double first_g, int count) {
    struct Pass {
      double share;
      bool arriving;
      int rail;
      double level;
    };
    std::vector<Pass> passes;
    for (int k = 1; k < count; ++k) {
      if ((b.t_before < k) == (e.t_before < k)) continue;
      if (e.t_before < k || arriving_rails_[k] >= 0) return false;
      passes.push_back({(k - b.t_before) / (e.t_before - b.t_before), true, k, static_cast<double>(k)});
    }
    const double low = std::min(b.g_after, e.g_after), high = std::max(b.g_after, e.g_after);
    const double lowest = std::floor(low), highest = std::ceil(high);
    for (int step = 0; lowest + step <= highest; ++step) {
      const double level = lowest + step;
      if ((b.g_after < level) == (e.g_after < level)) continue;
      // The rail that the crossing started on is passed again only at its end.
      if (std::abs(level - first_g - count) <= 1e-9 * count) continue;
      if (e.g_after < level) return false;
      const int rail = static_cast<int>(level - count * std::floor(level / count));
      if (leaving_rails_[rail] >= 0) return false;
      passes.push_back({(level - b.g_after) / (e.g_after - b.g_after), false, rail, level});
    }
    std::ranges::sort(passes, {}, &Pass::share);
    for (const Pass& pass : passes) {
      SeamPoint guess = b;
      guess.step_before += pass.share * (e.step_before - b.step_before);
      guess.g_after += pass.share * (e.g_after - b.g_after);
      guess.step_after += pass.share * (e.step_after - b.step_after);
      guess.t_before += pass.share * (e.t_before - b.t_before);
      std::optional<SeamPoint> point;
      if (pass.arriving) {
        guess.t_before = pass.level;
        point = solver_.Solve(pass.rail, 0.0, guess);
        if (point) point->t_before = pass.level;
      } else {
        point = solver_.SolveAt(pass.level, guess);
      }
      if (!point) return false;
      point->g_after = b.g_after + std::remainder(point->g_after - b.g_after, count);
      if (!pass.arriving) point->g_after = pass.level;
      Push(*point, true);
      (pass.arriving ? arriving_rails_[pass.rail] : leaving_rails_[pass.rail]) = static_cast<int>(nodes_.size()) - 1;
    }
    return true;
  }

  const Tube& before_;
  const SeamSolver& solver_;
  double resolution_;
  std::vector<Node> nodes_;
  std::vector<int> arriving_rails_;  ///< By rail: its node.
  std::vector<int> leaving_rails_;
};

bool AreComplementary(const CornerSeam::Split& a, const CornerSeam::Split& b) {
  return (a.arriving < 0 && b.leaving < 0) || (a.leaving < 0 && b.arriving < 0);
}

void Merge(CornerSeam::Split& into, const CornerSeam::Split& other) {
  into.arriving = std::max(into.arriving, other.arriving);
  into.leaving = std::max(into.leaving, other.leaving);
}

}  // namespace

std::optional<CornerSeam> FollowedSeam(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool turns) {
  const double resolution = arriving.front()->surface->GetFactory().GetResolution();
  const Mitre mitre{corner.point, (corner.arriving + corner.leaving).Normalized()};
  const std::optional<Tube> before = Tube::Of(arriving, true, resolution);
  const std::optional<Tube> after = Tube::Of(leaving, false, resolution);
  if (!before || !after) return std::nullopt;
  const int count = before->Count();
  for (int stretch = 0; stretch < count; ++stretch) {
    for (const Tube* tube : {&*before, &*after}) {
      if (!tube->GetSide(stretch).GetRail(0) || !tube->GetSide(stretch).GetRail(1)) return std::nullopt;
    }
  }
  const SeamSolver solver(*before, *after, mitre, resolution);
  Crossing crossing(*before, solver, resolution);
  if (!crossing.Follow(turns)) return std::nullopt;
  const double length = crossing.Length();

  // Where each rail ends on the crossing, by tau along it.
  std::vector<std::pair<double, CornerSeam::Split>> places;
  places.reserve(2 * static_cast<std::size_t>(count));
  for (int stretch = 0; stretch < count; ++stretch)
    places.push_back({crossing.ArrivingRailTau(stretch), {stretch, -1, crossing.ArrivingRail(stretch).point}});
  std::vector<double> reached(count);
  std::vector<SeamPoint> on_rails(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    reached[stretch] = crossing.LeavingRailTau(stretch);
    on_rails[stretch] = crossing.LeavingRail(stretch);
    places.push_back({reached[stretch], {-1, stretch, on_rails[stretch].point}});
  }
  std::ranges::stable_sort(places, {}, &std::pair<double, CornerSeam::Split>::first);
  std::vector<std::pair<double, CornerSeam::Split>> splits;
  for (const auto& place : places) {
    if (!splits.empty() && AreComplementary(splits.back().second, place.second) &&
        splits.back().second.point.DistanceTo(place.second.point) <= resolution) {
      Merge(splits.back().second, place.second);
    } else {
      splits.push_back(place);
    }
  }
  if (splits.size() > 1 && AreComplementary(splits.back().second, splits.front().second) &&
      splits.back().second.point.DistanceTo(splits.front().second.point) <= resolution) {
    Merge(splits.front().second, splits.back().second);
    splits.pop_back();
  }

  CornerSeam seam;
  for (const auto& [tau, split] : splits) seam.splits.push_back(split);
  for (std::size_t index = 0; index < splits.size(); ++index) {
    const double start = splits[index].first;
    const double end = index + 1 < splits.size() ? splits[index + 1].first : length;
    if (end - start <= 1e-12) return std::nullopt;
    const std::optional<SeamPoint> at_middle = crossing.At((start + end) / 2);
    if (!at_middle) return std::nullopt;
    const int stretch = std::clamp(static_cast<int>(std::floor(at_middle->t_before)), 0, count - 1);
    const auto [owner, fraction] = after->Locate(at_middle->g_after);
    const double base = at_middle->g_after - fraction;
    const Side& on_before = before->GetSide(stretch);
    const Side& on_after = after->GetSide(owner);
    const std::optional<VekPCurveSpan> first = FitBorder(
        *arriving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return on_before.At(std::clamp(point->t_before - stretch, 0.0, 1.0), point->step_before);
        },
        start, end);
    const std::optional<VekPCurveSpan> second = FitBorder(
        *leaving[owner]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return on_after.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    const std::optional<SeamPoint> at_start = crossing.At(start, stretch);
    if (!first || !second || !at_start) return std::nullopt;
    seam.pieces.push_back({{static_cast<int>(index), static_cast<int>((index + 1) % splits.size())},
                           stretch,
                           owner,
                           std::clamp(at_start->g_after - base, 0.0, 1.0),
                           *first,
                           *second});
  }

  // The patches' own borders, which bound their surfaces.
  std::vector<TrimmedSide> trimmed_before(count), trimmed_after(count);
  for (int stretch = 0; stretch < count; ++stretch) {
    const int next = (stretch + 1) % count;
    const Side& side = before->GetSide(stretch);
    const std::optional<VekPCurveSpan> section = FitBorder(
        *arriving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = crossing.At(tau, stretch);
          if (!point) return std::nullopt;
          return side.At(std::clamp(point->t_before - stretch, 0.0, 1.0), point->step_before);
        },
        crossing.ArrivingRailTau(stretch), crossing.ArrivingRailTau(stretch + 1));
    if (!section) return std::nullopt;
    trimmed_before[stretch].section = *section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = arriving[stretch]->borders[Patch::kStartRail + rail];
      const SeamPoint& sample = crossing.ArrivingRail(stretch + rail);
      const std::optional<double> t =
          RailParameterAt(side, rail, crossing.ArrivingRail(rail == 0 ? stretch : next).point,
                          border.end + sample.step_before, resolution);
      if (!t) return std::nullopt;
      trimmed_before[stretch].rails[rail] = TrimRail(side, rail, *t);
      if (!trimmed_before[stretch].rails[rail]) return std::nullopt;
    }

    const Side& other = after->GetSide(stretch);
    const double start = reached[stretch];
    double end = reached[next];
    if (end <= start) end += length;
    const std::optional<SeamPoint> first = crossing.At(start);
    if (!first) return std::nullopt;
    const double base = stretch + count * std::round((first->g_after - stretch) / count);
    const auto on_crossing = [&](double tau) -> std::optional<SeamPoint> {
      const bool wraps = tau >= length;
      std::optional<SeamPoint> point = crossing.At(wraps ? tau - length : tau);
      if (point && wraps) point->g_after += count;
      return point;
    };
    const std::optional<VekPCurveSpan> other_section = FitBorder(
        *leaving[stretch]->surface,
        [&](double tau) -> std::optional<VekSurParam> {
          const std::optional<SeamPoint> point = on_crossing(tau);
          if (!point) return std::nullopt;
          return other.At(std::clamp(point->g_after - base, 0.0, 1.0), point->step_after);
        },
        start, end);
    if (!other_section) return std::nullopt;
    trimmed_after[stretch].section = *other_section;
    for (const int rail : {0, 1}) {
      const VekPCurveSpan& border = leaving[stretch]->borders[Patch::kStartRail + rail];
      const SeamPoint& point = on_rails[rail == 0 ? stretch : next];
      const std::optional<double> t =
          RailParameterAt(other, rail, point.point, border.start + point.step_after, resolution);
      if (!t) return std::nullopt;
      trimmed_after[stretch].rails[rail] = TrimRail(other, rail, *t);
      if (!trimmed_after[stretch].rails[rail]) return std::nullopt;
    }
  }
  for (int stretch = 0; stretch < count; ++stretch) {
    Apply(*arriving[stretch], true, trimmed_before[stretch]);
    Apply(*leaving[stretch], false, trimmed_after[stretch]);
  }
  return seam;
}

}  // namespace vek::freeform::corner
