#include <vek/base/error.h>
#include <vek/base/text.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtPC.hxx>
#include <Extrema_POnCurv.hxx>
#include <NCollection_DataMap.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <optional>

#include "modeling/thick/side_faces.h"
#include "modeling/thick/side_surf_rep.h"

namespace vek::thick {
namespace {

[[noreturn]] void FailMapping(const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntThickBorderMappingNotAvailable", message);
}

/// A border cycle: vertex i, then edge i, which joins vertex i to vertex i + 1.
using Cycle = std::vector<TopoDS_Shape>;

/// The cycles of a shell's free border edges, given in their order.
std::vector<Cycle> BorderCycles(const std::vector<TopoDS_Edge>& free) {
  std::vector<bool> used(free.size(), false);
  // Each edge's two vertices, and the edges at each vertex in their order.
  std::vector<std::pair<TopoDS_Vertex, TopoDS_Vertex>> ends(free.size());
  NCollection_DataMap<TopoDS_Shape, std::vector<size_t>, TopTools_ShapeMapHasher> edges_at;
  for (size_t i = 0; i < free.size(); ++i) {
    auto& [a, b] = ends[i];
    TopExp::Vertices(free[i], a, b);
    const auto list = [&](const TopoDS_Vertex& end) {
      std::vector<size_t>* at = edges_at.ChangeSeek(end);
      (at ? *at : *edges_at.Bound(end, {})).push_back(i);
    };
    list(a);
    if (!b.IsSame(a)) list(b);
  }
  std::vector<Cycle> cycles;
  for (size_t start = 0; start < free.size(); ++start) {
    if (used[start]) continue;
    Cycle cycle;
    TopoDS_Vertex first = ends[start].first, at = ends[start].second;
    cycle.push_back(first);
    cycle.push_back(free[start]);
    used[start] = true;
    while (!at.IsSame(first)) {
      // The first edge in the given order that is not yet used and ends at the vertex reached.
      size_t next = free.size();
      if (const std::vector<size_t>* candidates = edges_at.Seek(at)) {
        const auto unused = std::ranges::find_if(*candidates, [&](size_t i) { return !used[i]; });
        if (unused != candidates->end()) next = *unused;
      }
      if (next == free.size()) FailMapping("a free border of the shell does not close into a cycle");
      used[next] = true;
      cycle.push_back(at);
      cycle.push_back(free[next]);
      const auto& [a, b] = ends[next];
      at = a.IsSame(at) ? b : a;
    }
    cycles.push_back(std::move(cycle));
  }
  return cycles;
}

gp_Pnt Midpoint(const TopoDS_Edge& edge) {
  double first = 0, last = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  if (curve.IsNull()) FailMapping("a border edge has no curve");
  return curve->Value(0.5 * (first + last));
}

/// The point of a border edge nearest to a given point: on one of the edge's vertices, or inside it at parameter `t`.
struct Foot {
  double distance = HUGE_VAL;
  TopoDS_Shape support;  ///< the vertex, or the edge
  bool on_vertex = false;
  double t = 0;
};

/// The shell's border edges, each in a box that holds it, for the search of the cell nearest to a point.
class BorderIndex {
 public:
  explicit BorderIndex(const std::vector<TopoDS_Edge>& edges) : edges_(edges) {
    for (const TopoDS_Edge& edge : edges_) {
      Bnd_Box box;
      BRepBndLib::Add(edge, box, Standard_False);
      boxes_.push_back(box);
      curves_.emplace_back(new BRepAdaptor_Curve(edge));
    }
  }

  /// The nearest point of the border to `point`: the least distance, of equal ones (within the search's precision)
  /// one on a vertex before one inside an edge, then the first edge. The distance to an edge's box is at most that to
  /// the edge, so edges whose box lies beyond the best found are not searched. Nothing where no edge answers.
  std::optional<Foot> Nearest(const gp_Pnt& point) const {
    std::vector<std::pair<double, size_t>> order;
    order.reserve(edges_.size());
    for (size_t i = 0; i < edges_.size(); ++i) order.emplace_back(BoxDistance(boxes_[i], point), i);
    std::sort(order.begin(), order.end());
    std::optional<Foot> best;
    size_t best_index = 0;
    for (const auto& [box_distance, i] : order) {
      if (best && box_distance > best->distance + Tied()) break;
      const std::optional<Foot> found = OnEdge(point, i);
      if (!found) continue;
      bool better = !best || found->distance < best->distance - Tied();
      if (!better && found->distance <= best->distance + Tied())
        better = found->on_vertex != best->on_vertex ? found->on_vertex : i < best_index;
      if (better) best = found, best_index = i;
    }
    return best;
  }

