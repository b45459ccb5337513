#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/base/error.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/mesh/polygon_boolean_heterogeneous.h>
#include <vek/mesh/polygon_triangulation.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using Point = VekMathPoint2D;

int Turn(const Point& a, const Point& b, const Point& c) { return VekPolyExactArithmetic::Orientation2D(a, b, c); }

// Counter-clockwise, without aligned points.
std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::ranges::sort(points, [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& point : points) {
    while (k >= 2 && Turn(hull[k - 2], hull[k - 1], point) <= 0) --k;
    hull[k++] = point;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  return hull;
}

bool IsConvex(const std::vector<int>& cycle, const std::vector<Point>& points) {
  const std::size_t n = cycle.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Turn(points[cycle[(i + n - 1) % n]], points[cycle[i]], points[cycle[(i + 1) % n]]) < 0) return false;
  return true;
}

// Joins the two cycles along their common side from `a` to `b` (a then b in `first`, b then a in `second`).
std::vector<int> Join(const std::vector<int>& first, const std::vector<int>& second, int a, int b) {
  std::vector<int> joined;
  const std::size_t start = std::ranges::find(first, b) - first.begin();
  for (std::size_t i = 0; i < first.size(); ++i) joined.push_back(first[(start + i) % first.size()]);
  // `joined` runs b ... a; continue after a in `second` up to before b.
  const std::size_t from = std::ranges::find(second, a) - second.begin();
  for (std::size_t i = 1; i + 1 < second.size(); ++i) joined.push_back(second[(from + i) % second.size()]);
  return joined;
}

// Whether vertex i is redundant between p and q: exactly on the line through them, or, with a tolerance, going on
// forwards within it of that line.
bool IsRemovable(const Point& p, const Point& i, const Point& q, bool exact, double tolerance) {
  if (exact) return Turn(p, i, q) == 0;
  const double dot = (q.x - i.x) * (i.x - p.x) + (q.y - i.y) * (i.y - p.y);
  if (!(dot > 0)) return false;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  return std::abs(dx * (i.y - p.y) - dy * (i.x - p.x)) < tolerance * length;
}

VekNestingPolygon Simplified(const std::vector<VekMathPoint>& points, bool exact, double tolerance) {
  const std::size_t n = points.size();
  if (n == 0) return {};
  std::vector<Point> flat;
  for (const VekMathPoint& point : points) flat.emplace_back(point.x, point.y);
  std::size_t start = 0;
  while (start < n && IsRemovable(flat[(start + n - 1) % n], flat[start], flat[(start + 1) % n], exact, tolerance))
    ++start;
  if (start == n) start = 0;
  std::vector<VekMathPoint> kept{points[start]};
  Point last = flat[start];
  for (std::size_t k = 1; k < n; ++k) {
    const std::size_t j = (start + k) % n;
    const Point& next = flat[(j + 1) % n];
    if ((flat[j].x == last.x && flat[j].y == last.y) || IsRemovable(last, flat[j], next, exact, tolerance)) continue;
    kept.push_back(points[j]);
    last = flat[j];
  }
  return VekNestingPolygon(std::move(kept));
}

std::vector<Point> FlatPoints(const VekNestingPolygon& polygon) {
  std::vector<Point> points;
  for (const VekMathPoint& point : polygon.GetPoints()) points.emplace_back(point.x, point.y);
  if (!polygon.IsCounterClockwise()) std::ranges::reverse(points);
  return points;
}

// The sign of the cross product of the directions a1 - a0 and b1 - b0, exact.
int CrossOf(const Point& a0, const Point& a1, const Point& b0, const Point& b1) {
  return VekPolyExactArithmetic::CrossSign(a0, a1, b0, b1);
}

double DotOf(const Point& a0, const Point& a1, const Point& b0, const Point& b1) {
  return (a1.x - a0.x) * (b1.x - b0.x) + (a1.y - a0.y) * (b1.y - b0.y);
}

