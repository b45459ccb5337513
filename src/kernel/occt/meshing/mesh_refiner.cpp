#include "occt/meshing/mesh_refiner.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/face.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "occt/failure.h"

namespace vek::occt {
namespace {

using Corner = BodyMesh::Corner;
using Triangle = BodyMesh::Triangle;

// How many sides a split may first split in turn, each the longest of a triangle beside the one before.
constexpr int kMostSplitsAhead = 32;
// A triangle whose normal lies within this cosine of its surface's at the middle of its corners faces along the
// surface all over; one that lies farther is also checked at its corners.
constexpr double kWellFacing = 0.5;
// The most triangles around a node that mending a fold moves or turns.
constexpr size_t kLargestStar = 32;

double DistanceToChord(const VekMathPoint& point, const VekMathPoint& a, const VekMathPoint& b) {
  if (a == b) return point.DistanceTo(a);
  return point.DistanceTo(a.Lerp(b, std::clamp((point - a).Dot(b - a) / a.SquareDistanceTo(b), 0.0, 1.0)));
}

// The (u, v) of a corner, as seen from two other corners where it is a pole.
VekSurParam Resolved(const Corner& corner, const Corner& from, const Corner& or_from) {
  VekSurParam uv = corner.uv;
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    if (std::isnan(uv[direction])) uv[direction] = (std::isnan(from.uv[direction]) ? or_from : from).uv[direction];
  }
  return uv;
}

// The (u, v) at the ends of the side from the first corner to the second.
std::pair<VekSurParam, VekSurParam> EndsOfFirstSide(const Triangle& triangle) {
  const auto& [a, b, c] = triangle.corners;
  return {Resolved(a, b, c), Resolved(b, a, c)};
}

VekSurParam MiddleOfFirstSide(const Triangle& triangle) {
  const auto [from, to] = EndsOfFirstSide(triangle);
  return (from + to) / 2;
}

class MeshRefiner {
 public:
  MeshRefiner(BodyMesh& mesh, const VekNoxTessellateParam& param) : mesh_(mesh), param_(param) {}

  void Run() {
    for (int index = 0; index < static_cast<int>(mesh_.triangles.size()); ++index) Link(index);
    for (const auto& [edge, polyline] : mesh_.polylines) AddSegments(*edge, polyline);
    FlipFlatTriangles();
    SeparateFaces();
    // Longest first, which keeps the triangles well shaped.
    while (!queue_.empty()) {
      const Side side = queue_.top().second;
      queue_.pop();
      Visit(side);
    }
    FlipFlatTriangles();
    UnfoldTriangles();
    MendFolds();
    UntangleChains();
    if (std::ranges::any_of(mesh_.triangles, [&](const Triangle& triangle) { return Flatness(triangle) == 0; })) {
      FailAlgorithm("Could not tessellate a face of the body without flat triangles");
    }
  }

 private:
  using Side = std::pair<int, int>;  // the lower node first
  struct SideHash {
    size_t operator()(const Side& side) const { return static_cast<std::uint64_t>(side.first) << 32 | side.second; }
  };
  // A side that lies on an edge, from the node at the low parameter to that at the high one.
  struct Segment {
    const VekEdge* edge;
    VekCrvLimits limits;
    int low, high;
  };

  static Side Between(int a, int b) { return std::minmax(a, b); }
  static Side SideOf(const Triangle& triangle, int k) {
    return Between(triangle.corners[k].node, triangle.corners[(k + 1) % 3].node);
  }
  double Length(const Side& side) const { return mesh_.nodes[side.first].DistanceTo(mesh_.nodes[side.second]); }

  void Link(int index) {
    for (int k = 0; k < 3; ++k) {
      const Side side = SideOf(mesh_.triangles[index], k);
      const auto [place, is_new] = triangles_at_.try_emplace(side);
      place->second.push_back(index);
      if (is_new) queue_.emplace(Length(side), side);
    }
  }

  void Replace(int index, const Triangle& triangle) {
    for (int k = 0; k < 3; ++k) {
      const auto place = triangles_at_.find(SideOf(mesh_.triangles[index], k));
      std::erase(place->second, index);
      if (place->second.empty()) triangles_at_.erase(place);
    }
    mesh_.triangles[index] = triangle;
    Link(index);
  }

  // The triangles that have this side; none for a side that refinement has since split.
  std::vector<int> Around(const Side& side) const {
    const auto place = triangles_at_.find(side);
    return place == triangles_at_.end() ? std::vector<int>() : place->second;
  }

  // The triangle with its corners turned so that `side` comes first.
  Triangle StartingAt(int index, const Side& side) const {
    Triangle triangle = mesh_.triangles[index];
    while (SideOf(triangle, 0) != side) std::ranges::rotate(triangle.corners, triangle.corners.begin() + 1);
    return triangle;
  }

