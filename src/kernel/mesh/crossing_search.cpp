// The search for crossing triangles of a mesh.
//
// Comparing every pair of nearby triangles costs tens of comparisons a triangle on a fine mesh, nearly all of them
// between neighbours that cannot cross. Instead the triangles are grown into patches: connected across sides that
// two consistently turned triangles share, their normals within a cone. Seen along an axis that every triangle of a
// patch faces, the triangles' shadows cover each point of the view as many times as the border's shadow winds about
// it, since each shadow counts once and with the same sign. So when the border's shadow is made of simple closed
// polygons that neither cross, touch nor hold one another, no two shadows overlap, and no two triangles of the patch
// meet but along the sides and corners they share: none of them needs comparing. Two neighbouring patches are decided
// the same way together, along the axis between theirs, and two triangles that share only a corner are decided once
// by the shadows of that corner's triangles about it. Only what none of this decides is compared pair by pair.

#include <vek/math/exact_arithmetic.h>
#include <vek/mesh/checker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using Corners = std::array<VekMathPoint, 3>;

// A patch grows up to this many triangles, each facing within 30 degrees of the first one's normal.
constexpr int kMostInPatch = 1024;
constexpr double kLeastCosineToSeed = 0.8660254037844387;
// Seen along an axis, every triangle must face it by at least this cosine for its shadow to keep its turn reliably.
constexpr double kLeastFacing = 0.1;
// A triangle thinner than this beside its size, or its distance from the origin, has a normal too uncertain to be
// put in a patch; it is compared pair by pair.
constexpr double kLeastThinness = 1e-9;
// A border of more loops than this is not looked at: their nesting would cost a pass each.
constexpr int kMostLoops = 8;
// Beyond this many triangles to compare, those about the busiest corner are set apart.
constexpr std::size_t kCrowd = 64;

struct Box {
  VekMathPoint low, high;
};

struct Facet {
  VekMathVector normal;  // Unit; null when it has no reliable normal.
  double twice_area = 0;
};

struct Patch {
  int first = 0, count = 0;  // Its triangles in the search's order.
  int border_first = 0, border_count = 0;
  VekMathVector axis;  // Unit: the mean of the normals, weighted by area.
  double facing = 1;   // The least cosine between a normal of its triangles and the axis.
  VekMathPoint low, high;
  bool sound = false;  // No two of its triangles cross.
};

// A side of a border, seen along an axis.
struct Side {
  int from, to;          // Vertices.
  int triangle, corner;  // The side runs from that corner of the triangle to the next.
  VekMathPoint2D a, b;
  double low_x, high_x;
};

// A side of a triangle about one of its vertices: the vertex at its other end, and which side of the triangle it is.
struct Spoke {
  int end, triangle, side;
};

// A triangle to compare, from the first or the second of two patches, with its box grown by the tolerance.
struct Item {
  int triangle;
  int side;
  Box box;
};

bool BoxesMeet(const VekMathPoint& low, const VekMathPoint& high, const VekMathPoint& other_low,
               const VekMathPoint& other_high) {
  return low.x <= other_high.x && other_low.x <= high.x && low.y <= other_high.y && other_low.y <= high.y &&
         low.z <= other_high.z && other_low.z <= high.z;
}

int SharedVertices(const VekPolyTriangle& a, const VekPolyTriangle& b) {
  int shared = 0;
  for (const int u : a) shared += u == b[0] || u == b[1] || u == b[2];
  return shared;
}

// Whether the corners `b` reach farther than the tolerance to both sides of the plane of `a` through `on_a`: the first
// thing that crossing asks.
bool StraddlesPlane(const Facet& a, const VekMathPoint& on_a, const Corners& b, double tolerance) {
  bool above = false, below = false;
  for (const VekMathPoint& corner : b) {
    const double side = a.normal.Dot(corner - on_a);
    above = above || side > tolerance;
    below = below || side < -tolerance;
  }
  return above && below;
}