// The convolution cycle of a simple counter-clockwise polygon and a convex counter-clockwise one: the first walked
// edge by edge, the second's vertex following the first's outward normal, forwards round convex corners and backwards
// round reflex ones. Where it winds other than 0 is the Minkowski sum.
std::vector<Point> Convolve(const std::vector<Point>& s, const std::vector<Point>& q) {
  const std::size_t n = s.size(), m = q.size();
  const auto S = [&](std::size_t i) -> const Point& { return s[i % n]; };
  const auto Q = [&](std::size_t k) -> const Point& { return q[k % m]; };
  // Whether the direction (d0, d1) lies in [a, b), a turning counter-clockwise to b by less than a half turn.
  const auto within = [](const Point& a0, const Point& a1, const Point& d0, const Point& d1, const Point& b0,
                         const Point& b1) {
    const int from = CrossOf(a0, a1, d0, d1);
    if (from < 0 || (from == 0 && DotOf(a0, a1, d0, d1) <= 0)) return false;
    return CrossOf(d0, d1, b0, b1) > 0;
  };
  // q's vertex that supports s's first edge: the one whose outgoing edge comes first counter-clockwise from that
  // edge's direction, itself included. Decided by exact signs, as the walk below is: with edges nearly parallel, a
  // start found by rounded heights can stand one edge off, and the walk then inserts nothing.
  const Point &e0 = S(0), &e1 = S(1);
  // The sectors round s's edge, in counter-clockwise order from its direction.
  enum Sector : int { kAlong = 0, kLeft = 1, kAgainst = 2, kRight = 3 };
  const auto sector = [&](std::size_t k) {
    const int cross = CrossOf(e0, e1, Q(k), Q(k + 1));
    if (cross != 0) return cross > 0 ? kLeft : kRight;
    return DotOf(e0, e1, Q(k), Q(k + 1)) > 0 ? kAlong : kAgainst;
  };
  const auto first = [&](std::size_t a, std::size_t b) {
    const Sector sa = sector(a), sb = sector(b);
    return sa != sb ? sa < sb : CrossOf(Q(a), Q(a + 1), Q(b), Q(b + 1)) > 0;
  };
  std::size_t j = 0;
  for (std::size_t k = 1; k < m; ++k)
    if (first(k, j)) j = k;
  std::vector<Point> cycle;
  cycle.reserve(2 * (n + m));
  Point at = S(0) + (Q(j) - Point());
  cycle.push_back(at);
  long walked = static_cast<long>(j);
  for (std::size_t i = 0; i < n; ++i) {
    at = at + (S(i + 1) - S(i));
    cycle.push_back(at);
    // At s's vertex i + 1, from edge i to edge i + 1.
    const Point &a0 = S(i), &a1 = S(i + 1), &b0 = S(i + 1), &b1 = S(i + 2);
    const int turn = CrossOf(a0, a1, b0, b1);
    const auto index = [&](long k) { return static_cast<std::size_t>(((k % static_cast<long>(m)) + m) % m); };
    if (turn > 0 || (turn == 0 && DotOf(a0, a1, b0, b1) < 0)) {
      for (std::size_t steps = 0; steps < m; ++steps) {
        const Point &d0 = Q(index(walked)), &d1 = Q(index(walked + 1));
        const bool inside =
            turn > 0 ? within(a0, a1, d0, d1, b0, b1)
                     : CrossOf(a0, a1, d0, d1) > 0 || (CrossOf(a0, a1, d0, d1) == 0 && DotOf(a0, a1, d0, d1) > 0);
        if (!inside) break;
        at = at + (d1 - d0);
        cycle.push_back(at);
        ++walked;
      }
    } else if (turn < 0) {
      for (std::size_t steps = 0; steps < m; ++steps) {
        const Point &d0 = Q(index(walked - 1)), &d1 = Q(index(walked));
        if (!within(b0, b1, d0, d1, a0, a1)) break;
        at = at - (d1 - d0);
        cycle.push_back(at);
        --walked;
      }
    }
  }
  cycle.pop_back();  // back at the start
  return cycle;
}

}  // namespace

VekNestingPolygon SimplifyPolygon(const VekNestingGeometryContext& context, const std::vector<VekMathPoint>& points,
                                  bool exact) {
  return Simplified(points, exact, context.GetLengthTolerance());
}