  void AddSegments(const VekEdge& edge, const BodyMesh::Polyline& polyline) {
    const std::vector<std::pair<double, int>> nodes(polyline.begin(), polyline.end());
    for (const auto& [param, node] : nodes) on_edges_.insert(node);
    for (size_t i = 1; i < nodes.size(); ++i) {
      AddSegment({&edge, {nodes[i - 1].first, nodes[i].first}, nodes[i - 1].second, nodes[i].second});
    }
  }

  void AddSegment(const Segment& segment) {
    const Side side = Between(segment.low, segment.high);
    if (IsOfWireOnly(segment, side)) return RefineAlone(segment);
    segments_.emplace(side, segment);
  }

  bool IsOfWireOnly(const Segment& segment, const Side& side) const {
    const auto place = triangles_at_.find(side);
    return place == triangles_at_.end() || std::ranges::none_of(place->second, [&](int index) {
             return mesh_.triangles[index].face->Includes(*segment.edge);
           });
  }

  void RefineAlone(const Segment& segment) {
    if (!IsTooCoarse(segment, param_.sag)) return;
    for (const Segment& half : Halves(segment)) RefineAlone(half);
  }

  std::array<Segment, 2> Halves(const Segment& segment) {
    const auto& [edge, limits, low, high] = segment;
    const int node = mesh_.polylines[edge][limits.Middle()] = AddNode(edge->GetPoint(limits.Middle()));
    on_edges_.insert(node);
    return {{{edge, {limits.low, limits.Middle()}, low, node}, {edge, {limits.Middle(), limits.high}, node, high}}};
  }

  int AddNode(const VekMathPoint& point) {
    if (mesh_.nodes.size() == kMaxNodes) FailAlgorithm("Could not tessellate the body this finely");
    return mesh_.AddNode(point);
  }

  bool IsTooCoarse(const Segment& segment, double sag) const {
    const VekCurve& curve = *segment.edge->GetCurve();
    const VekCrvLimits& limits = segment.limits;
    const VekMathPoint low = curve.EvalPoint(limits.low), high = curve.EvalPoint(limits.high);
    if (low.DistanceTo(high) > param_.step) return true;
    if (curve.AsLine()) return false;
    std::vector<double> probes = curve.GetKnots(limits);
    for (int i = 1; i < 6; ++i) probes.push_back(limits.At(i / 6.0));
    if (std::ranges::any_of(probes, [&](double t) { return DistanceToChord(curve.EvalPoint(t), low, high) > sag; }))
      return true;
    const VekMathVector middle = curve.EvalTangent(limits.Middle());
    const double turn = curve.EvalTangent(limits.low, VekKnotSide::kAfter).GetAngleTo(middle) +
                        middle.GetAngleTo(curve.EvalTangent(limits.high, VekKnotSide::kBefore));
    return turn > param_.angle + VekMathLooseEpsilon && low.DistanceTo(high) > curve.GetFactory().GetResolution();
  }

  // The first side of the triangle, measured on the surface alone so that gaps do not count as sag.
  bool Sags(const Triangle& triangle) const {
    const VekSurface& surface = *triangle.face->GetSurface();
    if (surface.As<VekPlane>()) return false;
    const auto [from, to] = EndsOfFirstSide(triangle);
    const VekMathPoint a = surface.EvalPoint(from), b = surface.EvalPoint(to);
    return a.DistanceTo(b) > param_.sag && std::ranges::any_of(std::array{0.5, 0.2, 0.8}, [&](double fraction) {
             const VekSurEvalResult local = surface.Eval(from + (to - from) * fraction);
             const double height = (local.point - a.Lerp(b, fraction)).Dot(local.du.Cross(local.dv).Normalized());
             return std::abs(height) > kSideSagShare * param_.sag;
           });
  }

  void Visit(const Side& side) {
    const std::vector<int> around = Around(side);
    if (around.empty()) return;
    if (const auto place = segments_.find(side); place != segments_.end()) {
      if (IsTooCoarse(place->second, kSideSagShare * param_.sag)) Split(side);
    } else if (Length(side) > param_.step || Sags(StartingAt(around.front(), side))) {
      Split(side);
    }
  }

  // The length in parameters of the first side of the triangle.
  static double ParamLength(const Triangle& triangle) {
    const auto [from, to] = EndsOfFirstSide(triangle);
    return (to - from).Norm();
  }

  // The side of the triangle that is longest in parameters, if it is clearly longer than `side`.
  std::optional<Side> LongerSide(int index, const Side& side) const {
    const double own = ParamLength(StartingAt(index, side));
    std::optional<Side> longest;
    double length = own * (1 + 1e-9);
    for (int k = 0; k < 3; ++k) {
      const Side other = SideOf(mesh_.triangles[index], k);
      if (other == side) continue;
      const double along = ParamLength(StartingAt(index, other));
      if (along > length) longest = other, length = along;
    }
    return longest;
  }