// Two unit directions across an axis, turning counter-clockwise seen from its tip.
struct View {
  VekMathVector x, y;

  explicit View(const VekMathVector& axis) {
    const VekMathVector other = std::abs(axis.x) < 0.9 ? VekMathVector(1, 0, 0) : VekMathVector(0, 1, 0);
    x = axis.Cross(other).Normalized();
    y = axis.Cross(x);
  }
  VekMathPoint2D operator()(const VekMathPoint& p) const { return {x.Dot(p.AsVector()), y.Dot(p.AsVector())}; }
};

// The angle between two unit vectors, safe against rounding past 1.
double AngleBetween(const VekMathVector& u, const VekMathVector& v) { return std::acos(std::clamp(u.Dot(v), -1., 1.)); }

class CrossingSearch {
 public:
  CrossingSearch(const VekIPolyMesh& mesh, double tolerance, std::span<const int> groups)
      : mesh_(mesh), tolerance_(tolerance), groups_(groups) {}

  std::optional<std::pair<int, int>> Run() {
    const int n = mesh_.GetNbTriangles();
    if (n < 2 || !mesh_.IsFinite()) return std::nullopt;
    MakeFacets();
    MakeStars();
    MakeNeighbours();
    GrowPatches();
    FindBorders();
    for (Patch& patch : patches_) patch.sound = IsSoundAlone(patch);
    for (int p = 0; p < std::ssize(patches_); ++p) {
      if (!patches_[p].sound && Compare(p, p)) return found_;
    }
    return ComparePatchPairs() ? found_ : std::nullopt;
  }

 private:
  void MakeFacets() {
    const int n = mesh_.GetNbTriangles();
    facets_.resize(n);
    for (int t = 0; t < n; ++t) {
      Facet& facet = facets_[t];
      const VekPolyTriangle& vertices = Vertices(t);
      const auto [a, b, c] = CornersOf(t);
      const Box box = BoxOf(t);
      const VekMathVector cross = (b - a).Cross(c - a);
      facet.twice_area = cross.Norm();
      const double longest = std::sqrt(std::max({a.SquareDistanceTo(b), b.SquareDistanceTo(c), c.SquareDistanceTo(a)}));
      const double far = std::max({std::abs(box.low.x), std::abs(box.low.y), std::abs(box.low.z), std::abs(box.high.x),
                                   std::abs(box.high.y), std::abs(box.high.z)});
      const bool distinct = vertices[0] != vertices[1] && vertices[1] != vertices[2] && vertices[2] != vertices[0];
      facet.normal = distinct && facet.twice_area > kLeastThinness * longest * (longest + far)
                         ? cross / facet.twice_area
                         : VekMathVector(0, 0, 0);
    }
  }

  // The triangles about each vertex, as ranges of one array.
  void MakeStars() {
    const int vertices = mesh_.GetNbVertices();
    star_start_.assign(vertices + 2, 0);
    for (const VekPolyTriangle& triangle : mesh_.GetTriangles()) {
      for (const int v : triangle) ++star_start_[v + 1];
    }
    std::partial_sum(star_start_.begin(), star_start_.end(), star_start_.begin());
    star_.resize(star_start_.back());
    std::vector<int> next(star_start_.begin(), star_start_.end() - 1);
    for (int t = 0; t < std::ssize(facets_); ++t) {
      for (const int v : Vertices(t)) star_[next[v]++] = t;
    }
  }
  std::span<const int> Star(int vertex) const {
    return {star_.data() + star_start_[vertex],
            static_cast<std::size_t>(star_start_[vertex + 1] - star_start_[vertex])};
  }