std::vector<VekNestingPolygon> DecomposeIntoConvexPolygons(const VekNestingPolygon& polygon) {
  if (polygon.GetNbPoints() < 3) return {};
  const std::vector<Point> points = FlatPoints(polygon);
  const std::optional<std::vector<VekPolyTriangle>> triangles =
      VekPolyTriangulator2D::Triangulate(VekPolyPolygon2D(points));
  if (!triangles) return {};
  // Pieces as cycles of 0-based indices; a diagonal is dropped when the two pieces beside it make a convex one.
  std::vector<std::vector<int>> pieces;
  for (const VekPolyTriangle& triangle : *triangles)
    pieces.push_back({triangle[0] - 1, triangle[1] - 1, triangle[2] - 1});
  bool merged = true;
  while (merged) {
    merged = false;
    std::map<std::pair<int, int>, int> sides;  // directed side -> piece
    for (int piece = 0; piece < static_cast<int>(pieces.size()); ++piece) {
      const std::vector<int>& cycle = pieces[piece];
      for (std::size_t i = 0; i < cycle.size(); ++i) sides[{cycle[i], cycle[(i + 1) % cycle.size()]}] = piece;
    }
    for (const auto& [side, piece] : sides) {
      const auto twin = sides.find({side.second, side.first});
      if (twin == sides.end() || twin->second == piece) continue;
      std::vector<int> joined = Join(pieces[piece], pieces[twin->second], side.first, side.second);
      if (!IsConvex(joined, points)) continue;
      const int other = twin->second;
      pieces[piece] = std::move(joined);
      pieces.erase(pieces.begin() + other);
      merged = true;
      break;
    }
  }
  std::vector<VekNestingPolygon> convex;
  for (const std::vector<int>& cycle : pieces) {
    std::vector<VekMathPoint> corners;
    for (int index : cycle) corners.emplace_back(points[index].x, points[index].y, 0);
    convex.emplace_back(std::move(corners));
  }
  return convex;
}

VekNestingPolygonSet MakePolygonSetFromPolyPolygon(const VekPolyPolygon2D& polygon) {
  VekNestingPolygonSet set;
  std::vector<bool> bounding(polygon.GetNbBars() + 1), used(polygon.GetNbVertices() + 1);
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    bool first = true;
    for (int loop : polygon.GetFaceLoops(face)) {
      std::vector<VekMathPoint> points;
      for (const VekMathPoint2D& point : polygon.GetLoopPoints(loop)) points.emplace_back(point.x, point.y, 0);
      for (int bar : polygon.GetLoopBars(loop)) bounding[bar] = true;
      VekNestingPolygon member(std::move(points));
      set.AddPolygon(
          member.IsCounterClockwise() ? VekNestingPolygonSetMember::kOuter : VekNestingPolygonSetMember::kHole, first,
          std::move(member));
      first = false;
    }
  }
  const auto at = [&](int vertex) {
    const VekMathPoint2D& point = polygon.GetVertexPosition(vertex);
    return VekMathPoint(point.x, point.y, 0);
  };
  for (int bar = 1; bar <= polygon.GetNbBars(); ++bar) {
    const auto [start, end] = polygon.GetBar(bar);
    used[start] = used[end] = true;
    if (!bounding[bar])
      set.AddPolygon(VekNestingPolygonSetMember::kOuter, true,
                     VekNestingPolygon(std::vector<VekMathPoint>{at(start), at(end)}));
  }
  for (int vertex = 1; vertex <= polygon.GetNbVertices(); ++vertex)
    if (!used[vertex])
      set.AddPolygon(VekNestingPolygonSetMember::kOuter, true,
                     VekNestingPolygon(std::vector<VekMathPoint>{at(vertex)}));
  return set;
}

