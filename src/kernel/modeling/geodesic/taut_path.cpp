#include "modeling/geodesic/taut_path.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/operators/length.h>

#include <algorithm>
#include <map>

#include "modeling/geodesic/aiming.h"

namespace vek::modeling {
namespace {

/// How much longer than a route on the mesh the true path can be, since the mesh cuts its bends.
constexpr double kChordAllowance = 1.01;

/// A path that is this much longer than the route is certainly not the shortest.
constexpr double kDetour = 1.03;

const VekGeodesicLeg* AsRun(const VekGeodesicPath& path) {
  return path.legs.front().border ? &path.legs.front() : nullptr;
}

/// The first leg that has a length.
const VekGeodesicLeg& FirstLeg(const VekGeodesicPath& path) {
  const auto leg = std::ranges::find_if(path.legs, [&](const VekGeodesicLeg& candidate) {
    return candidate.nodes.back().length > VekMathLooseEpsilon * path.GetLength();
  });
  return leg == path.legs.end() ? path.legs.front() : *leg;
}

VekShellPoint StartOf(const VekGeodesicPath& path) {
  const VekGeodesicLeg& leg = FirstLeg(path);
  return {leg.face, leg.nodes.front().uv, leg.nodes.front().point};
}

class PathPuller {
 public:
  PathPuller(ShellAtlas& atlas, const Route& route)
      : atlas_(atlas), route_(route), count_(std::ssize(route.waypoints)) {}

  std::optional<VekGeodesicPath> Pull() {
    std::optional<VekGeodesicPath> best = GetLink(0, count_ - 1);
    if (best && !AsRun(*best) && best->GetLength() <= kChordAllowance * route_.length) return best;

    const auto consider = [&](std::optional<VekGeodesicPath> path) {
      const double margin = atlas_.GetTolerance().SmallLength();
      if (path && (!best || path->GetLength() < best->GetLength() + margin)) best = std::move(path);
    };
    consider(JoinWaypoints());
    // On curved faces the unfolded route can be a poor guess, and the waypoints then only stand in for a geodesic.
    const Waypoint &first = route_.waypoints.front(), &last = route_.waypoints.back();
    const VekShellPoint start = Place(first), end = Place(last);
    if (best) consider(Shoot(StartOf(*best), end, FirstLeg(*best).nodes.front().tangent * best->GetLength()));
    if (!is_blocked_) {
      consider(FollowTrack(start, end));
      const VekMathVector guess = Guess(first, last, start).Normalized() * route_.length;
      for (const double turn : {0.05, 0.15, 0.3, 0.5, 0.75, 1.0, 1.4}) {
        for (const int side : {1, -1}) {
          consider(Shoot(start, end, guess.Rotated(start.face->GetNormal(start.uv), side * turn)));
        }
      }
    }
    return best && best->GetLength() <= kDetour * route_.length + route_.slack ? best : std::nullopt;
  }

 private:
  std::optional<VekGeodesicPath> JoinWaypoints() {
    std::vector<VekGeodesicPath> links = FindBestLinks();
    if (links.empty()) return std::nullopt;
    // A geodesic between two runs is tangent to both only after each of its ends has moved a few times.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 1; i < links.size(); ++i) SlideToTangency(links[i - 1], links[i]);
    }
    VekGeodesicPath path;
    for (const VekGeodesicPath& link : links) path.Append(link);
    return path;
  }

  /// Draws the end of a geodesic along the route, so that each shot starts from a good one.
  std::optional<VekGeodesicPath> FollowTrack(const VekShellPoint& start, const VekShellPoint& end) {
    constexpr int kStages = 16;
    std::optional<VekGeodesicPath> path;
    const auto guess = [&](const Waypoint& target) {
      if (!path) return Guess(route_.waypoints.front(), target, start);
      return path->GetStart().tangent * (path->GetLength() + path->GetEnd().point.DistanceTo(target.point));
    };
    VekMathPoint last = start.point;
    for (const Waypoint& target : route_.track) {
      if (target.point.DistanceTo(last) < route_.length / kStages) continue;
      last = target.point;
      if (auto shot = Aim(atlas_, start, Place(target), guess(target))) path = std::move(shot->path);
    }
    return Shoot(start, end, guess(route_.waypoints.back()));
  }

