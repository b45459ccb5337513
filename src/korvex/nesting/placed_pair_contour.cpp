/*
 * Finds one contour around two placed polygons by cutting their edges at each other, joining the
 * pieces into a graph and walking round its outer side. PairGraph::Build fills the nodes and edges
 * that OuterWalk reads, so it has to run first. When the walk fails or encloses too little area,
 * the convex hull of all the points takes its place. The work is done in x and y, and the result
 * has z = 0.
 */
#include <korvex/nesting/placed_pair_contour.h>
#include <vek/math/constants.h>
#include <vek/math/point2d.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

using Point = VekMathPoint2D;

// Shoelace sum, positive for counter-clockwise points. The square (0,0), (2,0), (2,2), (0,2) sums
// to 0 + 4 + 4 + 0 = 8 and gives 4.
double SignedArea(const std::vector<Point>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    area += points[i].AsVector().Cross(points[(i + 1) % n].AsVector());
  }
  return area / 2;
}

std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  auto turn = [](const Point& o, const Point& a, const Point& b) { return (a - o).Cross(b - o); };
  for (const Point& p : points) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The rightmost point already ends the lower chain, so this pass starts one before it, and the
  // bound keeps that chain from being popped.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

// The nodes and edges of the two boundaries cut at each other.
class PairGraph {
 public:
  explicit PairGraph(double tolerance) : tolerance_(tolerance) {}

  void Build(const std::vector<std::vector<Point>>& polygons) {
    std::vector<std::pair<Point, Point>> segments;
    std::vector<Point> vertices;
    for (const std::vector<Point>& polygon : polygons) {
      for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        segments.emplace_back(polygon[i], polygon[(i + 1) % n]);
        vertices.push_back(polygon[i]);
      }
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const auto [a, b] = segments[i];
      const VekMathVector2D ab = b - a;
      const double length2 = ab.SquareNorm();
      if (length2 == 0) continue;
      std::vector<double> cuts{0, 1};
      for (const Point& p : vertices) {
        const double u = (p - a).Dot(ab) / length2;
        if (u <= 0 || u >= 1) continue;
        // The cross product over the length is the distance from the line, so a vertex resting on
        // a side cuts it there. With a = (0,0), b = (10,0) and tolerance 0.01, the vertex
        // (4,0.001) adds the cut 0.4.
        if (std::abs(ab.Cross(p - a)) / std::sqrt(length2) < tolerance_) cuts.push_back(u);
      }
      for (std::size_t j = 0; j < segments.size(); ++j) {
        if (j == i) continue;
        const auto [c, d] = segments[j];
        const VekMathVector2D cd = d - c;
        const double cross = ab.Cross(cd);
        if (cross == 0) continue;
        const double u = (c - a).Cross(cd) / cross;
        const double v = (c - a).Cross(ab) / cross;
        if (u > 0 && u < 1 && v > 0 && v < 1) cuts.push_back(u);
      }
      std::sort(cuts.begin(), cuts.end());
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int from = Node(a.Lerp(b, cuts[k]));
        const int to = Node(a.Lerp(b, cuts[k + 1]));
        // Ordering the pair stores a side shared by both polygons once; cuts that fall on one node
        // leave no edge.
        if (from != to) edges_.insert({std::min(from, to), std::max(from, to)});
      }
    }
    neighbours_.assign(nodes_.size(), {});
    for (const auto& [from, to] : edges_) {
      neighbours_[from].push_back(to);
      neighbours_[to].push_back(from);
    }
  }

  // The outermost closed walk, counter-clockwise from the lowest, then leftmost node; empty when it does not close.
  std::vector<Point> OuterWalk() const {
    if (nodes_.empty()) return {};
    int start = 0;
    for (int i = 1; i < static_cast<int>(nodes_.size()); ++i) {
      const Point& p = nodes_[i];
      const Point& s = nodes_[start];
      if (p.y < s.y || (p.y == s.y && p.x < s.x)) start = i;
    }
    std::vector<Point> walk;
    // No node lies below the start, or level with it on the left, so a sweep counter-clockwise
    // from the left meets the outer edge first.
    VekMathVector2D back(-1, 0);
    int current = start;
    // An edge can be walked once in each direction; a longer walk is circling without meeting the
    // start.
    const std::size_t limit = 2 * edges_.size() + 2;
    while (walk.size() <= limit) {
      walk.push_back(nodes_[current]);
      int chosen = -1;
      double smallest = 0;
      for (int next : neighbours_[current]) {
        const VekMathVector2D out = nodes_[next] - nodes_[current];
        double angle = std::atan2(back.Cross(out), back.Dot(out));
        // Turning straight back gives 0 and becomes a full turn, which makes it the last choice,
        // taken at a dead end.
        if (angle <= 0) angle += Vek2PI;
        if (chosen < 0 || angle < smallest) chosen = next, smallest = angle;
      }
      if (chosen < 0) return {};
      back = nodes_[current] - nodes_[chosen];
      current = chosen;
      if (current == start) return walk;
    }
    return {};
  }

 private:
  int Node(const Point& point) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].DistanceTo(point) < tolerance_) return static_cast<int>(i);
    }
    nodes_.push_back(point);
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Has to be above zero: the comparisons are strict, so at zero even equal points would stay
  // separate nodes.
  double tolerance_;
  std::vector<Point> nodes_;
  std::set<std::pair<int, int>> edges_;
  std::vector<std::vector<int>> neighbours_;
};

}  // namespace

std::vector<VekMathPoint> ComputePlacedPairContour(const std::vector<VekMathPoint>& first,
                                                   const std::vector<VekMathPoint>& second, double tolerance) {
  if (first.size() < 2 || second.size() < 2) return {};
  std::vector<std::vector<Point>> polygons(2);
  for (const VekMathPoint& p : first) polygons[0].emplace_back(p.x, p.y);
  for (const VekMathPoint& p : second) polygons[1].emplace_back(p.x, p.y);
  PairGraph graph(tolerance);
  graph.Build(polygons);
  std::vector<Point> outline = graph.OuterWalk();
  // An outline that holds both encloses at least their two areas, since they do not overlap.
  const double needed = std::abs(SignedArea(polygons[0])) + std::abs(SignedArea(polygons[1]));
  // Polygons that lie apart leave the graph in two pieces, and the walk rounds just one. Two
  // separate unit squares need 2 but the walk gives 1, so the hull is used. The small slack
  // absorbs rounding and the merging of nodes.
  if (outline.size() < 3 || SignedArea(outline) < needed * (1 - 1e-9) - tolerance * tolerance) {
    std::vector<Point> all = polygons[0];
    all.insert(all.end(), polygons[1].begin(), polygons[1].end());
    outline = ConvexHull(std::move(all));
  }
  std::vector<VekMathPoint> result;
  result.reserve(outline.size());
  for (const Point& p : outline) result.emplace_back(p.x, p.y, 0);
  return result;
}
