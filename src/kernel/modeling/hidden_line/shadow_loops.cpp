#include "modeling/hidden_line/shadow_loops.h"

#include <vek/base/error.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace vek::hidden_line {

namespace {

constexpr int kSamplesPerStep = 32;

// A fragment run one way: half of an edge of the arrangement, with the face on its left.
struct HalfEdge {
  const ScreenFragment* fragment;
  bool reversed;
  int From() const { return reversed ? fragment->end : fragment->start; }
  int To() const { return reversed ? fragment->start : fragment->end; }
  double At(double s) const {  // s in [0, 1] along the run
    return reversed ? fragment->last + (fragment->first - fragment->last) * s
                    : fragment->first + (fragment->last - fragment->first) * s;
  }
  double Chord() const {
    return fragment->curve->Value(fragment->first).Distance(fragment->curve->Value(fragment->last));
  }
  // The way it leaves its start, toward its point at the distance `reach`: curves that leave a node tangent to each
  // other are told apart by where they are at the same distance from it.
  double Heading(double reach) const {
    const gp_Pnt2d start = fragment->curve->Value(At(0));
    double low = 0, high = 1;
    for (int k = 0; k < 30; ++k) {
      const double middle = (low + high) / 2;
      (fragment->curve->Value(At(middle)).Distance(start) < reach ? low : high) = middle;
    }
    const gp_Vec2d direction(start, fragment->curve->Value(At(high)));
    return std::atan2(direction.Y(), direction.X());
  }
};

// Area by Green's formula, with Gauss points along every step.
double SignedArea(const std::vector<HalfEdge>& loop) {
  static constexpr double kNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                       0.9061798459386640};
  static constexpr double kWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                         0.2369268850561891};
  constexpr int kPieces = 16;
  double area = 0;
  for (const HalfEdge& step : loop) {
    const double speed = (step.At(1) - step.At(0)) / kPieces * 0.5;
    for (int piece = 0; piece < kPieces; ++piece) {
      for (int k = 0; k < 5; ++k) {
        const double s = (piece + 0.5 + 0.5 * kNodes[k]) / kPieces;
        gp_Pnt2d point;
        gp_Vec2d tangent;
        step.fragment->curve->D1(step.At(s), point, tangent);
        area += 0.5 * kWeights[k] * speed * (point.X() * tangent.Y() - point.Y() * tangent.X());
      }
    }
  }
  return area;
}

std::vector<gp_Pnt2d> Polygon(const std::vector<HalfEdge>& loop) {
  std::vector<gp_Pnt2d> points;
  for (const HalfEdge& step : loop) {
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

// The half-edges of the arrangement, and around each node those that leave it in counterclockwise order.
class HalfEdgeGraph {
 public:
  explicit HalfEdgeGraph(const std::vector<ScreenFragment>& fragments) {
    for (const ScreenFragment& fragment : fragments) {
      for (bool reversed : {false, true}) edges_.push_back({&fragment, reversed});
    }
    std::map<int, double> reach;  // a tenth of the shortest chord at each node
    for (const HalfEdge& edge : edges_) {
      auto [it, fresh] = reach.try_emplace(edge.From(), 0.1 * edge.Chord());
      if (!fresh) it->second = std::min(it->second, 0.1 * edge.Chord());
    }
    std::map<int, std::vector<std::pair<double, int>>> around;
    for (int h = 0; h < static_cast<int>(edges_.size()); ++h)
      around[edges_[h].From()].push_back({edges_[h].Heading(reach.at(edges_[h].From())), h});
    position_.resize(edges_.size());
    for (auto& [node, leaving] : around) {
      std::sort(leaving.begin(), leaving.end());
      std::vector<int>& order = leaving_[node];
      for (const auto& [heading, h] : leaving) {
        position_[h] = static_cast<int>(order.size());
        order.push_back(h);
      }
    }
  }

  int Count() const { return static_cast<int>(edges_.size()); }
  const HalfEdge& Edge(int h) const { return edges_[h]; }
  static int Twin(int h) { return h ^ 1; }
  /// The half-edge that follows h round the face on its left: at h's end, the first one clockwise from h's twin,
  /// among those that `accept` takes.
  template <class Accept>
  int Next(int h, Accept accept) const {
    const int twin = Twin(h);
    const std::vector<int>& order = leaving_.at(edges_[twin].From());
    const int count = static_cast<int>(order.size());
    for (int k = 1; k <= count; ++k) {
      const int candidate = order[(position_[twin] - k + count * 2) % count];
      if (accept(candidate)) return candidate;
    }
    return -1;
  }

 private:
  std::vector<HalfEdge> edges_;
  std::map<int, std::vector<int>> leaving_;
  std::vector<int> position_;
};

// The fragments as fine polylines, to find how far a point sees along a ray before it meets one.
class FragmentPolylines {
 public:
  explicit FragmentPolylines(const std::vector<ScreenFragment>& fragments) {
    constexpr int kSamples = 24;
    for (const ScreenFragment& fragment : fragments) {
      gp_Pnt2d previous = fragment.curve->Value(fragment.first);
      for (int k = 1; k <= kSamples; ++k) {
        const gp_Pnt2d next = fragment.curve->Value(fragment.first + (fragment.last - fragment.first) * k / kSamples);
        segments_.push_back({previous, next});
        previous = next;
      }
    }
  }

  /// The distance from the point along the unit direction to the first segment beyond `skip`; infinite for none.
  double FirstHit(const gp_Pnt2d& from, const gp_Vec2d& direction, double skip) const {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : segments_) {
      const gp_Vec2d along(a, b), offset(from, a);
      const double denominator = direction.Crossed(along);
      if (denominator == 0) continue;
      const double s = offset.Crossed(along) / denominator;      // along the ray
      const double t = offset.Crossed(direction) / denominator;  // along the segment
      if (s > skip && t >= 0 && t <= 1) best = std::min(best, s);
    }
    return best;
  }

 private:
  std::vector<std::pair<gp_Pnt2d, gp_Pnt2d>> segments_;
};

}  // namespace