VekNestingPolygonSet ComputePolygonNoFitPolygon(const VekNestingPolygon& stationary_polygon,
                                                const VekNestingPolygon& orbiting_polygon, double tolerance) {
  RequireNoFitPolygonInput(stationary_polygon.GetPoints(), orbiting_polygon.GetPoints(), "no-fit polygon");
  if (stationary_polygon.GetNbPoints() < 3 || orbiting_polygon.GetNbPoints() < 3) return {};
  const VekMathPoint reference = orbiting_polygon.GetPoints()[0];
  const VekNestingPolygon stationary = Simplified(stationary_polygon.GetPoints(), false, tolerance);
  const VekNestingPolygon orbiting = Simplified(orbiting_polygon.GetPoints(), false, tolerance);
  if (stationary.GetNbPoints() < 3 || orbiting.GetNbPoints() < 3) return {};
  std::vector<Point> fixed = FlatPoints(stationary);
  fixed.erase(std::unique(fixed.begin(), fixed.end()), fixed.end());
  while (fixed.size() > 1 && fixed.front() == fixed.back()) fixed.pop_back();
  if (fixed.size() < 3) return {};
  // The stationary polygon widened by each convex piece of the orbiting one turned half a turn; the pieces' cycles
  // wind positively inside their sums, so together they wind positively in the union.
  std::vector<std::vector<Point>> cycles;
  for (const VekNestingPolygon& whole_piece : DecomposeIntoConvexPolygons(orbiting)) {
    const VekNestingPolygon piece = Simplified(whole_piece.GetPoints(), true, 0);
    if (piece.GetNbPoints() < 3) continue;
    std::vector<Point> mirrored;
    for (const VekMathPoint& point : piece.GetPoints()) mirrored.emplace_back(-point.x, -point.y);
    std::vector<Point> cycle = Convolve(fixed, mirrored);
    for (Point& point : cycle) point = Point(point.x + reference.x, point.y + reference.y);
    cycles.push_back(std::move(cycle));
  }
  if (cycles.empty()) return {};
  // The union's crossings can grow with the square of its edges: refuse before it starts.
  std::size_t edges = 0;
  for (const std::vector<Point>& cycle : cycles) edges += cycle.size();
  if (edges > static_cast<std::size_t>(kVekNestingMaxUnionEdges)) {
    VekThrow<VekInputError>("NestingPolygonTooLarge",
                            VekText("the no-fit polygon of polygons of ", stationary_polygon.GetNbPoints(), " and ",
                                    orbiting_polygon.GetNbPoints(), " points is refused: its ", cycles.size(),
                                    " pieces have ", edges, " edges, more than ", kVekNestingMaxUnionEdges));
  }
  const std::optional<VekPolyPolygon2D> region =
      VekPolyPolygonWNBuilder2D::Run(cycles, VekPolyPolygonWNBuilder2D::Rule::kPositive);
  if (!region) return {};
  return MakePolygonSetFromPolyPolygon(*region);
}

