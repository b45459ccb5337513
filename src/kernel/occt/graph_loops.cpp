#include "occt/graph_loops.h"

#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <algorithm>
#include <map>
#include <optional>

#include "occt/failure.h"

namespace vek::occt {
namespace {

using Loop = ShapeGraph::Loop;
using Use = ShapeGraph::Use;

// Calls `visit` with each point of the polygon through a loop's samples in (u, v), in order.
void ForEachPoint(const ShapeGraph& graph, const Loop& loop, const auto& visit) {
  for (const Use& use : loop) {
    const int steps = SampleCount(graph, use);
    for (int i = 0; i <= steps; ++i) visit(graph.UvAt(use, static_cast<double>(i) / steps).XY());
  }
}

std::vector<gp_XY> Polygon(const ShapeGraph& graph, const Loop& loop) {
  std::vector<gp_XY> points;
  ForEachPoint(graph, loop, [&](const gp_XY& point) { points.push_back(point); });
  return points;
}

class LoopChainer {
 public:
  LoopChainer(const ShapeGraph& graph, const Loop& uses) : graph_(graph), uses_(uses) {
    for (size_t i = 0; i < uses.size(); ++i) leaving_[graph.StartOf(uses[i])].push_back(i);
  }

  std::vector<Loop> Chain() {
    std::vector<Loop> loops;
    std::vector<bool> taken(uses_.size());
    for (size_t first = 0; first < uses_.size(); ++first) {
      if (taken[first]) continue;
      Loop& loop = loops.emplace_back();
      size_t current = first;
      do {
        taken[current] = true;
        loop.push_back(uses_[current]);
        current = TakeSuccessor(uses_[current]);
      } while (current != first);
    }
    return loops;
  }

 private:
  // A vertex on a seam or at a pole stands for several places in (u, v): the nearest one counts. Where the boundary
  // touches itself, the sharpest left turn keeps to the same piece of face.
  size_t TakeSuccessor(const Use& use) {
    std::vector<size_t>& candidates = leaving_[graph_.EndOf(use)];
    if (candidates.empty()) FailBadShape("the boundary of a face is open");
    // A vertex that one use leaves has that use for its successor, wherever the uses lie in (u, v).
    if (candidates.size() == 1) {
      const size_t successor = candidates.front();
      candidates.clear();
      return successor;
    }
    const gp_Pnt2d end = graph_.UvAt(use, 1);
    const UvMetric& metric = Metric();
    const auto gap = [&](size_t i) { return metric.Distance(end, graph_.UvAt(uses_[i], 0)); };
    const double reach = gap(*std::ranges::min_element(candidates, {}, gap)) + kSamePlace;
    const auto best = std::ranges::max_element(
        candidates, {}, [&](size_t i) { return gap(i) <= reach ? Turn(use, uses_[i]) : -kWorstTurn; });
    const size_t successor = *best;
    candidates.erase(best);
    return successor;
  }

  // Sampled on first need: most vertices are left by one use alone.
  const UvMetric& Metric() {
    if (!metric_) metric_.emplace(graph_, uses_);
    return *metric_;
  }

  double Turn(const Use& from, const Use& to) {
    if (from.edge == to.edge && from.reversed != to.reversed) return -M_PI;
    const UvMetric& metric = Metric();
    const gp_Vec2d in = metric.Between(graph_.UvAt(from, 1 - kChord), graph_.UvAt(from, 1));
    const gp_Vec2d out = metric.Between(graph_.UvAt(to, 0), graph_.UvAt(to, kChord));
    return std::atan2(in.Crossed(out), in.Dot(out));
  }

  static constexpr double kSamePlace = 1e-3;
  static constexpr double kChord = 0.02;  // a chord tells tangent edges apart
  static constexpr double kWorstTurn = 4;

  const ShapeGraph& graph_;
  const Loop& uses_;
  std::optional<UvMetric> metric_;
  std::map<int, std::vector<size_t>> leaving_;
};

}  // namespace

UvMetric::UvMetric(const ShapeGraph& graph, const Loop& uses) : low_(RealLast(), RealLast()) {
  gp_XY high(RealFirst(), RealFirst());
  ForEachPoint(graph, uses, [&](const gp_XY& point) {
    low_.SetCoord(std::min(low_.X(), point.X()), std::min(low_.Y(), point.Y()));
    high.SetCoord(std::max(high.X(), point.X()), std::max(high.Y(), point.Y()));
  });
  extent_.SetCoord(std::max(high.X() - low_.X(), 1e-12), std::max(high.Y() - low_.Y(), 1e-12));
}

gp_Vec2d UvMetric::Between(const gp_Pnt2d& from, const gp_Pnt2d& to) const {
  return {(to.X() - from.X()) / extent_.X(), (to.Y() - from.Y()) / extent_.Y()};
}

int SampleCount(const ShapeGraph& graph, const Use& use) {
  // A line, told by its exact type, needs no adaptor to say so.
  if (use.pcurve->DynamicType() == STANDARD_TYPE(Geom2d_Line)) return 1;
  const ShapeGraph::Edge& edge = graph.edges[use.edge];
  const Geom2dAdaptor_Curve curve(use.pcurve, edge.first, edge.last);
  if (curve.GetType() == GeomAbs_Line) return 1;
  return curve.GetType() == GeomAbs_BSplineCurve ? 32 + 2 * curve.NbPoles() : 64;
}

std::vector<Loop> ChainLoops(const ShapeGraph& graph, const Loop& uses) { return LoopChainer(graph, uses).Chain(); }

double UvArea(const ShapeGraph& graph, const Loop& loop) {
  const std::vector<gp_XY> points = Polygon(graph, loop);
  double area = 0;
  for (size_t i = 2; i < points.size(); ++i) area += (points[i - 1] - points[0]).Crossed(points[i] - points[0]) / 2;
  return area;
}

bool Encloses(const ShapeGraph& graph, const Loop& loop, const gp_Pnt2d& point) {
  const std::vector<gp_XY> points = Polygon(graph, loop);
  bool inside = false;
  for (size_t i = 0; i < points.size(); ++i) {
    const gp_XY a = points[i] - point.XY(), b = points[(i + 1) % points.size()] - point.XY();
    if ((a.Y() > 0) != (b.Y() > 0) && (a.Crossed(b) > 0) == (b.Y() > a.Y())) inside = !inside;
  }
  return inside;
}

}  // namespace vek::occt