  // Halving a side that is not the longest of its triangle in parameters can leave a triangle as long as before
  // (three nodes on one line of parameters stay on it), and refinement would then never end. So a side is split
  // after the longest side of each triangle beside it, and comes back to be judged again.
  void Split(const Side& side, int ahead = 0) {
    const std::vector<int> around = Around(side);
    if (around.empty()) return;
    if (ahead < kMostSplitsAhead) {
      for (const int index : around) {
        if (const std::optional<Side> longer = LongerSide(index, side)) {
          Split(*longer, ahead + 1);
          if (ahead == 0) queue_.emplace(Length(side), side);
          return;
        }
      }
    }
    if (segments_.contains(side)) {
      SplitSegment(side, around);
    } else {
      SplitWithinFace(side, around);
    }
  }

  // Returns the index of the second half; the first keeps `index`.
  int SplitTriangle(int index, const Side& side, const Corner& middle) {
    const Triangle whole = StartingAt(index, side);
    const auto& [a, b, c] = whole.corners;
    Replace(index, {whole.face, {a, middle, c}});
    mesh_.triangles.push_back({whole.face, {middle, b, c}});
    Link(static_cast<int>(mesh_.triangles.size()) - 1);
    return static_cast<int>(mesh_.triangles.size()) - 1;
  }

  void SplitWithinFace(const Side& side, const std::vector<int>& pair) {
    const Triangle first = StartingAt(pair.front(), side);
    VekSurParam uv = MiddleOfFirstSide(first);
    if (!(first.corners[0].uv + first.corners[1].uv).IsFinite())
      uv = (uv + MiddleOfFirstSide(StartingAt(pair.back(), side))) / 2;
    const Corner middle{AddNode(first.face->GetPoint(uv)), uv};
    for (const int index : pair) SplitTriangle(index, side, middle);
  }

  void SplitSegment(const Side& side, const std::vector<int>& around) {
    const Segment whole = segments_.extract(side).mapped();
    const std::array<Segment, 2> halves = Halves(whole);
    std::vector<int> split;
    for (const int index : around) {
      const Triangle triangle = StartingAt(index, side);
      const VekPCurve& pcurve = *whole.edge->GetPCurveOn(*triangle.face)->curve;
      const VekSurParam uv = pcurve.EvalUV(whole.edge->GetCurve()->ToMember(pcurve, whole.limits.Middle()));
      const int second = SplitTriangle(
          index, side, {halves[0].high, pcurve.GetSurface().NearestPeriodic(uv, MiddleOfFirstSide(triangle))});
      split.insert(split.end(), {index, second});
    }
    for (const Segment& half : halves) segments_.emplace(Between(half.low, half.high), half);
    for (const int index : split) {
      if (IsFolded(mesh_.triangles[index])) Mend(index, halves[0].high);
    }
  }

  // The triangles of the same face around `node`, found from one of them across the sides that end at the node.
  std::vector<int> Star(int node, int start) const {
    std::vector<int> star{start};
    std::unordered_set<int> seen{start};
    for (size_t i = 0; i < star.size(); ++i) {
      const Triangle& triangle = mesh_.triangles[star[i]];
      for (int k = 0; k < 3; ++k) {
        const Side side = SideOf(triangle, k);
        if (side.first != node && side.second != node) continue;
        for (const int other : Around(side)) {
          if (mesh_.triangles[other].face == triangle.face && seen.insert(other).second) star.push_back(other);
        }
      }
    }
    return star;
  }

  // Puts a node whose (u, v) has left the triangles around it back into the triangle that holds its (u, v): each
  // triangle of its star that faces against the surface has the node beyond its opposite side, and turning that
  // side moves the node one triangle on towards where it lies. The chain is kept only if it leaves every triangle it
  // touched sound; otherwise all is put back as it was.
  bool Settle(int node, int start) {
    constexpr int kMostFlips = 48;
    std::vector<std::pair<int, Triangle>> before;
    const auto remember = [&](int index, const Triangle& was) {
      if (std::ranges::none_of(before, [&](const auto& kept) { return kept.first == index; }))
        before.emplace_back(index, was);
    };
    std::vector<int> star = Star(node, start);
    // A node with this many triangles is a pole or an apex, which no walk of flips moves.
    if (star.size() > kLargestStar) return false;
    for (int flips = 0; flips < kMostFlips; ++flips) {
      bool flipped = false, folded = false;
      for (const int index : star) {
        if (!IsFolded(mesh_.triangles[index])) continue;
        folded = true;
        const Triangle& triangle = mesh_.triangles[index];
        int k = 0;
        while (triangle.corners[k].node != node) ++k;
        const Side opposite = SideOf(triangle, (k + 1) % 3);
        const std::vector<int> pair = Around(opposite);
        if (pair.size() != 2) continue;
        const int other = pair[0] == index ? pair[1] : pair[0];
        const Triangle was[] = {triangle, mesh_.triangles[other]};
        if (Flip(index, opposite)) {
          remember(index, was[0]);
          remember(other, was[1]);
          if (std::ranges::find(star, other) == star.end()) star.push_back(other);
          flipped = true;
          break;
        }
      }
      if (!folded || !flipped) break;
    }
    if (!before.empty() && std::ranges::all_of(before, [&](const auto& kept) { return IsSound(kept.first); }))
      return true;
    for (auto kept = before.rbegin(); kept != before.rend(); ++kept) Replace(kept->first, kept->second);
    return false;
  }