std::vector<ShadowRegion> ShadowRegions(ScreenArrangement& arrangement,
                                        const std::function<bool(const gp_Pnt2d&)>& covers, bool external_only) {
  std::vector<ScreenFragment>& fragments = arrangement.Fragments();
  const HalfEdgeGraph graph(fragments);
  const FragmentPolylines polylines(fragments);

  // Whether matter lies beside a half-edge: asked at a point on its left, half-way to whatever curve comes next.
  const auto probe = [&](int h) {
    const HalfEdge& side = graph.Edge(h);
    gp_Pnt2d middle;
    gp_Vec2d tangent;
    side.fragment->curve->D1(side.At(0.5), middle, tangent);
    if (side.reversed) tangent.Reverse();
    if (tangent.Magnitude() <= 0) return false;
    const gp_Vec2d inward = gp_Vec2d(-tangent.Y(), tangent.X()).Normalized();
    const double clearance =
        std::min(polylines.FirstHit(middle, inward, 1e-9 * arrangement.GetSize()), 1e-2 * arrangement.GetSize());
    return covers(middle.Translated(0.5 * clearance * inward));
  };
  // Every face of the arrangement, and whether matter lies in it: each of its sides is asked, and the answers, by
  // length, decide. A face whose sides disagree beyond a tenth of its length is no true face (its cycle crossed over
  // where curves graze each other): each of its sides then keeps its own answer.
  std::vector<int> face_of(graph.Count(), -1);
  std::vector<bool> matter(graph.Count(), false);
  int faces = 0;
  for (int h = 0; h < graph.Count(); ++h) {
    if (face_of[h] >= 0) continue;
    std::vector<int> sides;
    for (int at = h; at >= 0 && face_of[at] < 0; at = graph.Next(
                                                     at, [](int) { return true; })) {
      face_of[at] = faces;
      sides.push_back(at);
    }
    ++faces;
    double yes = 0, no = 0;
    for (int side : sides) {
      matter[side] = probe(side);
      (matter[side] ? yes : no) += graph.Edge(side).Chord();
    }
    if (std::min(yes, no) <= 0.1 * (yes + no)) {
      for (int side : sides) matter[side] = yes > no;
    }
  }
  for (std::size_t k = 0; k < fragments.size(); ++k) {
    const bool left = matter[2 * k], right = matter[2 * k + 1];
    fragments[k].side = left == right ? 0 : left ? 1 : -1;
  }

  // The outlines: the half-edges with the shadow on their left only, chained round the shadow's faces.
  const auto outline = [&](int h) { return matter[h] && !matter[HalfEdgeGraph::Twin(h)]; };
  std::vector<bool> used(graph.Count(), false);
  std::vector<std::vector<HalfEdge>> loops;
  for (int h = 0; h < graph.Count(); ++h) {
    if (used[h] || !outline(h)) continue;
    std::vector<HalfEdge> loop;
    for (int at = h; !used[at];) {
      used[at] = true;
      loop.push_back(graph.Edge(at));
      at = graph.Next(at, outline);
      if (at < 0) VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "an outline of the shadow does not close");
    }
    if (loop.front().From() != loop.back().To())
      VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "an outline of the shadow does not close");
    loops.push_back(std::move(loop));
  }

  struct Measured {
    std::vector<HalfEdge> loop;
    double area;
    std::vector<gp_Pnt2d> polygon;
  };
  std::vector<Measured> outer, holes;
  const double tiny = arrangement.GetSnap() * arrangement.GetSnap();
  for (std::vector<HalfEdge>& loop : loops) {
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
  auto to_steps = [&](const std::vector<HalfEdge>& loop) {
    std::vector<LoopStep> steps;
    for (const HalfEdge& step : loop)
      steps.push_back({static_cast<int>(step.fragment - fragments.data()), step.reversed});
    return steps;
  };
  // A point well inside the stretch of a loop, rather than at a node that it may share with its neighbours.
  auto inner_point = [](const Measured& loop) { return loop.polygon[kSamplesPerStep / 2]; };
  std::vector<ShadowRegion> regions;
  std::map<const Measured*, std::size_t> region_of;
  for (const Measured& loop : outer) {
    if (external_only && smallest_around(inner_point(loop), &loop)) continue;
    region_of[&loop] = regions.size();
    regions.push_back({{to_steps(loop.loop)}});
  }
  if (!external_only) {
    for (const Measured& hole : holes) {
      const Measured* around = smallest_around(inner_point(hole), nullptr);
      if (!around) VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "a hole of the shadow lies in no region");
      regions[region_of.at(around)].loops.push_back(to_steps(hole.loop));
    }
  }
  return regions;
}

}  // namespace vek::hidden_line