  const std::vector<TopoDS_Edge>& Edges() const { return edges_; }

 private:
  /// The search's precision, within which two distances are equal.
  static double Tied() { return Precision::Confusion(); }

  /// The foot of `point` on edge `i`: its nearest vertex, in the edge's order of vertices, unless a point inside the
  /// edge is nearer by more than the precision.
  std::optional<Foot> OnEdge(const gp_Pnt& point, size_t i) const {
    std::optional<Foot> foot;
    for (TopExp_Explorer ends(edges_[i], TopAbs_VERTEX); ends.More(); ends.Next()) {
      const double distance = BRep_Tool::Pnt(TopoDS::Vertex(ends.Current())).Distance(point);
      if (!foot || distance < foot->distance - Tied()) foot = Foot{distance, ends.Current(), true, 0};
    }
    const BRepAdaptor_Curve& curve = *curves_[i];
    const Extrema_ExtPC inside(point, curve, curve.FirstParameter(), curve.LastParameter());
    if (inside.IsDone()) {
      for (int k = 1; k <= inside.NbExt(); ++k) {
        const double distance = std::sqrt(inside.SquareDistance(k));
        const bool nearer = !foot || (foot->on_vertex ? distance < foot->distance - Tied() : distance < foot->distance);
        if (nearer) foot = Foot{distance, edges_[i], false, inside.Point(k).Parameter()};
      }
    }
    return foot;
  }

  static double BoxDistance(const Bnd_Box& box, const gp_Pnt& point) {
    if (box.IsVoid()) return HUGE_VAL;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    const auto gap = [](double value, double low, double high) {
      return value < low ? low - value : (value > high ? value - high : 0.0);
    };
    return std::hypot(gap(point.X(), x0, x1), gap(point.Y(), y0, y1), gap(point.Z(), z0, z1));
  }