  // The sides of the triangles that are longer than the step or, within the face, sag too far.
  int CoarseSides(const std::vector<int>& triangles) const {
    int coarse = 0;
    for (const int index : triangles) {
      for (int k = 0; k < 3; ++k) {
        const Side side = SideOf(mesh_.triangles[index], k);
        coarse += Length(side) > param_.step || (!segments_.contains(side) && Sags(StartingAt(index, side)));
      }
    }
    return coarse;
  }

  // Moves a node inside its face to the middle in parameters of the nodes around it, where a fold has left it beyond
  // a side of its star that no flip can turn. Kept only if no triangle around it that was sound turns unsound, at
  // least one that was not becomes sound, and no more sides around it are too coarse than before.
  bool Relocate(int node, int start) {
    if (on_edges_.contains(node)) return false;
    const std::vector<int> star = Star(node, start);
    if (star.size() > kLargestStar) return false;
    VekSurParam sum;
    int count = 0;
    for (const int index : star) {
      for (const Corner& corner : mesh_.triangles[index].corners) {
        if (corner.node == node) continue;
        if (!corner.uv.IsFinite()) return false;
        sum = sum + corner.uv;
        ++count;
      }
    }
    if (count == 0) return false;
    const VekSurParam uv = sum / count;
    std::vector<Triangle> before;
    std::vector<bool> was_sound;
    for (const int index : star) {
      before.push_back(mesh_.triangles[index]);
      was_sound.push_back(IsSound(index));
    }
    const int was_coarse = CoarseSides(star);
    const VekMathPoint was = mesh_.nodes[node];
    mesh_.nodes[node] = mesh_.triangles[start].face->GetPoint(uv);
    for (const int index : star) {
      for (Corner& corner : mesh_.triangles[index].corners) {
        if (corner.node == node) corner.uv = uv;
      }
    }
    bool better = false, worse = false;
    for (size_t i = 0; i < star.size(); ++i) {
      const bool sound = IsSound(star[i]);
      better |= sound && !was_sound[i];
      worse |= !sound && was_sound[i];
    }
    if (better && !worse && CoarseSides(star) <= was_coarse) {
      for (const int index : star) {
        for (int k = 0; k < 3; ++k) {
          const Side side = SideOf(mesh_.triangles[index], k);
          queue_.emplace(Length(side), side);
        }
      }
      return true;
    }
    mesh_.nodes[node] = was;
    for (size_t i = 0; i < star.size(); ++i) mesh_.triangles[star[i]] = before[i];
    return false;
  }

  // Undoes the fold of a triangle: first by settling the node that caused it (or each corner in turn), then by
  // moving a corner inside the face to where its neighbours put it and settling again.
  bool Mend(int index, int culprit = -1) {
    const auto mended = [&] { return !IsFolded(mesh_.triangles[index]); };
    if (mended()) return true;
    if (culprit >= 0 && Settle(culprit, index) && mended()) return true;
    for (int k = 0; k < 3; ++k) {
      const int node = mesh_.triangles[index].corners[k].node;
      if (node != culprit && Settle(node, index) && mended()) return true;
    }
    for (int k = 0; k < 3; ++k) {
      if (Relocate(mesh_.triangles[index].corners[k].node, index) && mended()) return true;
    }
    return UnfoldByOneFlip(index) || UnfoldByTwoFlips(index);
  }

  int CountFolded() const {
    return static_cast<int>(std::ranges::count_if(mesh_.triangles, [&](const Triangle& t) { return IsFolded(t); }));
  }