  /// A geodesic that stays on the shell.
  std::optional<VekGeodesicPath> Shoot(const VekShellPoint& start, const VekShellPoint& end,
                                       const VekMathVector& guess) {
    std::optional<Shot> shot = Aim(atlas_, start, end, guess);
    if (!shot) return std::nullopt;
    if (!atlas_.FindDeparture(*shot)) return std::move(shot->path);
    is_blocked_ = true;
    return std::nullopt;
  }

  VekMathVector Guess(const Waypoint& from, const Waypoint& to, const VekShellPoint& start) const {
    const VekMathVector2D flat = to.flat - from.flat;
    return VekMath3x3Matrix::Rotation(from.normal, start.face->GetOutwardNormal(start.uv, atlas_.GetShell())) *
           (from.x_axis * flat.x + from.normal.Cross(from.x_axis) * flat.y);
  }

  VekShellPoint Place(const Waypoint& waypoint) { return atlas_.LocateOn(*waypoint.face, waypoint.point); }

  VekShellPoint Place(const VekEdge& border, VekCrvParam param) {
    return atlas_.LocateOn(*border.GetFaces(atlas_.GetShell()).front(), border.GetPoint(param));
  }

  VekGeodesicPath MakeRun(VekEdge& border, VekCrvParam start, VekCrvParam end) {
    const auto node = [&](VekCrvParam param, double length) {
      const VekShellPoint place = Place(border, param);
      const VekMathVector tangent = border.GetCurve()->EvalTangent(param) * (end < start ? -1 : 1);
      return VekGeodesicNode{length, place.uv, {}, {}, place.point, tangent};
    };
    const double length = start == end ? 0 : VekCrvLength(*border.GetCurve(), VekCrvLimits::Between(start, end));
    return {{{Place(border, start).face, {node(start, 0), node(end, length)}, &border, start, end}}};
  }

  std::optional<VekGeodesicPath> Connect(const Waypoint& from, const Waypoint& to) {
    if (from.point.DistanceTo(to.point) <= atlas_.GetTolerance().Resolution()) return std::nullopt;
    const VekShellPoint start = Place(from);
    std::optional<VekGeodesicPath> best = Shoot(start, Place(to), Guess(from, to, start));
    for (const auto& [border, first] : from.borders) {
      for (const auto& [other, last] : to.borders) {
        if (other != border) continue;
        VekGeodesicPath run = MakeRun(*border, first, last);
        if (!best || run.GetLength() < best->GetLength() - atlas_.GetTolerance().Resolution()) best = std::move(run);
      }
    }
    return best;
  }

  const std::optional<VekGeodesicPath>& GetLink(int from, int to) {
    const auto [link, is_new] = links_.try_emplace({from, to});
    if (is_new) link->second = Connect(route_.waypoints[from], route_.waypoints[to]);
    return link->second;
  }

  /// The length of a link, or until it is known the chord. Of equal paths, that of fewer links is to win.
  double GetCost(int from, int to) const {
    const double toll = 10 * atlas_.GetTolerance().SmallLength();
    const auto link = links_.find({from, to});
    if (link == links_.end()) return route_.waypoints[from].point.DistanceTo(route_.waypoints[to].point) + toll;
    return link->second ? link->second->GetLength() + toll : VekMathInfinite;
  }

  /// The cheapest sequence of waypoints from the start to the end; none when there is no way.
  std::vector<int> FindCheapest() const {
    std::vector<double> costs(count_, VekMathInfinite);
    std::vector<int> previous(count_, -1);
    std::vector<bool> is_done(count_);
    costs[0] = 0;
    for (int here = 0; here != count_ - 1;) {
      is_done[here] = true;
      int next = -1;
      for (int i = 0; i < count_; ++i) {
        if (is_done[i]) continue;
        if (const double cost = costs[here] + GetCost(here, i); cost < costs[i]) {
          costs[i] = cost;
          previous[i] = here;
        }
        if (previous[i] >= 0 && (next < 0 || costs[i] < costs[next])) next = i;
      }
      if (next < 0) return {};
      here = next;
    }
    std::vector<int> sequence;
    for (int i = count_ - 1; i >= 0; i = previous[i]) sequence.push_back(i);
    std::ranges::reverse(sequence);
    return sequence;
  }