  std::vector<TopoDS_Edge> edges_;
  std::vector<Bnd_Box> boxes_;
  std::vector<Handle(BRepAdaptor_Curve)> curves_;
};

/// The cell of `border` that `edge` of a skin at `distance` is the image of: the edge it runs along, or the vertex it
/// turns around.
TopoDS_Shape OriginOf(const TopoDS_Edge& edge, const BorderIndex& border,
                      const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance) {
  const std::optional<Foot> nearest = border.Nearest(Midpoint(edge));
  if (!nearest) FailMapping("a skin border edge has no nearest shell cell");
  TopoDS_Shape support = nearest->support;
  if (!nearest->on_vertex) {
    const TopoDS_Edge on = TopoDS::Edge(support);
    double first = 0, last = 0;
    const double t = nearest->t;
    BRep_Tool::Range(on, first, last);
    const double span = last - first;
    const double distance = std::abs(distance_of(on));
    if (std::abs(nearest->distance - distance) > 0.01 * distance + tolerance) {
      FailMapping(VekText("a skin border edge lies ", nearest->distance, " from the shell's border, not ", distance,
                          ": the border does not map"));
    }
    if (t - first > 1e-6 * span && last - t > 1e-6 * span) return on;
    TopoDS_Vertex a, b;
    TopExp::Vertices(on, a, b);
    support = t - first <= 1e-6 * span ? a : b;
  }
  // An edge that turns around a shell vertex lies at the distance of one of the vertex's border edges.
  bool near = false;
  for (const TopoDS_Edge& candidate : border.Edges()) {
    if (near) break;
    TopoDS_Vertex a, b;
    TopExp::Vertices(candidate, a, b);
    if (!a.IsSame(support) && !b.IsSame(support)) continue;
    const double distance = std::abs(distance_of(candidate));
    near = std::abs(nearest->distance - distance) <= 0.01 * distance + tolerance;
  }
  if (!near) FailMapping("a skin border edge lies at no offset distance from the shell vertex it turns around");
  return support;
}

/// The shell vertex a skin vertex stands for where the border edges `before` and `after` its two skin edges stand for
/// share no vertex: the end of `before` from which the shorter way along their cycle leads to `after`.
TopoDS_Shape CollapsedFrom(const std::vector<Cycle>& bottoms, const TopoDS_Shape& before, const TopoDS_Shape& after) {
  for (const Cycle& cycle : bottoms) {
    const int n = static_cast<int>(cycle.size());
    int a = -1, b = -1;
    for (int i = 1; i < n; i += 2) {
      if (cycle[i].IsSame(before)) a = i;
      if (cycle[i].IsSame(after)) b = i;
    }
    if (a < 0 || b < 0) continue;
    return Wrap(b - a, n) <= n - Wrap(b - a, n) ? cycle[a + 1] : cycle[a - 1];
  }
  FailMapping("two neighbouring skin border edges stand for edges of different shell border cycles");
}

/// Fills the image of each run of shell cells that has none, from bottom position `r0` to `r1`: the cells of an edge
/// collapsed into the skin vertex that the vertex at one end of the run stands for, `first` and `last` per position.
void FillCollapsed(int r0, int r1, int nt, std::vector<int>& first, std::vector<int>& last) {
  const int nb = static_cast<int>(first.size());
  const int before = Wrap(r0 - 1, nb), after = Wrap(r1 + 1, nb);
  int vertex = -1;
  if (before % 2 == 0 && first[before] == last[before] && r1 % 2 == 0 && first[after] == Wrap(last[before] + 1, nt)) {
    vertex = last[before];
  } else if (after % 2 == 0 && first[after] == last[after] && r0 % 2 == 0 &&
             Wrap(last[before] + 1, nt) == first[after]) {
    vertex = first[after];
  }
  if (vertex < 0 || vertex % 2 == 1) FailMapping("a shell border cell has no image on the skin's border");
  for (int p = r0; p <= r1; ++p) first[p] = last[p] = vertex;
}

/// The top cycle walked the other way, from the same vertex.
Cycle Reversed(const Cycle& cycle) {
  const int n = static_cast<int>(cycle.size());
  Cycle reversed;
  for (int i = 0; i < n; i += 2) {
    reversed.push_back(cycle[Wrap(-i, n)]);
    reversed.push_back(cycle[Wrap(-i - 1, n)]);
  }
  return reversed;
}

}  // namespace

std::vector<TopoDS_Edge> FreeEdgesOf(const TopoDS_Shape& shell) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(shell, TopAbs_EDGE, TopAbs_FACE, faces_of);
  return FreeEdgesOf(faces_of);
}

std::vector<TopoDS_Edge> FreeEdgesOf(const TopTools_IndexedDataMapOfShapeListOfShape& faces_of) {
  std::vector<TopoDS_Edge> free;
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
    if (faces_of(i).Extent() == 1 && !BRep_Tool::Degenerated(edge)) free.push_back(edge);
  }
  return free;
}

SkinBorderMapping GetSkinBorderMapping(const TopoDS_Shape& shell, const TopoDS_Shape& skin, bool identity,
                                       const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance) {
  return GetSkinBorderMapping(FreeEdgesOf(shell), identity ? std::vector<TopoDS_Edge>() : FreeEdgesOf(skin), identity,
                              distance_of, tolerance);
}