  // Where no flip or move of a node undoes a fold, the triangle is too coarse for its surface there: a sliver beside a
  // pole, say, whose normal its short side decides. Its longest side is split. Splitting a sliver can fold both its
  // halves before further rounds unfold them, so the rounds go on while the folds at most double, and the mesh
  // returns to the round that left the fewest.
  void MendFolds() {
    constexpr int kRounds = 24, kMostStalls = 8;
    int best = CountFolded();
    if (best == 0) return;
    struct State {
      BodyMesh mesh;
      std::unordered_map<Side, std::vector<int>, SideHash> triangles_at;
      std::unordered_map<Side, Segment, SideHash> segments;
      std::unordered_set<int> on_edges;
    };
    State kept{mesh_, triangles_at_, segments_, on_edges_};
    for (int round = 0, stalls = 0; best > 0 && round < kRounds && stalls < kMostStalls; ++round) {
      const int count = static_cast<int>(mesh_.triangles.size());
      for (int index = 0; index < count; ++index) {
        if (IsFolded(mesh_.triangles[index]) && !Mend(index)) Split(LongestSide(mesh_.triangles[index]));
      }
      const int now = CountFolded();
      if (now > 2 * best) break;
      if (now < best) {
        best = now;
        stalls = 0;
        kept = {mesh_, triangles_at_, segments_, on_edges_};
      } else {
        ++stalls;
      }
    }
    if (CountFolded() == best) return;
    mesh_ = std::move(kept.mesh);
    triangles_at_ = std::move(kept.triangles_at);
    segments_ = std::move(kept.segments);
    on_edges_ = std::move(kept.on_edges);
  }

  // The nodes inside faces that are corners of folded triangles, in groups that share triangles, each with a
  // triangle that holds it.
  std::vector<std::vector<std::pair<int, int>>> FoldedChains() const {
    std::unordered_map<int, int> start;
    std::vector<int> nodes;
    for (int index = 0; index < static_cast<int>(mesh_.triangles.size()); ++index) {
      if (!IsFolded(mesh_.triangles[index])) continue;
      for (const Corner& corner : mesh_.triangles[index].corners) {
        if (!on_edges_.contains(corner.node) && start.try_emplace(corner.node, index).second)
          nodes.push_back(corner.node);
      }
    }
    std::unordered_map<int, int> group;
    std::vector<std::vector<std::pair<int, int>>> chains;
    for (const int node : nodes) {
      if (group.contains(node)) continue;
      group[node] = static_cast<int>(chains.size());
      std::vector<std::pair<int, int>> chain{{node, start[node]}};
      for (size_t i = 0; i < chain.size(); ++i) {
        for (const int index : Star(chain[i].first, chain[i].second)) {
          for (const Corner& corner : mesh_.triangles[index].corners) {
            if (start.contains(corner.node) && group.try_emplace(corner.node, group[node]).second)
              chain.emplace_back(corner.node, start[corner.node]);
          }
        }
      }
      chains.push_back(std::move(chain));
    }
    return chains;
  }

  // The chain with the nodes inside the face next to it, `rings` deep.
  std::vector<std::pair<int, int>> Widened(std::vector<std::pair<int, int>> chain, int rings) const {
    std::unordered_set<int> seen;
    for (const auto& [node, start] : chain) seen.insert(node);
    for (int ring = 0; ring < rings; ++ring) {
      const size_t count = chain.size();
      for (size_t i = 0; i < count; ++i) {
        for (const int index : Star(chain[i].first, chain[i].second)) {
          for (const Corner& corner : mesh_.triangles[index].corners) {
            if (!on_edges_.contains(corner.node) && seen.insert(corner.node).second)
              chain.emplace_back(corner.node, index);
          }
        }
      }
    }
    return chain;
  }

  // The corners of the border of the triangles, in order around it (the way the triangles turn), if it is one loop
  // and each corner on it has one (u, v).
  std::optional<std::vector<Corner>> Border(const std::vector<int>& triangles) const {
    std::unordered_map<Side, int, SideHash> count;
    for (const int index : triangles) {
      for (int k = 0; k < 3; ++k) ++count[SideOf(mesh_.triangles[index], k)];
    }
    std::unordered_map<int, Corner> next, from;
    for (const int index : triangles) {
      const auto& corners = mesh_.triangles[index].corners;
      for (int k = 0; k < 3; ++k) {
        if (count[SideOf(mesh_.triangles[index], k)] != 1) continue;
        const Corner &start = corners[k], &end = corners[(k + 1) % 3];
        if (!next.try_emplace(start.node, end).second || !from.try_emplace(end.node, start).second) return {};
      }
    }
    if (next.empty()) return {};
    std::vector<Corner> loop{from.at(next.begin()->first)};
    loop.front().node = next.begin()->first;
    loop.front().uv = from.at(next.at(loop.front().node).node).uv;
    for (int node = next.begin()->first;;) {
      const Corner& ahead = next.at(node);
      if (ahead.node == loop.front().node) break;
      if (loop.size() > next.size()) return {};
      if (const auto back = from.find(next.at(ahead.node).node); back == from.end() || !(back->second.uv == ahead.uv))
        return {};
      loop.push_back(ahead);
      node = ahead.node;
    }
    if (loop.size() != next.size()) return {};
    return loop;
  }