  // Across each side, the one other triangle that holds it, run the other way; -1 on a border, where more than two
  // triangles hold a side, or where two run it the same way. Each side is matched about the vertex it leaves, among
  // the sides of that vertex's triangles that leave it and that come back to it.
  void MakeNeighbours() {
    across_.assign(facets_.size(), {-1, -1, -1});
    std::vector<Spoke> leaving, arriving;
    for (int vertex = 1; vertex <= mesh_.GetNbVertices(); ++vertex) {
      leaving.clear();
      arriving.clear();
      for (const int t : Star(vertex)) {
        const VekPolyTriangle& v = Vertices(t);
        if (std::ranges::count(v, vertex) != 1) continue;
        const int c = static_cast<int>(std::ranges::find(v, vertex) - v.begin());
        leaving.push_back({v[(c + 1) % 3], t, c});
        arriving.push_back({v[(c + 2) % 3], t, (c + 2) % 3});
      }
      const auto by_end = [](const Spoke& spoke) { return spoke.end; };
      std::ranges::sort(leaving, {}, by_end);
      std::ranges::sort(arriving, {}, by_end);
      // Along both lists at once: a side is matched when its far end has one side each way.
      for (std::size_t i = 0, j = 0; i < leaving.size(); ++i) {
        const int end = leaving[i].end;
        if ((i > 0 && leaving[i - 1].end == end) || (i + 1 < leaving.size() && leaving[i + 1].end == end)) continue;
        while (j < arriving.size() && arriving[j].end < end) ++j;
        if (j < arriving.size() && arriving[j].end == end && (j + 1 == arriving.size() || arriving[j + 1].end != end))
          across_[leaving[i].triangle][leaving[i].side] = arriving[j].triangle;
      }
    }
  }

  void GrowPatches() {
    const int n = static_cast<int>(facets_.size());
    patch_of_.assign(n, -1);
    order_.clear();
    order_.reserve(n);
    for (int seed = 0; seed < n; ++seed) {
      if (patch_of_[seed] >= 0) continue;
      const int p = static_cast<int>(patches_.size());
      Patch& patch = patches_.emplace_back();
      patch.first = static_cast<int>(order_.size());
      patch_of_[seed] = p;
      order_.push_back(seed);
      const VekMathVector& reference = facets_[seed].normal;
      if (reference.SquareNorm() > 0) {
        for (std::size_t head = patch.first; head < order_.size(); ++head) {
          for (const int u : across_[order_[head]]) {
            if (u < 0 || patch_of_[u] >= 0 || facets_[u].normal.Dot(reference) < kLeastCosineToSeed) continue;
            if (std::ssize(order_) - patch.first >= kMostInPatch) break;
            patch_of_[u] = p;
            order_.push_back(u);
          }
        }
      }
      patch.count = static_cast<int>(order_.size()) - patch.first;
      VekMathVector sum(0, 0, 0);
      patch.low = patch.high = mesh_.GetPosition(Vertices(seed)[0]);
      for (const int t : Triangles(patch)) {
        const Facet& facet = facets_[t];
        sum = sum + facet.twice_area * facet.normal;
        const Box box = BoxOf(t);
        patch.low = {std::min(patch.low.x, box.low.x), std::min(patch.low.y, box.low.y),
                     std::min(patch.low.z, box.low.z)};
        patch.high = {std::max(patch.high.x, box.high.x), std::max(patch.high.y, box.high.y),
                      std::max(patch.high.z, box.high.z)};
      }
      const VekMathVector grow(tolerance_, tolerance_, tolerance_);
      patch.low = patch.low - grow;
      patch.high = patch.high + grow;
      patch.axis = sum.Normalized();
      patch.facing = 1;
      for (const int t : Triangles(patch)) patch.facing = std::min(patch.facing, facets_[t].normal.Dot(patch.axis));
    }
  }
  // The sides of each patch's triangles that no other triangle of it holds, as (triangle, corner).
  void FindBorders() {
    border_.clear();
    for (Patch& patch : patches_) {
      patch.border_first = static_cast<int>(border_.size());
      const int p = static_cast<int>(&patch - patches_.data());
      for (const int t : Triangles(patch)) {
        for (int k = 0; k < 3; ++k) {
          const int u = across_[t][k];
          if (u < 0 || patch_of_[u] != p) border_.emplace_back(t, k);
        }
      }
      patch.border_count = static_cast<int>(border_.size()) - patch.border_first;
    }
  }
  std::span<const std::pair<int, int>> Border(const Patch& patch) const {
    return {border_.data() + patch.border_first, static_cast<std::size_t>(patch.border_count)};
  }

