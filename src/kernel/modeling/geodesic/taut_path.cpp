#include "modeling/geodesic/taut_path.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/operators/length.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <map>

#include "modeling/geodesic/aiming.h"

namespace vek::modeling {
namespace {

/// How much longer than a route on the mesh the true path can be, since the mesh cuts its bends.
constexpr double kChordAllowance = 1.01;

const VekGeodesicLeg* AsRun(const VekGeodesicPath& path) {
  return path.legs.front().border ? &path.legs.front() : nullptr;
}

class PathPuller {
 public:
  PathPuller(ShellAtlas& atlas, const Route& route)
      : atlas_(atlas), route_(route), count_(std::ssize(route.waypoints)) {}

  std::optional<VekGeodesicPath> Pull() {
    const std::optional<VekGeodesicPath>& direct = GetLink(0, count_ - 1);
    if (direct && !AsRun(*direct) && direct->GetLength() <= kChordAllowance * route_.length) return direct;

    std::vector<VekGeodesicPath> links = FindBestLinks();
    if (links.empty()) return std::nullopt;
    // A geodesic between two runs is tangent to both only after each of its ends has moved a few times.
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 1; i < links.size(); ++i) SlideToTangency(links[i - 1], links[i]);
    }
    VekGeodesicPath path;
    for (const VekGeodesicPath& link : links) path.Append(link);
    return path;
  }

 private:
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
    const VekMathVector2D flat = to.flat - from.flat;
    const VekMathVector guess =
        VekMath3x3Matrix::Rotation(from.normal, start.face->GetOutwardNormal(start.uv, atlas_.GetShell())) *
        (from.x_axis * flat.x + from.normal.Cross(from.x_axis) * flat.y);

    std::optional<VekGeodesicPath> best;
    if (auto shot = Aim(atlas_, start, Place(to), guess); shot && !atlas_.FindDeparture(*shot)) best = shot->path;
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

    const VekShellPoint start{geodesic.legs.front().face, geodesic.GetStart().uv, geodesic.GetStart().point};
    const VekMathVector chord = geodesic.GetStart().tangent * geodesic.GetLength();
    std::optional<Shot> shot;
    const auto skew = [&](VekCrvParam param) {
      const VekShellPoint place = Place(*run.border, param);
      const VekMathVector move = place.point - run.border->GetPoint(joint);
      shot = enters ? Aim(atlas_, start, place, chord.Normalized() * (chord.Norm() + move.Norm()))
                    : Aim(atlas_, place, geodesic.GetEndPlace(), chord - move);
      if (!shot) return 0.0;
      const VekMathVector tangent = enters ? shot->path.GetEnd().tangent : shot->path.GetStart().tangent;
      return tangent.Cross(run.border->GetCurve()->EvalTangent(param)).Dot(place.face->GetNormal(place.uv));
    };

    constexpr int kSteps = 16;
    const double at_joint = skew(joint);
    if (std::abs(at_joint) <= atlas_.GetTolerance().SmallAngle()) return;
    for (int step = 1; step <= kSteps; ++step) {
      const VekCrvLimits range = VekCrvLimits::Between(joint, std::lerp(joint, far_end, 1.0 * step / kSteps));
      if (skew(range.low == joint ? range.high : range.low) * at_joint > 0) continue;
      const VekCrvParam param = VekFindRoot(skew, {range.low, range.high}, atlas_.GetTolerance().LengthEpsilon());
      skew(param);
      if (!shot || atlas_.FindDeparture(*shot)) return;
      before = enters ? shot->path : MakeRun(*run.border, far_end, param);
      after = enters ? MakeRun(*run.border, param, far_end) : shot->path;
      return;
    }
  }

  ShellAtlas& atlas_;
  const Route& route_;
  int count_;
  std::map<std::pair<int, int>, std::optional<VekGeodesicPath>> links_;
};

}  // namespace

std::optional<VekGeodesicPath> PullTaut(ShellAtlas& atlas, const Route& route) {
  return PathPuller(atlas, route).Pull();
}

}  // namespace vek::modeling