  // Triangles of the face filling a simple loop of corners in (u, v), cut off one ear at a time: of the ears that
  // face along the surface, the best shaped one.
  std::optional<std::vector<std::array<Corner, 3>>> Ears(const VekFace& face, std::vector<Corner> loop) const {
    double area = 0;
    for (size_t i = 0; i < loop.size(); ++i) area += loop[i].uv.Cross(loop[(i + 1) % loop.size()].uv);
    const double turn = area > 0 ? 1 : -1;
    const auto twice_area = [&](const Corner& a, const Corner& b, const Corner& c) {
      return turn * (b.uv - a.uv).Cross(c.uv - a.uv);
    };
    std::vector<std::array<Corner, 3>> ears;
    while (loop.size() >= 3) {
      std::optional<size_t> best;
      double best_shape = 0;
      for (size_t i = 0; i < loop.size(); ++i) {
        const Corner &a = loop[(i + loop.size() - 1) % loop.size()], &b = loop[i], &c = loop[(i + 1) % loop.size()];
        if (!(twice_area(a, b, c) > 0)) continue;
        const bool empty = std::ranges::none_of(loop, [&](const Corner& other) {
          return other.node != a.node && other.node != b.node && other.node != c.node && twice_area(a, b, other) >= 0 &&
                 twice_area(b, c, other) >= 0 && twice_area(c, a, other) >= 0;
        });
        const Triangle ear{&face, {a, b, c}};
        const double shape = Flatness(ear);
        if (empty && !IsFolded(ear) && shape >= 1e-7 && shape > best_shape) best = i, best_shape = shape;
      }
      if (!best) return {};
      const size_t i = *best;
      ears.push_back({loop[(i + loop.size() - 1) % loop.size()], loop[i], loop[(i + 1) % loop.size()]});
      loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
      if (loop.size() == 2) break;
    }
    return ears;
  }