  std::span<const int> Triangles(const Patch& patch) const {
    return {order_.data() + patch.first, static_cast<std::size_t>(patch.count)};
  }

  // Whether every triangle of a patch faces the axis by the least facing: its cone of normals, opened by the angle
  // from its axis, stays inside that of the axis.
  bool Faces(const Patch& patch, const VekMathVector& axis) const {
    if (patch.axis.SquareNorm() == 0 || patch.facing < kLeastFacing) return false;
    return AngleBetween(patch.axis, axis) + std::acos(std::min(patch.facing, 1.)) <= std::acos(kLeastFacing);
  }

  bool IsSoundAlone(const Patch& patch) {
    if (patch.count == 1) return true;
    if (!Faces(patch, patch.axis)) return false;
    const int p = static_cast<int>(&patch - patches_.data());
    return HasSimpleBorder({&p, 1}, patch.axis);
  }

  // The patches' border, seen along the axis, is made of simple loops, each counter-clockwise, that neither cross,
  // touch nor hold one another.
  bool HasSimpleBorder(std::span<const int> patches, const VekMathVector& axis) {
    const View view(axis);
    const auto inside = [&](int t) { return std::ranges::count(patches, patch_of_[t]) > 0; };
    sides_.clear();
    for (const int p : patches) {
      for (const auto& [t, k] : Border(patches_[p])) {
        const int u = across_[t][k];
        if (u >= 0 && inside(u)) continue;
        const VekPolyTriangle& v = Vertices(t);
        const VekMathPoint2D a = view(mesh_.GetPosition(v[k])), b = view(mesh_.GetPosition(v[(k + 1) % 3]));
        sides_.push_back({v[k], v[(k + 1) % 3], t, k, a, b, std::min(a.x, b.x), std::max(a.x, b.x)});
      }
    }
    if (sides_.empty()) return false;  // A closed surface seen from one side cannot be.
    return LinkSides(patches, view) && LoopsTurnAndStandApart() && NoSidesMeet();
  }

  // Links each side to the one that follows it along the border. Where the border passes a vertex more than once,
  // the triangles there form several fans, each from a side that leaves the vertex round to one that comes back: the
  // border follows each fan's sides, and the fans, seen about the vertex, must not overlap.
  bool LinkSides(std::span<const int> patches, const View& view) {
    if (leaving_count_.empty()) {
      leaving_count_.assign(mesh_.GetNbVertices() + 1, 0);
      leaving_side_.assign(mesh_.GetNbVertices() + 1, -1);
    }
    next_.assign(sides_.size(), -1);
    for (int s = 0; s < std::ssize(sides_); ++s) {
      leaving_side_[sides_[s].from] = s;
      ++leaving_count_[sides_[s].from];
    }
    // Where one side leaves a vertex, the one that comes to it goes on there.
    leaving_.clear();
    arriving_.clear();
    bool linked = true;
    for (int s = 0; s < std::ssize(sides_); ++s) {
      const int to = sides_[s].to;
      if (leaving_count_[to] == 1) {
        const int next = leaving_side_[to];
        linked = linked && std::exchange(leaving_side_[to], -1) >= 0;  // Two sides come to it: not a border.
        next_[s] = next;
      } else {
        arriving_.emplace_back(to, s);
      }
      if (leaving_count_[sides_[s].from] > 1) leaving_.emplace_back(sides_[s].from, s);
    }
    for (const Side& side : sides_) leaving_count_[side.from] = 0;
    if (!linked || leaving_.size() != arriving_.size()) return false;
    std::ranges::sort(leaving_);
    std::ranges::sort(arriving_);
    for (std::size_t i = 0, j = 0; i < leaving_.size(); i = j) {
      const int vertex = leaving_[i].first;
      while (j < leaving_.size() && leaving_[j].first == vertex) ++j;
      fans_.clear();
      for (std::size_t k = i; k < j; ++k) {
        if (!FollowFan(patches, view, vertex, leaving_[k].second)) return false;
      }
      std::ranges::sort(fans_);
      for (std::size_t k = 0; k < fans_.size(); ++k) {
        const double next = k + 1 < fans_.size() ? fans_[k + 1].first : fans_[0].first + 2 * VekPI;
        if (fans_[k].first + fans_[k].second >= next) return false;
      }
    }
    return std::ranges::none_of(next_, [](int s) { return s < 0; });
  }

