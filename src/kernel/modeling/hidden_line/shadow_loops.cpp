#include "modeling/hidden_line/shadow_loops.h"

#include <vek/base/error.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace vek::hidden_line {

namespace {

constexpr int kSamplesPerStep = 32;

struct Oriented {
  const ScreenFragment* fragment;
  bool reversed;
  int From() const { return reversed ? fragment->end : fragment->start; }
  int To() const { return reversed ? fragment->start : fragment->end; }
  double At(double s) const {  // s in [0, 1] along the run
    return reversed ? fragment->last + (fragment->first - fragment->last) * s
                    : fragment->first + (fragment->last - fragment->first) * s;
  }
  gp_Vec2d Tangent(double s) const {
    gp_Pnt2d point;
    gp_Vec2d tangent;
    fragment->curve->D1(At(s), point, tangent);
    return reversed ? -tangent : tangent;
  }
};

double CounterclockwiseAngle(const gp_Vec2d& from, const gp_Vec2d& to) {
  double angle = std::atan2(from.Crossed(to), from.Dot(to));
  if (angle <= 0) angle += 2 * std::numbers::pi;
  return angle;
}

// Area by Green's formula, with Gauss points along every step.
double SignedArea(const std::vector<Oriented>& loop) {
  static constexpr double kNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                       0.9061798459386640};
  static constexpr double kWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                         0.4786286704993665, 0.2369268850561891};
  constexpr int kPieces = 16;
  double area = 0;
  for (const Oriented& step : loop) {
    for (int piece = 0; piece < kPieces; ++piece) {
      for (int k = 0; k < 5; ++k) {
        const double s = (piece + 0.5 + 0.5 * kNodes[k]) / kPieces;
        gp_Pnt2d point;
        gp_Vec2d tangent;
        step.fragment->curve->D1(step.At(s), point, tangent);
        const double speed = (step.At(1) - step.At(0)) / kPieces * 0.5;
        area += 0.5 * kWeights[k] * speed * (point.X() * tangent.Y() - point.Y() * tangent.X());
      }
    }
  }
  return area;
}

std::vector<gp_Pnt2d> Polygon(const std::vector<Oriented>& loop) {
  std::vector<gp_Pnt2d> points;
  for (const Oriented& step : loop) {
    for (int k = 0; k < kSamplesPerStep; ++k)
      points.push_back(step.fragment->curve->Value(step.At(static_cast<double>(k) / kSamplesPerStep)));
  }
  return points;
}

bool Inside(const std::vector<gp_Pnt2d>& polygon, const gp_Pnt2d& point) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const gp_Pnt2d &a = polygon[i], &b = polygon[j];
    if ((a.Y() > point.Y()) != (b.Y() > point.Y()) &&
        point.X() < (b.X() - a.X()) * (point.Y() - a.Y()) / (b.Y() - a.Y()) + a.X())
      inside = !inside;
  }
  return inside;
}

}  // namespace