  // A fold can come from a chain of nodes inside a face that all lie beyond an edge bulging past them in (u, v): each
  // has the others among its neighbours, so no flip and no move of one of them helps. The triangles around the chain
  // are cut again from their border, which the chain's nodes do not lie on, and the nodes are put back one by one,
  // each in the middle of the largest triangle that it splits into sound ones, which keeps the number of triangles.
  // Kept only if every one of those triangles ends sound; their sides are judged again afterwards.
  bool UntangleChain(const std::vector<std::pair<int, int>>& chain) {
    std::vector<int> touched;
    std::unordered_set<int> seen;
    for (const auto& [node, start] : chain) {
      const std::vector<int> star = Star(node, start);
      if (star.size() > kLargestStar) return false;
      for (const int index : star) {
        if (seen.insert(index).second) touched.push_back(index);
      }
    }
    for (const int index : touched) {
      for (const Corner& corner : mesh_.triangles[index].corners) {
        if (!corner.uv.IsFinite()) return false;
      }
    }
    const std::optional<std::vector<Corner>> border = Border(touched);
    if (!border || border->size() + 2 * chain.size() != touched.size() + 2) return false;
    const auto inside = std::ranges::any_of(*border, [&](const Corner& corner) {
      return std::ranges::any_of(chain, [&](const auto& node) { return node.first == corner.node; });
    });
    if (inside) return false;
    const VekFace* face = mesh_.triangles[touched.front()].face;
    std::optional<std::vector<std::array<Corner, 3>>> cut = Ears(*face, *border);
    if (!cut) return false;
    const auto area = [&](const std::array<Corner, 3>& t) {
      const auto at = [&](int k) { return mesh_.nodes[t[k].node]; };
      return (at(1) - at(0)).Cross(at(2) - at(0)).Norm();
    };
    std::vector<VekMathPoint> was_at;
    was_at.reserve(chain.size());
    for (const auto& [node, start] : chain) was_at.push_back(mesh_.nodes[node]);
    const auto put_back = [&] {
      for (size_t i = 0; i < chain.size(); ++i) mesh_.nodes[chain[i].first] = was_at[i];
    };
    // Each node goes into the middle of the largest triangle that it splits into three sound ones.
    for (const auto& [node, start] : chain) {
      std::vector<size_t> order(cut->size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::ranges::sort(order, std::greater<>(), [&](size_t i) { return area((*cut)[i]); });
      bool placed = false;
      for (const size_t i : order) {
        const auto [a, b, c] = (*cut)[i];
        const Corner middle{node, (a.uv + b.uv + c.uv) / 3};
        mesh_.nodes[node] = face->GetPoint(middle.uv);
        const std::array<std::array<Corner, 3>, 3> parts{{{a, b, middle}, {b, c, middle}, {c, a, middle}}};
        if (std::ranges::any_of(parts, [&](const auto& part) {
              const Triangle triangle{face, part};
              return IsFolded(triangle) || Flatness(triangle) < 1e-7;
            }))
          continue;
        (*cut)[i] = parts[0];
        cut->push_back(parts[1]);
        cut->push_back(parts[2]);
        placed = true;
        break;
      }
      if (!placed) {
        put_back();
        return false;
      }
    }
    std::vector<Triangle> before;
    before.reserve(touched.size());
    for (const int index : touched) before.push_back(mesh_.triangles[index]);
    for (size_t i = 0; i < touched.size(); ++i) Replace(touched[i], {face, (*cut)[i]});
    const int unsound = static_cast<int>(std::ranges::count_if(touched, [&](int index) { return !IsSound(index); }));
    if (unsound == 0) return true;
    for (size_t i = 0; i < touched.size(); ++i) Replace(touched[i], before[i]);
    put_back();
    return false;
  }

  // Each chain is tried alone and then with the nodes next to it, until one of them untangles; the chains are then
  // found again, as the triangles around them have changed.
  void UntangleChains() {
    constexpr int kMostRings = 3;
    std::unordered_set<int> tried;
    bool changed = false;
    for (bool untangled = true; untangled;) {
      untangled = false;
      for (const auto& chain : FoldedChains()) {
        if (!tried.insert(chain.front().first).second) continue;
        for (int rings = 0; rings <= kMostRings && !untangled; ++rings)
          untangled = UntangleChain(Widened(chain, rings));
        if (untangled) break;
      }
      changed |= untangled;
    }
    if (!changed) return;
    while (!queue_.empty()) {
      const Side side = queue_.top().second;
      queue_.pop();
      Visit(side);
    }
    UnfoldTriangles();
    MendFolds();
  }

  // Two faces may each join the same two nodes of their borders, and a side would then have four triangles.
  void SeparateFaces() {
    for (size_t index = 0; index < mesh_.triangles.size(); ++index) {
      for (int k = 0; k < 3; ++k) {
        const Side side = SideOf(mesh_.triangles[index], k);
        std::vector<int> own = Around(side);
        const size_t others =
            std::erase_if(own, [&](int i) { return mesh_.triangles[i].face != mesh_.triangles[index].face; });
        if (others > 0 && own.size() == 2) SplitWithinFace(side, own);
      }
    }
  }

  Side LongestSide(const Triangle& triangle) const {
    return std::ranges::max({SideOf(triangle, 0), SideOf(triangle, 1), SideOf(triangle, 2)}, {},
                            [&](const Side& side) { return Length(side); });
  }

  // The height over the longest side, as a fraction of that side.
  double Flatness(const Triangle& triangle) const {
    const auto at = [&](int k) { return mesh_.nodes[triangle.corners[k].node]; };
    const double twice_area = (at(1) - at(0)).Cross(at(2) - at(0)).Norm();
    return twice_area == 0 ? 0 : twice_area / std::pow(Length(LongestSide(triangle)), 2);
  }

  // Three nodes of one ruling make a flat triangle next to a pole, or where the ruling is curved in (u, v).
  void FlipFlatTriangles() {
    constexpr int kPasses = 64;
    for (int pass = 0, flips = 1; flips > 0 && pass < kPasses; ++pass) {
      flips = 0;
      for (int index = 0; index < static_cast<int>(mesh_.triangles.size()); ++index) {
        if (Flatness(mesh_.triangles[index]) < 1e-7) flips += Flip(index, LongestSide(mesh_.triangles[index]));
      }
    }
  }

  // Whether the triangle turns against the normal of its face, taken at the middle of its corners' parameters.
  bool IsFolded(const Triangle& triangle) const {
    const auto& [a, b, c] = triangle.corners;
    const VekSurParam uv = (Resolved(a, b, c) + Resolved(b, a, c) + Resolved(c, a, b)) / 3;
    if (!uv.IsFinite()) return false;
    const auto at = [&](const Corner& corner) { return mesh_.nodes[corner.node]; };
    const VekMathVector normal = (at(b) - at(a)).Cross(at(c) - at(a));
    // The cosine between the triangle's normal and the surface's there; NaN where either has none, which says nothing.
    const auto facing = [&](const VekSurParam& at_uv) {
      const VekMathVector towards = triangle.face->GetNormal(at_uv);
      return normal.Dot(towards) / (normal.Norm() * towards.Norm());
    };
    const auto against = [&](double cosine) { return cosine < 0; };
    const double middle = facing(uv);
    if (against(middle)) return true;
    // A long sliver over a curved surface can face along it at its middle and against it at an end; one that faces
    // the surface well at its middle does not turn that far.
    if (!(middle < kWellFacing)) return false;
    // A pole has no normal of its own.
    return std::ranges::any_of(
        triangle.corners, [&](const Corner& corner) { return corner.uv.IsFinite() && against(facing(corner.uv)); });
  }

  // Halving a segment along an edge that curves in parameters can put its middle beyond a corner close to the edge,
  // which folds a triangle over its neighbour. Turning the side between them undoes the fold where they make a
  // convex quadrilateral.
  void UnfoldTriangles() {
    constexpr int kPasses = 8;
    for (int pass = 0, flips = 1; flips > 0 && pass < kPasses; ++pass) {
      flips = 0;
      for (int index = 0; index < static_cast<int>(mesh_.triangles.size()); ++index) {
        if (!IsFolded(mesh_.triangles[index])) continue;
        flips += UnfoldByOneFlip(index) || UnfoldByTwoFlips(index);
      }
    }
  }

  bool UnfoldByOneFlip(int index) {
    for (int k = 0; k < 3; ++k) {
      if (Flip(index, SideOf(mesh_.triangles[index], k), true)) return true;
    }
    return false;
  }

  bool IsSound(int index) const {
    return !IsFolded(mesh_.triangles[index]) && Flatness(mesh_.triangles[index]) >= 1e-7;
  }

  // The neighbour of a folded triangle and the one beyond may make a quadrilateral that is not convex, so that no
  // flip of the folded triangle's own sides undoes the fold. Flipping a side of the neighbour first changes the
  // corner beyond; the flips are kept only if they leave every triangle that they touched sound.
  bool UnfoldByTwoFlips(int index) {
    for (int k = 0; k < 3; ++k) {
      const Side side = SideOf(mesh_.triangles[index], k);
      const std::vector<int> pair = Around(side);
      if (pair.size() != 2) continue;
      const int neighbour = pair[0] == index ? pair[1] : pair[0];
      for (int j = 0; j < 3; ++j) {
        const Side beyond = SideOf(mesh_.triangles[neighbour], j);
        if (beyond == side) continue;
        const std::vector<int> far = Around(beyond);
        if (far.size() != 2) continue;
        const int next = far[0] == neighbour ? far[1] : far[0];
        const std::array touched{index, neighbour, next};
        std::vector<std::pair<int, Triangle>> before;
        for (const int i : touched) before.emplace_back(i, mesh_.triangles[i]);
        if (!Flip(neighbour, beyond)) continue;
        for (int m = 0; m < 3; ++m) {
          const Side own = SideOf(mesh_.triangles[index], m);
          const std::vector<int> across = Around(own);
          if (across.size() != 2) continue;
          const int partner = across[0] == index ? across[1] : across[0];
          const Triangle mine = mesh_.triangles[index], theirs = mesh_.triangles[partner];
          if (!Flip(index, own)) continue;
          if (IsSound(partner) && std::ranges::all_of(touched, [&](int i) { return IsSound(i); })) return true;
          Replace(index, mine);
          Replace(partner, theirs);
        }
        for (const auto& [i, triangle] : before) Replace(i, triangle);
      }
    }
    return false;
  }

  // With `unfolding`, the flip is kept only if it leaves neither triangle folded or flat.
  bool Flip(int index, const Side& side, bool unfolding = false) {
    const std::vector<int> pair = Around(side);
    if (pair.size() != 2 || segments_.contains(side)) return false;
    const int other = pair[0] == index ? pair[1] : pair[0];
    if (mesh_.triangles[other].face != mesh_.triangles[index].face) return false;
    const Triangle flat = StartingAt(index, side);
    const auto& [a, b, c] = flat.corners;
    const Corner d = StartingAt(other, side).corners[2];
    const auto diagonal = triangles_at_.find(Between(c.node, d.node));
    if (c.node == d.node || (diagonal != triangles_at_.end() && !diagonal->second.empty())) return false;
    const Triangle before[] = {mesh_.triangles[index], mesh_.triangles[other]};
    Replace(index, {flat.face, {a, d, c}});
    Replace(other, {flat.face, {d, b, c}});
    if (!unfolding) return true;
    const auto sound = [&](int i) { return !IsFolded(mesh_.triangles[i]) && Flatness(mesh_.triangles[i]) >= 1e-7; };
    if (sound(index) && sound(other)) return true;
    Replace(index, before[0]);
    Replace(other, before[1]);
    return false;
  }

  BodyMesh& mesh_;
  VekNoxTessellateParam param_;
  std::unordered_map<Side, std::vector<int>, SideHash> triangles_at_;
  std::unordered_map<Side, Segment, SideHash> segments_;
  std::unordered_set<int> on_edges_;
  std::priority_queue<std::pair<double, Side>> queue_;
};

}  // namespace

void Refine(BodyMesh& mesh, const VekNoxTessellateParam& param) { MeshRefiner(mesh, param).Run(); }

}  // namespace vek::occt