  // Turns about the vertex through the triangles of the patches from the side that leaves it to the side that comes
  // back, links the two and notes the fan's start and width as angles seen along the axis.
  bool FollowFan(std::span<const int> patches, const View& view, int vertex, int leaving) {
    const VekMathPoint2D centre = view(mesh_.GetPosition(vertex));
    const auto angle = [&](int v) {
      const VekMathVector2D d = view(mesh_.GetPosition(v)) - centre;
      return std::atan2(d.y, d.x);
    };
    int triangle = sides_[leaving].triangle, corner = sides_[leaving].corner;
    const double start = angle(Vertices(triangle)[(corner + 1) % 3]);
    double width = 0;
    for (std::size_t turns = 0; turns <= Star(vertex).size(); ++turns) {
      const VekPolyTriangle& v = Vertices(triangle);
      double wedge = angle(v[(corner + 2) % 3]) - angle(v[(corner + 1) % 3]);
      if (wedge < 0) wedge += 2 * VekPI;
      width += wedge;
      const int back = (corner + 2) % 3;  // The side from the last corner back to the vertex.
      const int u = across_[triangle][back];
      if (u >= 0 && std::ranges::count(patches, patch_of_[u]) > 0) {
        triangle = u;
        corner = static_cast<int>(std::ranges::find(Vertices(u), vertex) - Vertices(u).begin());
        continue;
      }
      for (auto in = std::ranges::lower_bound(arriving_, std::pair{vertex, -1});
           in != arriving_.end() && in->first == vertex; ++in) {
        const Side& side = sides_[in->second];
        if (side.triangle != triangle || side.corner != back) continue;
        if (next_[in->second] >= 0) return false;
        next_[in->second] = leaving;
        fans_.emplace_back(start, width);
        return width < 2 * VekPI;
      }
      return false;
    }
    return false;
  }

  bool LoopsTurnAndStandApart() {
    loop_of_.assign(sides_.size(), -1);
    loop_starts_.clear();
    for (int s = 0; s < std::ssize(sides_); ++s) {
      if (loop_of_[s] >= 0) continue;
      const int loop = static_cast<int>(loop_starts_.size());
      if (loop >= kMostLoops) return false;
      loop_starts_.push_back(s);
      double twice_area = 0;
      for (int at = s; at >= 0 && loop_of_[at] < 0; at = next_[at]) {
        loop_of_[at] = loop;
        twice_area += sides_[at].a.AsVector().Cross(sides_[at].b.AsVector());
      }
      if (!(twice_area > 0)) return false;
    }
    if (loop_starts_.size() == 1) return true;
    // No loop holds the middle of a side of another.
    for (const int s : loop_starts_) {
      const VekMathPoint2D probe = sides_[s].a.Midpoint(sides_[s].b);
      std::array<bool, kMostLoops> held{};
      for (int k = 0; k < std::ssize(sides_); ++k) {
        const Side& side = sides_[k];
        if (loop_of_[k] == loop_of_[s] || (side.a.y > probe.y) == (side.b.y > probe.y)) continue;
        if (probe.x < side.a.x + (probe.y - side.a.y) * (side.b.x - side.a.x) / (side.b.y - side.a.y))
          held[loop_of_[k]] = !held[loop_of_[k]];
      }
      if (std::ranges::any_of(held, [](bool h) { return h; })) return false;
    }
    return true;
  }