std::vector<ShadowRegion> ShadowRegions(ScreenArrangement& arrangement, bool external_only) {
  const std::vector<ScreenFragment>& fragments = arrangement.Fragments();
  std::multimap<int, Oriented> leaving;
  for (const ScreenFragment& fragment : fragments) {
    if (fragment.side != 0) leaving.emplace(Oriented{&fragment, fragment.side < 0}.From(), Oriented{&fragment, fragment.side < 0});
  }
  std::vector<std::vector<Oriented>> loops;
  std::vector<bool> used(fragments.size(), false);
  auto index_of = [&](const Oriented& step) { return static_cast<std::size_t>(step.fragment - fragments.data()); };
  std::multimap<int, Oriented> unsided;
  for (const ScreenFragment& fragment : fragments) {
    if (fragment.side != 0) continue;
    unsided.emplace(fragment.start, Oriented{&fragment, false});
    unsided.emplace(fragment.end, Oriented{&fragment, true});
  }
  const double reach = std::max(100 * arrangement.GetSnap(), 1e-3 * arrangement.GetSize());
  // The shortest run of unsided fragments, within `reach`, to a node where a boundary goes on or to `home`.
  auto Bridge = [&](int from, int home) {
    std::map<int, double> distance = {{from, 0}};
    std::map<int, Oriented> arrival;
    std::multimap<double, int> queue = {{0, from}};
    while (!queue.empty()) {
      const auto [length, node] = *queue.begin();
      queue.erase(queue.begin());
      if (length > distance[node]) continue;
      bool open = node == home && node != from;
      const auto [begin, end] = leaving.equal_range(node);
      for (auto it = begin; it != end && !open && node != from; ++it) open = !used[index_of(it->second)];
      if (open) {
        std::vector<Oriented> path;
        for (int at = node; at != from; at = arrival.at(at).From()) path.insert(path.begin(), arrival.at(at));
        return path;
      }
      const auto [first_step, last_step] = unsided.equal_range(node);
      for (auto it = first_step; it != last_step; ++it) {
        const Oriented& step = it->second;
        const double further =
            length + step.fragment->curve->Value(step.At(0)).Distance(step.fragment->curve->Value(step.At(1)));
        if (further > reach) continue;
        auto known = distance.find(step.To());
        if (known != distance.end() && known->second <= further) continue;
        distance[step.To()] = further;
        arrival.insert_or_assign(step.To(), step);
        queue.emplace(further, step.To());
      }
    }
    return std::vector<Oriented>{};
  };
  for (const auto& [node, first] : leaving) {
    if (used[index_of(first)]) continue;
    std::vector<Oriented> loop = {first};
    used[index_of(first)] = true;
    while (loop.back().To() != first.From()) {
      const gp_Vec2d back = -loop.back().Tangent(1);
      const Oriented* next = nullptr;
      double best = 0;
      const auto [begin, end] = leaving.equal_range(loop.back().To());
      for (auto it = begin; it != end; ++it) {
        if (used[index_of(it->second)]) continue;
        // The sector from the way out counterclockwise to the way in is the shadow's: take the narrowest.
        const double angle = CounterclockwiseAngle(it->second.Tangent(0), back);
        if (!next || angle < best) {
          next = &it->second;
          best = angle;
        }
      }
      if (!next) {
        // Pieces shorter than the side test can resolve may leave a gap: cross it along unsided fragments.
        std::vector<Oriented> bridge = Bridge(loop.back().To(), first.From());
        if (bridge.empty())
          VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "an outline of the shadow does not close");
        loop.insert(loop.end(), bridge.begin(), bridge.end());
        continue;
      }
      if (!next) VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "an outline of the shadow does not close");
      used[index_of(*next)] = true;
      loop.push_back(*next);
    }
    loops.push_back(std::move(loop));
  }

  struct Measured {
    std::vector<Oriented> loop;
    double area;
    std::vector<gp_Pnt2d> polygon;
  };
  std::vector<Measured> outer, holes;
  const double tiny = arrangement.GetSnap() * arrangement.GetSnap();
  for (std::vector<Oriented>& loop : loops) {
    const double area = SignedArea(loop);
    if (std::abs(area) <= tiny) continue;
    std::vector<gp_Pnt2d> polygon = Polygon(loop);
    (area > 0 ? outer : holes).push_back({std::move(loop), area, std::move(polygon)});
  }
  // Each hole goes into the smallest outer loop around it; each outer loop may lie in another one's hole.
  auto smallest_around = [&](const gp_Pnt2d& point, const Measured* self) {
    const Measured* found = nullptr;
    for (const Measured& candidate : outer) {
      if (&candidate == self || !Inside(candidate.polygon, point)) continue;
      if (!found || candidate.area < found->area) found = &candidate;
    }
    return found;
  };
  auto to_steps = [&](const std::vector<Oriented>& loop) {
    std::vector<LoopStep> steps;
    for (const Oriented& step : loop) steps.push_back({static_cast<int>(index_of(step)), step.reversed});
    return steps;
  };
  std::vector<ShadowRegion> regions;
  std::map<const Measured*, std::size_t> region_of;
  for (const Measured& loop : outer) {
    if (external_only && smallest_around(loop.polygon.front(), &loop)) continue;
    region_of[&loop] = regions.size();
    regions.push_back({{to_steps(loop.loop)}});
  }
  if (!external_only) {
    for (const Measured& hole : holes) {
      const Measured* around = smallest_around(hole.polygon.front(), nullptr);
      if (!around) VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "a hole of the shadow lies in no region");
      regions[region_of.at(around)].loops.push_back(to_steps(hole.loop));
    }
  }
  return regions;
}

}  // namespace vek::hidden_line