namespace {

// The inner-fit positions as the box rectangle less the no-fit polygons of the frame between the container and a box
// round it: closed, so that it keeps the bars and points where the part fits exactly, which have no area.
VekNestingPolygonSet InnerFitByFrame(const VekNestingPolygon& container, const VekNestingPolygon& orbiting) {
  const VekMathPoint& reference = orbiting.GetPoints()[0];
  const VekMathBox& outer = container.GetBox();
  const VekMathBox& part = orbiting.GetBox();
  // Where the part's box lies within the container's: a rectangle, or a bar or a point when it fits exactly.
  const double x0 = outer.GetLow().x - (part.GetLow().x - reference.x),
               x1 = outer.GetHigh().x - (part.GetHigh().x - reference.x),
               y0 = outer.GetLow().y - (part.GetLow().y - reference.y),
               y1 = outer.GetHigh().y - (part.GetHigh().y - reference.y);
  if (x0 > x1 || y0 > y1) return {};
  VekPolyPolygon2D feasible;
  if (x0 < x1 && y0 < y1) {
    feasible.AddFace(feasible.AddLoop(std::vector<Point>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}));
  } else if (x0 < x1 || y0 < y1) {
    feasible.AddBar(feasible.AddVertex({x0, y0}), feasible.AddVertex({x1, y1}));
  } else {
    feasible.AddVertex({x0, y0});
  }
  // The part may not overlap the frame between the container and a box around it: take away, one at a time, the
  // inside of the no-fit polygon of each triangle of the frame and each convex piece of the part.
  const double margin = part.Diagonal() + 1;
  const VekMathPoint& low = outer.GetLow();
  const VekMathPoint& high = outer.GetHigh();
  VekPolyPolygon2D frame;
  const int face = frame.AddFace(frame.AddLoop(std::vector<Point>{{low.x - margin, low.y - margin},
                                                                  {high.x + margin, low.y - margin},
                                                                  {high.x + margin, high.y + margin},
                                                                  {low.x - margin, high.y + margin}}));
  std::vector<Point> hole = FlatPoints(container);
  std::ranges::reverse(hole);
  frame.FaceAddLoop(face, frame.AddLoop(hole));
  const std::optional<std::vector<VekPolyTriangle>> triangles = VekPolyTriangulator2D::Triangulate(frame);
  if (!triangles) VekThrow<VekInputError>("NestingContourNotSimple", "the container cannot be cut into triangles");
  const std::vector<VekNestingPolygon> pieces = DecomposeIntoConvexPolygons(orbiting);
  for (const VekPolyTriangle& triangle : *triangles) {
    for (const VekNestingPolygon& piece : pieces) {
      std::vector<Point> differences;
      for (int corner : triangle) {
        const Point& p = frame.GetVertexPosition(corner);
        for (const VekMathPoint& q : piece.GetPoints())
          differences.emplace_back(p.x - q.x + reference.x, p.y - q.y + reference.y);
      }
      const std::vector<Point> hull = ConvexHull(std::move(differences));
      if (hull.size() < 3) continue;
      const VekMathBox2D box = VekPolyPolygon2D(hull).GetBoundingBox();
      if (box.GetHigh().x <= x0 || box.GetLow().x >= x1 || box.GetHigh().y <= y0 || box.GetLow().y >= y1) continue;
      std::optional<VekPolyPolygon2D> rest =
          VekPolyBooleanHeterogeneousOper2D(feasible, VekPolyPolygon2D(hull)).Run(VekPolyBooleanCode::kDifference);
      if (!rest) VekThrow<VekInputError>("NestingBooleanFailed", "the inner-fit polygon could not be computed");
      feasible = std::move(*rest);
      if (feasible.IsEmpty()) return {};
    }
  }
  return MakePolygonSetFromPolyPolygon(feasible);
}

// The inner-fit region with room, as the intersection of the regions of the convex pieces: for each, the container
// walked clockwise and convolved with the piece turned half a turn, the cycle reversed and read by positive winding.
VekNestingPolygonSet InnerFitByCycles(const VekNestingPolygon& container_polygon,
                                      const VekNestingPolygon& orbiting_polygon, double tolerance) {
  const VekMathPoint reference = orbiting_polygon.GetPoints()[0];
  const VekNestingPolygon container = Simplified(container_polygon.GetPoints(), false, tolerance);
  const VekNestingPolygon orbiting = Simplified(orbiting_polygon.GetPoints(), false, tolerance);
  if (container.GetNbPoints() < 3 || orbiting.GetNbPoints() < 3) return {};
  std::vector<VekPolyPolygon2D> regions;
  for (const VekNestingPolygon& whole_piece : DecomposeIntoConvexPolygons(orbiting)) {
    const VekNestingPolygon piece = Simplified(whole_piece.GetPoints(), true, 0);
    if (piece.GetNbPoints() < 3) return {};
    VekNestingPolygonSet fit = ConvolvePolygons(container, piece, true);
    if (fit.IsEmpty()) return {};
    fit.Translate(reference - piece.GetPoints()[0]);
    regions.push_back(fit.GetPolyPolygon2D());
  }
  if (regions.empty()) return {};
  // Intersected in pairs, round after round, so that each region takes part in a number of Booleans that grows with
  // the logarithm of their count, not in one a piece.
  while (regions.size() > 1) {
    std::vector<VekPolyPolygon2D> halved;
    for (std::size_t i = 0; i + 1 < regions.size(); i += 2) {
      std::optional<VekPolyPolygon2D> common =
          VekPolyPolygonBooleanOper2D(regions[i], regions[i + 1]).Run(VekPolyBooleanCode::kIntersection);
      if (!common) VekThrow<VekInputError>("NestingBooleanFailed", "the inner-fit polygon could not be computed");
      if (common->IsEmpty()) return {};
      halved.push_back(std::move(*common));
    }
    if (regions.size() % 2) halved.push_back(std::move(regions.back()));
    regions = std::move(halved);
  }
  return MakePolygonSetFromPolyPolygon(regions.front());
}

}  // namespace