  // Sides meet when they cross or touch, or when two that share a vertex run on along one line.
  bool NoSidesMeet() {
    std::ranges::sort(sides_, {}, &Side::low_x);
    for (std::size_t i = 0; i < sides_.size(); ++i) {
      const Side& p = sides_[i];
      const double p_low_y = std::min(p.a.y, p.b.y), p_high_y = std::max(p.a.y, p.b.y);
      for (std::size_t k = i + 1; k < sides_.size() && sides_[k].low_x <= p.high_x; ++k) {
        const Side& q = sides_[k];
        if (std::max(q.a.y, q.b.y) < p_low_y || std::min(q.a.y, q.b.y) > p_high_y) continue;
        if (SidesMeet(p, q)) return false;
      }
    }
    return true;
  }

  // Sides that share a vertex may only meet there, and must not run on along one line from it.
  static bool SidesMeet(const Side& p, const Side& q) {
    using Exact = VekPolyExactArithmetic;
    const auto runs_on = [](const VekMathPoint2D& at, const VekMathPoint2D& x, const VekMathPoint2D& y) {
      return Exact::Orientation2D(at, x, y) == 0 && (x - at).Dot(y - at) > 0;
    };
    const bool from_shared = p.from == q.from || p.from == q.to, to_shared = p.to == q.from || p.to == q.to;
    if (from_shared && to_shared) return true;
    if (from_shared) return runs_on(p.a, p.b, p.from == q.from ? q.b : q.a);
    if (to_shared) return runs_on(p.b, p.a, p.to == q.from ? q.b : q.a);
    const int o1 = Exact::Orientation2D(p.a, p.b, q.a), o2 = Exact::Orientation2D(p.a, p.b, q.b);
    if (o1 * o2 > 0) return false;
    const int o3 = Exact::Orientation2D(q.a, q.b, p.a), o4 = Exact::Orientation2D(q.a, q.b, p.b);
    return o3 * o4 <= 0;  // Crossing, touching, or along one line with overlapping boxes.
  }

  // Whether two triangles that share only the vertex are kept apart by its star: seen along the star's mean normal,
  // which every triangle of it faces, the wedges of its triangles about the vertex do not overlap.
  bool StarIsSound(int vertex) {
    if (star_sound_.empty()) star_sound_.assign(mesh_.GetNbVertices() + 1, 0);
    std::int8_t& known = star_sound_[vertex];
    if (known == 0) known = StarKeepsApart(vertex) ? 1 : -1;
    return known > 0;
  }

  bool StarKeepsApart(int vertex) {
    VekMathVector sum(0, 0, 0);
    for (const int t : Star(vertex)) sum = sum + facets_[t].twice_area * facets_[t].normal;
    const VekMathVector axis = sum.Normalized();
    if (axis.SquareNorm() == 0) return false;
    for (const int t : Star(vertex)) {
      if (facets_[t].normal.Dot(axis) < kLeastFacing) return false;
    }
    const View view(axis);
    const VekMathPoint2D centre = view(mesh_.GetPosition(vertex));
    wedges_.clear();
    for (const int t : Star(vertex)) {
      const VekPolyTriangle& v = Vertices(t);
      const int k = static_cast<int>(std::ranges::find(v, vertex) - v.begin());
      const VekMathVector2D from = view(mesh_.GetPosition(v[(k + 1) % 3])) - centre;
      const VekMathVector2D to = view(mesh_.GetPosition(v[(k + 2) % 3])) - centre;
      const double start = std::atan2(from.y, from.x);
      double width = std::atan2(to.y, to.x) - start;
      if (width < 0) width += 2 * VekPI;
      wedges_.emplace_back(start, width);
    }
    std::ranges::sort(wedges_);
    // Each wedge ends before the next begins, the last before the first does a turn later. The ends of neighbouring
    // wedges come from one point, so only rounding of the sums separates them.
    constexpr double kRounding = 1e-12;
    for (std::size_t i = 0; i < wedges_.size(); ++i) {
      const double end = wedges_[i].first + wedges_[i].second;
      const double next = i + 1 < wedges_.size() ? wedges_[i + 1].first : wedges_[0].first + 2 * VekPI;
      if (end > next + kRounding) return false;
    }
    return true;
  }