  /// Links are dear, so only those of the sequence that looks best are computed, until it holds no unknown one.
  std::vector<VekGeodesicPath> FindBestLinks() {
    while (true) {
      const std::vector<int> sequence = FindCheapest();
      const std::size_t known = links_.size();
      std::vector<VekGeodesicPath> links;
      for (std::size_t i = 1; i < sequence.size(); ++i) {
        if (const auto& link = GetLink(sequence[i - 1], sequence[i])) links.push_back(*link);
      }
      if (links_.size() == known) return links;
    }
  }

  /// Where a geodesic and a run meet at a node of the mesh, moves their joint along the run until they are tangent.
  void SlideToTangency(VekGeodesicPath& before, VekGeodesicPath& after) {
    const bool enters = AsRun(after);
    if (enters == (AsRun(before) != nullptr)) return;
    const VekGeodesicPath geodesic = enters ? before : after;
    const VekGeodesicLeg run = *AsRun(enters ? after : before);
    const VekCrvParam joint = enters ? run.border_start : run.border_end;
    const VekCrvParam far_end = enters ? run.border_end : run.border_start;

    const VekMathVector chord = FirstLeg(geodesic).nodes.front().tangent * geodesic.GetLength();
    VekFace& face = *(enters ? geodesic.legs.back() : FirstLeg(geodesic)).face;
    const auto skew = [&](const VekGeodesicPath& path, VekCrvParam param) {
      const VekMathVector tangent = enters ? path.GetEnd().tangent : FirstLeg(path).nodes.front().tangent;
      const VekMathVector normal = face.GetNormal(atlas_.LocateOn(face, run.border->GetPoint(param)).uv);
      return tangent.Cross(run.border->GetCurve()->EvalTangent(param)).Dot(normal);
    };
    const double at_joint = skew(geodesic, joint);
    if (std::abs(at_joint) <= atlas_.GetTolerance().SmallAngle()) return;

    // Past the point of tangency the edge is hidden, or is met from its other side.
    constexpr int kHalvings = 20;
    VekCrvParam seen = joint, hidden = far_end;
    for (int count = 0; count < kHalvings; ++count) {
      const VekCrvParam param = (seen + hidden) / 2;
      const VekShellPoint place = atlas_.LocateOn(face, run.border->GetPoint(param));
      const VekMathVector move = place.point - run.border->GetPoint(joint);
      const auto path = enters ? Shoot(StartOf(geodesic), place, chord.Normalized() * (chord.Norm() + move.Norm()))
                               : Shoot(place, geodesic.GetEndPlace(), chord - move);
      const VekGeodesicPath rest = enters ? MakeRun(*run.border, param, far_end) : MakeRun(*run.border, far_end, param);
      const double length = before.GetLength() + after.GetLength() + atlas_.GetTolerance().SmallLength();
      const double remaining = path ? skew(*path, param) / at_joint : 0;
      if (remaining <= 0 || remaining >= 1 || path->GetLength() + rest.GetLength() > length) {
        hidden = param;
        continue;
      }
      seen = param;
      before = enters ? *path : rest;
      after = enters ? rest : *path;
    }
  }

  ShellAtlas& atlas_;
  const Route& route_;
  int count_;
  /// Whether a geodesic was seen to leave the shell.
  bool is_blocked_ = false;
  std::map<std::pair<int, int>, std::optional<VekGeodesicPath>> links_;
};

}  // namespace

std::optional<VekGeodesicPath> PullTaut(ShellAtlas& atlas, const Route& route) {
  return PathPuller(atlas, route).Pull();
}

}  // namespace vek::modeling