SkinBorderMapping GetSkinBorderMapping(const std::vector<TopoDS_Edge>& shell_border,
                                       const std::vector<TopoDS_Edge>& skin_border, bool identity,
                                       const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance) {
  SkinBorderMapping mapping;
  const std::vector<Cycle> bottoms = BorderCycles(shell_border);
  std::vector<Cycle> tops = identity ? bottoms : BorderCycles(skin_border);
  if (tops.size() != bottoms.size()) {
    FailMapping(VekText("the skin's border has ", tops.size(), " cycles where the shell's has ", bottoms.size()));
  }
  std::vector<TopoDS_Edge> border_edges;
  for (const Cycle& cycle : bottoms) {
    for (size_t i = 1; i < cycle.size(); i += 2) border_edges.push_back(TopoDS::Edge(cycle[i]));
  }
  const BorderIndex border(border_edges);
  // Each skin cell's shell origin: edges by their nearest shell cell, vertices by their two edges.
  std::vector<std::vector<TopoDS_Shape>> origins;
  for (Cycle& top : tops) {
    const int n = static_cast<int>(top.size());
    std::vector<TopoDS_Shape> origin(n);
    for (int i = 1; i < n; i += 2) {
      origin[i] = identity ? top[i] : OriginOf(TopoDS::Edge(top[i]), border, distance_of, tolerance);
    }
    for (int i = 0; i < n; i += 2) {
      const TopoDS_Shape& before = origin[Wrap(i - 1, n)];
      const TopoDS_Shape& after = origin[i + 1];
      if (identity) {
        origin[i] = top[i];
      } else if (before.IsSame(after) || before.ShapeType() == TopAbs_VERTEX) {
        origin[i] = before;
      } else if (after.ShapeType() == TopAbs_VERTEX) {
        origin[i] = after;
      } else {
        // The shell vertex the two edges share; of two (a cycle of two edges), the nearer.
        const gp_Pnt at = BRep_Tool::Pnt(TopoDS::Vertex(top[i]));
        double best = HUGE_VAL;
        for (TopExp_Explorer ends(before, TopAbs_VERTEX); ends.More(); ends.Next()) {
          bool shared = false;
          for (TopExp_Explorer others(after, TopAbs_VERTEX); others.More(); others.Next())
            shared = shared || others.Current().IsSame(ends.Current());
          const double gap = BRep_Tool::Pnt(TopoDS::Vertex(ends.Current())).Distance(at);
          if (shared && gap < best) best = gap, origin[i] = ends.Current();
        }
        // None: the shell edges between them have collapsed into this vertex. It stands for the end of the edge
        // before it where the run of collapsed cells starts, the shorter way round the shell's cycle.
        if (origin[i].IsNull()) origin[i] = CollapsedFrom(bottoms, before, after);
      }
    }
    origins.push_back(std::move(origin));
  }
  mapping.cycles_per_component.push_back(static_cast<int>(bottoms.size()));
  int top_base = 0;
  std::vector<bool> matched(tops.size(), false);
  for (Cycle bottom : bottoms) {
    // The top cycle whose cells stand for this one's.
    size_t which = tops.size();
    for (size_t k = 0; k < tops.size() && which == tops.size(); ++k) {
      if (matched[k]) continue;
      for (const TopoDS_Shape& origin : origins[k]) {
        if (std::find_if(bottom.begin(), bottom.end(), [&](const TopoDS_Shape& c) { return c.IsSame(origin); }) !=
            bottom.end()) {
          which = k;
          break;
        }
      }
    }
    if (which == tops.size()) FailMapping("a border cycle of the shell has no image on the skin");
    matched[which] = true;
    Cycle top = tops[which];
    std::vector<TopoDS_Shape> origin = origins[which];
    const int nb = static_cast<int>(bottom.size());
    // Where shell edges collapse on the skin, the cycle starts at a vertex that stands for a skin cell after one that
    // does, so that no run of cells without an image of their own wraps round its end.
    const auto has_image = [&](const TopoDS_Shape& cell) {
      return std::any_of(origin.begin(), origin.end(), [&](const TopoDS_Shape& o) { return o.IsSame(cell); });
    };
    if (!has_image(bottom[0]) || !has_image(bottom[nb - 1])) {
      int start = -1;
      for (int i = 2; i < nb && start < 0; i += 2) {
        if (has_image(bottom[i]) && has_image(bottom[i - 1])) start = i;
      }
      if (start < 0) FailMapping("the skin's border does not follow the shell's");
      std::rotate(bottom.begin(), bottom.begin() + start, bottom.end());
    }
    const auto position = [&](const TopoDS_Shape& cell) {
      for (int i = 0; i < nb; ++i) {
        if (bottom[i].IsSame(cell)) return i;
      }
      FailMapping("a skin border cell stands for a cell of another cycle");
    };
    // Walk the top the way the bottom goes: the first change of origin must move forward.
    const int nt = static_cast<int>(top.size());
    for (int i = 0; i < nt; ++i) {
      const int a = position(origin[i]), b = position(origin[Wrap(i + 1, nt)]);
      if (a == b) continue;
      if (Wrap(b - a, nb) > nb / 2) {
        top = Reversed(top);
        std::vector<TopoDS_Shape> turned;
        for (int j = 0; j < nt; j += 2) {
          turned.push_back(origin[Wrap(-j, nt)]);
          turned.push_back(origin[Wrap(-j - 1, nt)]);
        }
        origin = std::move(turned);
      }
      break;
    }
    // Start the top at the first cell that stands for the bottom's first vertex, or at the vertex after the cells of
    // the bottom's last edge.
    int start = -1;
    for (int i = 0; i < nt && start < 0; i += 2) {
      const int here = position(origin[i]);
      const int before = position(origin[Wrap(i - 1, nt)]);
      if (here == 0 && before != 0) start = i;
      if (here == 0 && nt == 2) start = i;
    }
    if (start < 0) FailMapping("the skin's border does not follow the shell's");
    std::rotate(top.begin(), top.begin() + start, top.end());
    std::rotate(origin.begin(), origin.begin() + start, origin.end());
    std::vector<int> first(nb, -1), last(nb, -1);
    for (int i = 0; i < nt; ++i) {
      const int p = position(origin[i]);
      if (p % 2 == 1 && i % 2 == 0) continue;  // an inner vertex of an edge's image
      if (first[p] < 0) first[p] = i;
      last[p] = i;
    }
    for (int p = 0; p < nb; p += 2) {
      // A vertex that opens into edges spans from the vertex before them to the vertex after them.
      if (first[p] >= 0 && first[p] % 2 == 1) {
        first[p] -= 1;
        last[p] = std::min(last[p] + 1, nt);
      }
    }
    for (int p = 0; p < nb; ++p) {
      if (first[p] >= 0) continue;
      int end = p;
      while (end + 1 < nb && first[end + 1] < 0) ++end;
      FillCollapsed(p, end, nt, first, last);
    }
    for (int p = 0; p < nb; ++p) {
      mapping.first_top.push_back(top_base + first[p] + 1);
      mapping.last_top.push_back(top_base + (last[p] == nt ? 0 : last[p]) + 1);
    }
    for (int i = 0; i < nb; ++i) mapping.bottom.push_back({bottom[i], bottom[i]});
    for (int i = 0; i < nt; ++i) mapping.top.push_back({top[i], origin[i]});
    mapping.bottom_cells_per_cycle.push_back(nb);
    mapping.top_cells_per_cycle.push_back(nt);
    top_base += nt;
  }
  return mapping;
}