VekNestingPolygonSet ConvolvePolygons(const VekNestingPolygon& stationary, const VekNestingPolygon& piece,
                                      bool inner_fit) {
  RequireNoFitPolygonInput(stationary.GetPoints(), piece.GetPoints(),
                           inner_fit ? "inner-fit polygon" : "no-fit polygon");
  if (stationary.GetNbPoints() < 3 || piece.GetNbPoints() < 3) return {};
  // A piece no smaller than the container fits in it at most exactly, which leaves no region.
  if (inner_fit && piece.GetArea() >= stationary.GetArea()) return {};
  std::vector<Point> fixed = FlatPoints(stationary);
  fixed.erase(std::unique(fixed.begin(), fixed.end()), fixed.end());
  while (fixed.size() > 1 && fixed.front() == fixed.back()) fixed.pop_back();
  if (fixed.size() < 3) return {};
  // Walked clockwise, the container's outside is what the piece may not reach; the reversed cycle then winds once
  // positively exactly where the piece fits with room.
  if (inner_fit) std::ranges::reverse(fixed);
  const VekMathPoint& first = piece.GetPoints()[0];
  std::vector<Point> mirrored;
  for (const Point& point : FlatPoints(piece)) mirrored.emplace_back(-point.x, -point.y);
  std::vector<Point> cycle = Convolve(fixed, mirrored);
  for (Point& point : cycle) point = Point(point.x + first.x, point.y + first.y);
  if (inner_fit) std::ranges::reverse(cycle);
  const std::vector<std::vector<Point>> cycles{std::move(cycle)};
  const std::optional<VekPolyPolygon2D> region =
      VekPolyPolygonWNBuilder2D::Run(cycles, VekPolyPolygonWNBuilder2D::Rule::kPositive);
  return region ? MakePolygonSetFromPolyPolygon(*region) : VekNestingPolygonSet();
}

VekNestingPolygonSet ComputePolygonInnerFitPolygon(const VekNestingPolygon& container,
                                                   const VekNestingPolygon& orbiting, double tolerance) {
  RequireNoFitPolygonInput(container.GetPoints(), orbiting.GetPoints(), "inner-fit polygon");
  if (container.GetNbPoints() < 3 || orbiting.GetNbPoints() < 3) return {};
  const VekMathBox& outer = container.GetBox();
  const VekMathBox& part = orbiting.GetBox();
  if (GetBoxXLength(part) > GetBoxXLength(outer) || GetBoxYLength(part) > GetBoxYLength(outer)) return {};
  VekNestingPolygonSet roomy = InnerFitByCycles(container, orbiting, tolerance);
  if (!roomy.IsEmpty()) return roomy;
  // No room anywhere: the part may still fit exactly, along a line or at a point.
  return InnerFitByFrame(container, orbiting);
}