  bool ComparePatchPairs() {
    std::vector<int> by_x(patches_.size());
    std::iota(by_x.begin(), by_x.end(), 0);
    std::ranges::sort(by_x, {}, [&](int p) { return patches_[p].low.x; });
    for (std::size_t i = 0; i < by_x.size(); ++i) {
      for (std::size_t k = i + 1; k < by_x.size() && patches_[by_x[k]].low.x <= patches_[by_x[i]].high.x; ++k) {
        const int p = std::min(by_x[i], by_x[k]), q = std::max(by_x[i], by_x[k]);
        const Patch &a = patches_[p], &b = patches_[q];
        if (!BoxesMeet(a.low, a.high, b.low, b.high)) continue;
        if (a.sound && b.sound && a.count + b.count > 2) {
          const VekMathVector axis = (a.axis + b.axis).Normalized();
          const int both[] = {p, q};
          if (axis.SquareNorm() > 0 && Faces(a, axis) && Faces(b, axis) && HasSimpleBorder(both, axis)) continue;
        }
        if (Compare(p, q)) return true;
      }
    }
    return false;
  }

  // Compares the triangles of two patches, or of one with itself, that the other's box meets; true when a pair
  // crosses, which is then found.
  bool Compare(int p, int q) {
    const Patch &a = patches_[p], &b = patches_[q];
    items_.clear();
    for (const int t : Triangles(a)) {
      const Box box = GrownBoxOf(t);
      if (p == q || BoxesMeet(box.low, box.high, b.low, b.high)) items_.push_back({t, 0, box});
    }
    if (p != q) {
      for (const int t : Triangles(b)) {
        const Box box = GrownBoxOf(t);
        if (BoxesMeet(box.low, box.high, a.low, a.high)) items_.push_back({t, 1, box});
      }
    }
    // Many triangles about one corner, as in a fan, are not compared with each other when that corner's star keeps
    // them apart: the others are compared with all.
    holding_.clear();
    others_.clear();
    const int centre = items_.size() > kCrowd ? BusiestCorner() : 0;
    const bool apart = centre > 0 && StarIsSound(centre);
    for (const Item& item : items_) {
      (apart && std::ranges::count(Vertices(item.triangle), centre) > 0 ? holding_ : others_).push_back(item);
    }
    const auto by_low_x = [](const Item& item) { return item.box.low.x; };
    std::ranges::sort(holding_, {}, by_low_x);
    std::ranges::sort(others_, {}, by_low_x);
    return CompareWithin(others_, p != q) || CompareAcross(holding_, others_, p != q);
  }

  // The corner of the gathered triangles that most triangles of the mesh hold.
  int BusiestCorner() const {
    int busiest = 0;
    std::size_t most = 0;
    for (const Item& item : items_) {
      for (const int v : Vertices(item.triangle)) {
        if (Star(v).size() > most) most = Star(v).size(), busiest = v;
      }
    }
    return busiest;
  }