namespace {

/// How the cells of one skin that stand for a shell cell are joined to those of the other skin that stand for it.
enum class Spread {
  kEdgeForEdge,  ///< only where both hold as many edges, or the first none
  kFewerOnMore,  ///< also where the first holds fewer edges: each of its edges over several of the other's
  kAny,          ///< also where it holds more: the edges beyond one per edge of the other end in its vertex
};

/// The top positions, 1-based, of the cells of `second` that the cells of `first` from `s1` on stand over: the images
/// of one shell cell, `span1` + 1 cells in the first skin's cycle of `n1` cells from `base1`, `span2` + 1 in the
/// second's. Each cell of the first is given its first and last position; false when `spread` does not allow it.
bool SpreadSpan(int s1, int span1, int n1, int base1, int s2, int span2, int n2, int base2, Spread spread,
                std::vector<int>& first_top, std::vector<int>& last_top) {
  const auto first_at = [&](int k) { return base1 + Wrap(s1 - 1 - base1 + k, n1); };
  const auto second_at = [&](int k) { return base2 + Wrap(s2 - 1 - base2 + k, n2) + 1; };
  const bool starts_on_edge = Wrap(s1 - 1 - base1, n1) % 2 == 1;
  const bool second_on_edge = Wrap(s2 - 1 - base2, n2) % 2 == 1;
  // A cell that stands for several shell cells, as the vertex an edge collapses into, stands over the images of all
  // of them: its range grows with each.
  const auto set = [&](int k, int from, int to) {
    const int at = first_at(k);
    if (first_top[at] < 0) first_top[at] = second_at(from);
    last_top[at] = second_at(to);
  };
  // A lone cell, a vertex or an edge, stands over all the other's cells; all of them over a lone vertex.
  if (span1 == 0) {
    set(0, 0, span2);
    return true;
  }
  if (span2 == 0 && !second_on_edge) {
    for (int k = 0; k <= span1; ++k) set(k, 0, 0);
    return true;
  }
  // Edges numbered from 1 in each: edge m of the first at 2m - 1 from a vertex start, 2m - 2 from an edge start;
  // the vertex after it one further on.
  const int shift = starts_on_edge ? 2 : 1;
  const int k1 = (span1 + shift) / 2, k2 = (span2 + shift) / 2;
  if (k1 > k2 && spread != Spread::kAny) return false;
  if (k1 != k2 && spread == Spread::kEdgeForEdge) return false;
  const auto edge_of = [&](int m) { return 2 * m - shift; };
  const auto vertex_after = [&](int m) { return 2 * m - shift + 1; };
  for (int m = 1; m <= k1; ++m) {
    if (k1 <= k2) {
      // Edge m over the other's edges a(m - 1) + 1 to a(m), a(m) = m k2 / k1 rounded down; the vertex after it over
      // the vertex after edge a(m).
      const int from = (m - 1) * k2 / k1 + 1, to = m * k2 / k1;
      set(edge_of(m), edge_of(from), edge_of(to));
      if (m < k1 || !starts_on_edge) set(vertex_after(m), vertex_after(to), vertex_after(to));
    } else {
      // Edge m belongs to the other's edge g(m) = m k2 / k1 rounded up: the first of a group stands over it, the
      // others over its end vertex, where their walls end in a point.
      const int group = (m * k2 + k1 - 1) / k1;
      const bool leads = m == 1 || ((m - 1) * k2 + k1 - 1) / k1 != group;
      if (leads) {
        set(edge_of(m), edge_of(group), edge_of(group));
      } else {
        set(edge_of(m), vertex_after(group), vertex_after(group));
      }
      if (m < k1 || !starts_on_edge) set(vertex_after(m), vertex_after(group), vertex_after(group));
    }
  }
  if (!starts_on_edge) set(0, 0, 0);
  return true;
}

// The mapping from the first skin's border to the second's, or nothing with the reason in `why`.
std::optional<SkinBorderMapping> MapSkinToSkin(const SkinBorderMapping& first, const SkinBorderMapping& second,
                                               Spread spread, std::string& why) {
  SkinBorderMapping merged;
  merged.cycles_per_component = first.cycles_per_component;
  merged.bottom_cells_per_cycle = first.top_cells_per_cycle;
  merged.top_cells_per_cycle = second.top_cells_per_cycle;
  merged.bottom = first.top;
  merged.top = second.top;
  merged.first_top.assign(first.top.size(), -1);
  merged.last_top.assign(first.top.size(), -1);
  int base = 0, first_base = 0, second_base = 0;
  for (size_t c = 0; c < first.bottom_cells_per_cycle.size(); ++c) {
    const int n = first.bottom_cells_per_cycle[c];
    const int n1 = first.top_cells_per_cycle[c], n2 = second.top_cells_per_cycle[c];
    for (int p = base; p < base + n; ++p) {
      const int s1 = first.first_top[p], e1 = first.last_top[p];
      const int s2 = second.first_top[p], e2 = second.last_top[p];
      if (!SpreadSpan(s1, Wrap(e1 - s1, n1), n1, first_base, s2, Wrap(e2 - s2, n2), n2, second_base, spread,
                      merged.first_top, merged.last_top)) {
        why = VekText("shell border cell ", p - base + 1, " of cycle ", c + 1,
                      " stands for cells on the two skins that do not map edge for edge");
        return std::nullopt;
      }
    }
    base += n;
    first_base += n1;
    second_base += n2;
  }
  for (size_t p = 0; p < merged.first_top.size(); ++p) {
    if (merged.first_top[p] < 0) {
      why = "a skin border cell stands for no cell of the other skin";
      return std::nullopt;
    }
  }
  return merged;
}

}  // namespace

int MergeMappings(const SkinBorderMapping& first, const SkinBorderMapping& second, bool offsets_of_one_sign,
                  SkinBorderMapping& merged) {
  std::string why;
  // Walls from each edge of one skin over one or more of the other's where the borders allow it either way; else
  // from the first skin, with walls that end in a point where it holds more edges for a shell cell than the second.
  for (const Spread spread : {Spread::kEdgeForEdge, Spread::kFewerOnMore, Spread::kAny}) {
    if (std::optional<SkinBorderMapping> forward = MapSkinToSkin(first, second, spread, why)) {
      merged = *std::move(forward);
      return 1;
    }
    if (spread == Spread::kAny) break;
    if (std::optional<SkinBorderMapping> backward = MapSkinToSkin(second, first, spread, why)) {
      merged = *std::move(backward);
      return -1;
    }
  }
  // Skins on one side of the shell cannot each be walled to its border: the two rings of walls would overlap.
  if (offsets_of_one_sign) FailMapping(why);
  merged = SkinBorderMapping{};
  return 0;
}

}  // namespace vek::thick