namespace {

// The outer boundaries of the orbiting set, each with the move from its own first point to the set's reference.
std::vector<std::pair<const VekNestingPolygon*, VekMathVector>> OuterBoundaries(const VekNestingPolygonSet& orbiting) {
  const std::vector<VekNestingPolygonSetMember>& moving = orbiting.GetMembers();
  const VekMathPoint& reference = moving[0].polygon.GetPoints()[0];
  std::vector<std::pair<const VekNestingPolygon*, VekMathVector>> outers;
  for (std::size_t i = 0; i < moving.size(); ++i) {
    const bool opens = i == 0 || moving[i].group != moving[i - 1].group;
    if (opens && moving[i].kind > 0 && moving[i].polygon.GetNbPoints() >= 3)
      outers.emplace_back(&moving[i].polygon, reference - moving[i].polygon.GetPoints()[0]);
  }
  return outers;
}

// What one polygon of the stationary set forbids (an outer one) or offers (a hole: where every outer boundary of the
// orbiting set fits in it).
VekNestingPolygonSet EntryRegion(const VekNestingGeometryContext& context, const VekNestingPolygon& entry, bool hole,
                                 const std::vector<std::pair<const VekNestingPolygon*, VekMathVector>>& outers) {
  VekNestingPolygonSet result;
  bool first = true;
  for (const auto& [outer, move] : outers) {
    VekNestingPolygonSet piece = hole ? ComputePolygonInnerFitPolygon(entry, *outer, context.GetLengthTolerance())
                                      : ComputePolygonNoFitPolygon(entry, *outer, context.GetLengthTolerance());
    piece.Translate(move);
    if (!hole) {
      result = UnitePolygonSets(context, result, piece);
    } else {
      result = first ? std::move(piece) : IntersectPolygonSets(context, result, piece);
      first = false;
      if (result.IsEmpty()) break;
    }
  }
  return result;
}

// Calls `visit` with the range of each group of the set.
template <class Visit>
void ForEachGroup(const std::vector<VekNestingPolygonSetMember>& members, Visit&& visit) {
  for (std::size_t begin = 0; begin < members.size();) {
    std::size_t end = begin + 1;
    while (end < members.size() && members[end].group == members[begin].group) ++end;
    visit(begin, end);
    begin = end;
  }
}

}  // namespace

VekNestingPolygonSet ComputeNoFitPolygonSet(const VekNestingGeometryContext& context,
                                            const VekNestingPolygonSet& stationary,
                                            const VekNestingPolygonSet& orbiting, bool outer_only) {
  if (stationary.IsEmpty() || orbiting.IsEmpty()) return {};
  const auto outers = OuterBoundaries(orbiting);
  const std::vector<VekNestingPolygonSetMember>& fixed = stationary.GetMembers();
  VekNestingPolygonSet result;
  ForEachGroup(fixed, [&](std::size_t begin, std::size_t end) {
    VekNestingPolygonSet group;
    for (std::size_t e = begin; e < (outer_only ? begin + 1 : end); ++e) {
      const bool hole = e != begin || fixed[e].kind < 0;
      const VekNestingPolygonSet entry = EntryRegion(context, fixed[e].polygon, hole, outers);
      // Positions where the part fits inside a hole are taken out again.
      group = hole ? SubtractPolygonSets(context, group, entry) : UnitePolygonSets(context, group, entry);
    }
    result = UnitePolygonSets(context, result, group);
  });
  return result;
}

VekNestingPolygonSet ComputeFeasibleRegion(const VekNestingGeometryContext& context, const VekNestingPolygonSet& region,
                                           const VekNestingPolygonSet& stationary,
                                           const VekNestingPolygonSet& orbiting) {
  if (region.IsEmpty() || orbiting.IsEmpty()) return {};
  if (stationary.IsEmpty()) return region;
  const auto outers = OuterBoundaries(orbiting);
  const std::vector<VekNestingPolygonSetMember>& fixed = stationary.GetMembers();
  // Free of a group: outside its outer boundary, or in one of its holes; a hole's bars and points, where the part
  // fits exactly, survive the union and the intersections, which a difference of regions would lose.
  VekNestingPolygonSet result = region;
  ForEachGroup(fixed, [&](std::size_t begin, std::size_t end) {
    if (result.IsEmpty()) return;
    const bool opens_with_hole = fixed[begin].kind < 0;
    VekNestingPolygonSet free =
        opens_with_hole
            ? VekNestingPolygonSet()
            : SubtractPolygonSets(context, result, EntryRegion(context, fixed[begin].polygon, false, outers));
    for (std::size_t e = opens_with_hole ? begin : begin + 1; e < end; ++e)
      free = UnitePolygonSets(
          context, free, IntersectPolygonSets(context, result, EntryRegion(context, fixed[e].polygon, true, outers)));
    result = std::move(free);
  });
  return result;
}