  // Pairs of one list sorted along x, swept along x; with `across`, only those from different patches.
  bool CompareWithin(const std::vector<Item>& list, bool across) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const double end = list[i].box.high.x;
      for (std::size_t k = i + 1; k < list.size() && list[k].box.low.x <= end; ++k) {
        if (across && list[k].side == list[i].side) continue;
        if (Cross(list[i], list[k])) return true;
      }
    }
    return false;
  }

  // Pairs of one of each list, both sorted along x.
  bool CompareAcross(const std::vector<Item>& first, const std::vector<Item>& second, bool across) {
    const auto low = [](const Item& item) { return item.box.low.x; };
    const auto high = [](const Item& item) { return item.box.high.x; };
    std::size_t i = 0, k = 0;
    while (i < first.size() && k < second.size()) {
      const bool from_first = low(first[i]) <= low(second[k]);
      const Item& item = from_first ? first[i] : second[k];
      const std::vector<Item>& other = from_first ? second : first;
      for (std::size_t j = from_first ? k : i; j < other.size() && low(other[j]) <= high(item); ++j) {
        if (across && other[j].side == item.side) continue;
        if (Cross(item, other[j])) return true;
      }
      ++(from_first ? i : k);
    }
    return false;
  }

  bool Cross(const Item& first, const Item& second) {
    if (!BoxesMeet(first.box.low, first.box.high, second.box.low, second.box.high)) return false;
    const int s = first.triangle, t = second.triangle;
    const Facet &f = facets_[s], &g = facets_[t];
    if (!groups_.empty() && groups_[s] != 0 && groups_[s] == groups_[t]) return false;
    const VekPolyTriangle &u = Vertices(s), &v = Vertices(t);
    const int shared = SharedVertices(u, v);
    if (shared >= 2) return false;  // Triangles on one side do not cross: each has two corners on the other's plane.
    const Corners p = CornersOf(s), q = CornersOf(t);
    // A triangle too thin for a reliable normal is asked of its corners alone.
    if (f.normal.SquareNorm() > 0 && g.normal.SquareNorm() > 0 &&
        (!StraddlesPlane(f, p[0], q, tolerance_) || !StraddlesPlane(g, q[0], p, tolerance_)))
      return false;
    if (shared == 1) {
      for (const int w : u) {
        if (std::ranges::count(v, w) > 0 && StarIsSound(w)) return false;
      }
    }
    if (!VekPolyTrianglesCross(p, q, tolerance_)) return false;
    found_ = std::pair{std::min(s, t) + 1, std::max(s, t) + 1};
    return true;
  }

  const VekPolyTriangle& Vertices(int triangle) const { return mesh_.GetTriangles()[triangle]; }
  Box BoxOf(int triangle) const {
    const auto [a, b, c] = CornersOf(triangle);
    return {{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})},
            {std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})}};
  }
  Box GrownBoxOf(int triangle) const {
    const VekMathVector grow(tolerance_, tolerance_, tolerance_);
    const Box box = BoxOf(triangle);
    return {box.low - grow, box.high + grow};
  }
  Corners CornersOf(int triangle) const { return mesh_.GetTrianglePositions(triangle + 1); }

  const VekIPolyMesh& mesh_;
  double tolerance_;
  std::span<const int> groups_;
  std::vector<Facet> facets_;
  std::vector<int> star_start_, star_;
  std::vector<std::array<int, 3>> across_;
  std::vector<int> patch_of_, order_;
  std::vector<Patch> patches_;
  std::vector<std::pair<int, int>> border_;
  std::vector<std::int8_t> star_sound_;  // By vertex: 0 not known yet, 1 sound, -1 not.
  std::optional<std::pair<int, int>> found_;
  // Scratch, kept from one question to the next.
  std::vector<Side> sides_;
  std::vector<std::pair<int, int>> leaving_, arriving_;  // (vertex, side), sorted.
  std::vector<int> next_;
  std::vector<int> leaving_count_, leaving_side_;  // By vertex; left at 0 and -1 after each question.
  std::vector<std::pair<double, double>> fans_;
  std::vector<int> loop_of_, loop_starts_;
  std::vector<std::pair<double, double>> wedges_;
  std::vector<Item> items_, holding_, others_;
};

}  // namespace

std::optional<std::pair<int, int>> VekPolyFindCrossingTriangles(const VekIPolyMesh& mesh, double tolerance,
                                                                std::span<const int> groups) {
  return CrossingSearch(mesh, tolerance, groups).Run();
}
