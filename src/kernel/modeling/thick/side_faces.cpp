#include "modeling/thick/side_faces.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/text.h>

#include <optional>
#include <string>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepLib.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <GeomFill.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <ShapeFix_Edge.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <numbers>
#include <optional>

namespace vek::thick {
namespace {

[[noreturn]] void FailMapping(const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntThickBorderMappingNotAvailable", message);
}

[[noreturn]] void FailSideFace(int code, const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntShellSideFace", VekText("side face ", code, ": ", message));
}

/// A border cycle: vertex i, then edge i, which joins vertex i to vertex i + 1.
using Cycle = std::vector<TopoDS_Shape>;

std::vector<Cycle> BorderCycles(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of);
  std::vector<TopoDS_Edge> free;
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
    if (faces_of(i).Extent() == 1 && !BRep_Tool::Degenerated(edge)) free.push_back(edge);
  }
  std::vector<bool> used(free.size(), false);
  std::vector<Cycle> cycles;
  for (size_t start = 0; start < free.size(); ++start) {
    if (used[start]) continue;
    Cycle cycle;
    TopoDS_Vertex first, at;
    TopExp::Vertices(free[start], first, at);
    cycle.push_back(first);
    cycle.push_back(free[start]);
    used[start] = true;
    while (!at.IsSame(first)) {
      size_t next = free.size();
      for (size_t i = 0; i < free.size() && next == free.size(); ++i) {
        if (used[i]) continue;
        TopoDS_Vertex a, b;
        TopExp::Vertices(free[i], a, b);
        if (a.IsSame(at) || b.IsSame(at)) next = i;
      }
      if (next == free.size()) FailMapping("a free border of the shell does not close into a cycle");
      used[next] = true;
      cycle.push_back(at);
      cycle.push_back(free[next]);
      TopoDS_Vertex a, b;
      TopExp::Vertices(free[next], a, b);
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

/// The cell of `border` that `edge` of a skin at `distance` is the image of: the edge it runs along, or the vertex it
/// turns around.
TopoDS_Shape OriginOf(const TopoDS_Edge& edge, const TopoDS_Shape& border,
                      const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance) {
  BRepExtrema_DistShapeShape nearest(BRepBuilderAPI_MakeVertex(Midpoint(edge)).Vertex(), border);
  if (!nearest.IsDone() || nearest.NbSolution() == 0) FailMapping("a skin border edge has no nearest shell cell");
  TopoDS_Shape support = nearest.SupportOnShape2(1);
  if (nearest.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) {
    const TopoDS_Edge on = TopoDS::Edge(support);
    double t = 0, first = 0, last = 0;
    nearest.ParOnEdgeS2(1, t);
    BRep_Tool::Range(on, first, last);
    const double span = last - first;
    const double distance = std::abs(distance_of(on));
    if (std::abs(nearest.Value() - distance) > 0.01 * distance + tolerance) {
      FailMapping(VekText("a skin border edge lies ", nearest.Value(), " from the shell's border, not ", distance,
                          ": the border does not map"));
    }
    if (t - first > 1e-6 * span && last - t > 1e-6 * span) return on;
    TopoDS_Vertex a, b;
    TopExp::Vertices(on, a, b);
    support = t - first <= 1e-6 * span ? a : b;
  }
  // An edge that turns around a shell vertex lies at the distance of one of the vertex's border edges.
  bool near = false;
  for (TopExp_Explorer edges(border, TopAbs_EDGE); edges.More() && !near; edges.Next()) {
    const TopoDS_Edge& candidate = TopoDS::Edge(edges.Current());
    TopoDS_Vertex a, b;
    TopExp::Vertices(candidate, a, b);
    if (!a.IsSame(support) && !b.IsSame(support)) continue;
    const double distance = std::abs(distance_of(candidate));
    near = std::abs(nearest.Value() - distance) <= 0.01 * distance + tolerance;
  }
  if (!near) FailMapping("a skin border edge lies at no offset distance from the shell vertex it turns around");
  return support;
}

int Wrap(int index, int size) { return ((index % size) + size) % size; }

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

SkinBorderMapping GetSkinBorderMapping(const TopoDS_Shape& shell, const TopoDS_Shape& skin, bool identity,
                                       const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance) {
  SkinBorderMapping mapping;
  const std::vector<Cycle> bottoms = BorderCycles(shell);
  std::vector<Cycle> tops = identity ? bottoms : BorderCycles(skin);
  if (tops.size() != bottoms.size()) {
    FailMapping(VekText("the skin's border has ", tops.size(), " cycles where the shell's has ", bottoms.size()));
  }
  TopoDS_Compound border;
  BRep_Builder builder;
  builder.MakeCompound(border);
  for (const Cycle& cycle : bottoms) {
    for (size_t i = 1; i < cycle.size(); i += 2) builder.Add(border, cycle[i]);
  }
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
        if (origin[i].IsNull()) {
          FailMapping("a shell border edge collapses on the skin: walls that end in a point are not built");
        }
      }
    }
    origins.push_back(std::move(origin));
  }
  mapping.cycles_per_component.push_back(static_cast<int>(bottoms.size()));
  int top_base = 0;
  std::vector<bool> matched(tops.size(), false);
  for (const Cycle& bottom : bottoms) {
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
      if (first[p] < 0) FailMapping("a shell border cell has no image on the skin's border");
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

// The mapping from the first skin's border to the second's, or nothing with the reason in `why`.
std::optional<SkinBorderMapping> MapSkinToSkin(const SkinBorderMapping& first, const SkinBorderMapping& second,
                                               std::string& why) {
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
    const int n1 = first.top_cells_per_cycle[c];
    for (int p = base; p < base + n; ++p) {
      const int s1 = first.first_top[p], e1 = first.last_top[p];
      const int s2 = second.first_top[p], e2 = second.last_top[p];
      const int nt2 = second.top_cells_per_cycle[c];
      const int span1 = Wrap(e1 - s1, n1), span2 = Wrap(e2 - s2, nt2);
      for (int k = 0; k <= span1; ++k) {
        const int at = first_base + Wrap(s1 - 1 - first_base + k, n1);
        const bool onto_an_edge = (s2 - 1 - second_base) % 2 == 1;
        if (span1 == 0) {
          merged.first_top[at] = s2, merged.last_top[at] = e2;
        } else if (span2 == 0 && onto_an_edge) {
          why = VekText("a shell border edge stands for ", span1 / 2 + 1,
                        " edges on one skin and one on the other: walls from several edges onto one are not built");
          return std::nullopt;
        } else if (span2 == 0) {
          merged.first_top[at] = s2, merged.last_top[at] = s2;
        } else if (span1 == span2) {
          const int to = second_base + Wrap(s2 - 1 - second_base + k, nt2) + 1;
          merged.first_top[at] = to, merged.last_top[at] = to;
        } else {
          why = VekText("a shell border cell stands for ", span1 / 2 + 1, " and ", span2 / 2 + 1,
                        " edges on the two skins: walls between borders that do not map edge for edge are not built");
          return std::nullopt;
        }
      }
    }
    base += n;
    first_base += n1;
    second_base += second.top_cells_per_cycle[c];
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
  std::string why, reverse_why;
  if (std::optional<SkinBorderMapping> forward = MapSkinToSkin(first, second, why)) {
    merged = *std::move(forward);
    return 1;
  }
  if (std::optional<SkinBorderMapping> backward = MapSkinToSkin(second, first, reverse_why)) {
    merged = *std::move(backward);
    return -1;
  }
  // Skins on one side of the shell cannot each be walled to its border: the two rings of walls would overlap.
  if (offsets_of_one_sign) FailMapping(why);
  merged = SkinBorderMapping{};
  return 0;
}

namespace {

/// One future side face: side 0 (bottom) and side 1 (top), each a vertex or a chain of edges with their orientations
/// in the border contour.
class VekSideSurfRep {
 public:
  virtual ~VekSideSurfRep() = default;
  virtual TopoDS_Vertex GetVertex(short side) const = 0;
  virtual int GetNbEdges(short side) const = 0;
  virtual TopoDS_Edge GetEdge(short side, int index) const = 0;
  virtual int GetEdgeOrientation(short side, int index) const = 0;

  TopoDS_Shape origin;  ///< the input cell the bottom stands for
  Handle(Geom_Surface) surface;
  TopoDS_Face face;
  TopoDS_Edge vertical1;  ///< at the start, shared with the previous representation
  TopoDS_Edge vertical2;  ///< at the end, shared with the next one
  VekSideSurfRep* previous = nullptr;
  VekSideSurfRep* next = nullptr;
  int number = 0;  ///< its place in the cycle, from 1

  /// A debugging trace: per side its vertex, or each edge from end to end with its orientation in the contour; then
  /// the wall surface, the face and the vertical edges, and the numbers of the previous and next representations.
  void DumpObj(VekNoxOutput& out) const {
    const auto place = [](const TopoDS_Vertex& vertex) {
      const gp_Pnt p = BRep_Tool::Pnt(vertex);
      return VekText("(", p.X(), ", ", p.Y(), ", ", p.Z(), ")");
    };
    const auto edge_text = [&](const TopoDS_Edge& edge) {
      if (edge.IsNull()) return std::string("none");
      TopoDS_Vertex start, end;
      TopExp::Vertices(edge, start, end, Standard_True);
      return VekText(place(start), " to ", place(end));
    };
    out << "side surface representation " << number << "\n";
    for (short side = 0; side < 2; ++side) {
      out << (side == 0 ? "  bottom:" : "  top:");
      const int n = GetNbEdges(side);
      if (n == 0) out << " vertex " << place(GetVertex(side));
      for (int i = 0; i < n; ++i)
        out << " edge " << edge_text(GetEdge(side, i)) << " (" << GetEdgeOrientation(side, i) << ")";
      out << "\n";
    }
    out << "  surface: " << (surface.IsNull() ? std::string("none") : std::string(surface->DynamicType()->Name()))
        << ", face: " << (face.IsNull() ? "none" : "built") << "\n";
    out << "  vertical edges: " << edge_text(vertical1) << "; " << edge_text(vertical2) << "\n";
    out << "  previous " << (previous ? previous->number : 0) << ", next " << (next ? next->number : 0) << "\n";
  }

  /// The edge as it runs along the contour.
  TopoDS_Edge Along(short side, int index) const {
    const TopoDS_Edge edge = TopoDS::Edge(GetEdge(side, index).Oriented(TopAbs_FORWARD));
    return GetEdgeOrientation(side, index) == 1 ? edge : TopoDS::Edge(edge.Reversed());
  }

  void GetSideVertices(short side, TopoDS_Vertex& start, TopoDS_Vertex& end) const {
    if (side > 1) FailSideFace(50101, "no such side");
    const int n = GetNbEdges(side);
    if (n == 0) {
      start = end = GetVertex(side);
      return;
    }
    start = TopExp::FirstVertex(Along(side, 0), Standard_True);
    end = TopExp::LastVertex(Along(side, n - 1), Standard_True);
  }

  static void RequireSide(short side, int code) {
    if (side != 0 && side != 1) FailSideFace(code, "no such side");
  }
};

/// One bottom edge and one top edge.
class VekRectSideSurfRep final : public VekSideSurfRep {
 public:
  VekRectSideSurfRep(TopoDS_Edge bottom, int bottom_sense, TopoDS_Edge top, int top_sense)
      : edges_{std::move(bottom), std::move(top)}, senses_{bottom_sense, top_sense} {}
  TopoDS_Vertex GetVertex(short side) const override {
    RequireSide(side, 50301);
    return {};
  }
  int GetNbEdges(short side) const override {
    RequireSide(side, 50302);
    return 1;
  }
  TopoDS_Edge GetEdge(short side, int index) const override {
    if (index != 0) FailSideFace(50303, "no such edge");
    RequireSide(side, 50304);
    return edges_[side];
  }
  int GetEdgeOrientation(short side, int index) const override {
    if (index != 0) FailSideFace(50305, "no such edge");
    RequireSide(side, 50306);
    return senses_[side];
  }

 private:
  TopoDS_Edge edges_[2];
  int senses_[2];
};

/// One edge on one side, one vertex on the other.
class VekTriangSideSurfRep final : public VekSideSurfRep {
 public:
  VekTriangSideSurfRep(TopoDS_Shape bottom, int bottom_sense, TopoDS_Shape top, int top_sense)
      : cells_{std::move(bottom), std::move(top)}, senses_{bottom_sense, top_sense} {}
  TopoDS_Vertex GetVertex(short side) const override {
    if (side > 1 || side < 0) FailSideFace(50501, "no such side");
    return cells_[side].ShapeType() == TopAbs_VERTEX ? TopoDS::Vertex(cells_[side]) : TopoDS_Vertex();
  }
  int GetNbEdges(short side) const override {
    if (side > 1 || side < 0) FailSideFace(50502, "no such side");
    return cells_[side].ShapeType() == TopAbs_VERTEX ? 0 : 1;
  }
  TopoDS_Edge GetEdge(short side, int index) const override {
    if (side > 1 || side < 0) FailSideFace(50503, "no such side");
    if (index != 0) FailSideFace(50504, "no such edge");
    return cells_[side].ShapeType() == TopAbs_EDGE ? TopoDS::Edge(cells_[side]) : TopoDS_Edge();
  }
  int GetEdgeOrientation(short side, int index) const override {
    if (side > 1 || side < 0) FailSideFace(50505, "no such side");
    if (index != 0) FailSideFace(50506, "no such edge");
    return cells_[side].ShapeType() == TopAbs_EDGE ? senses_[side] : 0;
  }

 private:
  TopoDS_Shape cells_[2];
  int senses_[2];
};

/// A bottom vertex or edge, and a top of any number of edges.
class VekUnspecSideSurfRep final : public VekSideSurfRep {
 public:
  VekUnspecSideSurfRep(TopoDS_Shape bottom, int bottom_sense, std::vector<std::pair<TopoDS_Edge, int>> top)
      : bottom_(std::move(bottom)), bottom_sense_(bottom_sense), top_(std::move(top)) {}
  TopoDS_Vertex GetVertex(short side) const override {
    RequireSide(side, 50601);
    return side == 0 && bottom_.ShapeType() == TopAbs_VERTEX ? TopoDS::Vertex(bottom_) : TopoDS_Vertex();
  }
  int GetNbEdges(short side) const override {
    RequireSide(side, 50602);
    return side == 0 ? (bottom_.ShapeType() == TopAbs_VERTEX ? 0 : 1) : static_cast<int>(top_.size());
  }
  TopoDS_Edge GetEdge(short side, int index) const override {
    RequireSide(side, 50603);
    if (side == 0) return bottom_.ShapeType() == TopAbs_EDGE ? TopoDS::Edge(bottom_) : TopoDS_Edge();
    return index >= 0 && index < static_cast<int>(top_.size()) ? top_[index].first : TopoDS_Edge();
  }
  int GetEdgeOrientation(short side, int index) const override {
    RequireSide(side, 50605);
    if (side == 0) return bottom_.ShapeType() == TopAbs_EDGE ? bottom_sense_ : 0;
    return index >= 0 && index < static_cast<int>(top_.size()) ? top_[index].second : 0;
  }

 private:
  TopoDS_Shape bottom_;
  int bottom_sense_;
  std::vector<std::pair<TopoDS_Edge, int>> top_;
};

/// Which bottom cells one side face joins to which top cells.
struct VekThickenMappingSubset {
  std::vector<std::pair<TopoDS_Edge, int>> bottom_edges;
  std::vector<std::pair<TopoDS_Edge, int>> top_edges;
  TopoDS_Vertex bottom_vertex;
  TopoDS_Vertex top_vertex;
  TopoDS_Shape origin;

  static void RequireSense(int sense, int code) {
    if (sense != 1 && sense != -1) FailSideFace(code, VekText("an orientation of ", sense));
  }
  void SetEdgeToEdges(const TopoDS_Edge& bottom, int sense, std::vector<std::pair<TopoDS_Edge, int>> tops) {
    if (bottom.IsNull()) FailSideFace(50713, "no bottom edge");
    RequireSense(sense, 50714);
    bottom_edges = {{bottom, sense}};
    top_edges = std::move(tops);
  }
  void SetEdgeToVertex(const TopoDS_Edge& bottom, int sense, const TopoDS_Vertex& top) {
    if (bottom.IsNull()) FailSideFace(50705, "no bottom edge");
    RequireSense(sense, 50706);
    if (top.IsNull()) FailSideFace(50707, "no top vertex");
    bottom_edges = {{bottom, sense}};
    top_vertex = top;
  }
  void SetVertexToEdge(const TopoDS_Vertex& bottom, const TopoDS_Edge& top, int sense) {
    if (bottom.IsNull()) FailSideFace(50701, "no bottom vertex");
    if (top.IsNull()) FailSideFace(50702, "no top edge");
    RequireSense(sense, 50703);
    bottom_vertex = bottom;
    top_edges = {{top, sense}};
  }

  static bool OnOneCurve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
    double f = 0, l = 0;
    return BRep_Tool::Curve(a, f, l) == BRep_Tool::Curve(b, f, l);
  }

  /// Takes `other` in when both lie along one curve on each side they share.
  bool Merge(const VekThickenMappingSubset& other) {
    if (!bottom_vertex.IsNull() && !other.top_vertex.IsNull()) return false;
    if (!top_vertex.IsNull() && !other.bottom_vertex.IsNull()) return false;
    if (!bottom_edges.empty() && !other.bottom_edges.empty() && !top_edges.empty() && !other.top_edges.empty())
      return false;
    if (!bottom_edges.empty() && !other.bottom_edges.empty() &&
        !OnOneCurve(bottom_edges.front().first, other.bottom_edges.front().first))
      return false;
    if (!top_edges.empty() && !other.top_edges.empty() &&
        !OnOneCurve(top_edges.front().first, other.top_edges.front().first))
      return false;
    if (!other.bottom_edges.empty()) {
      bottom_edges.insert(bottom_edges.end(), other.bottom_edges.begin(), other.bottom_edges.end());
      bottom_vertex.Nullify();
    }
    if (!other.top_edges.empty()) {
      top_edges.insert(top_edges.end(), other.top_edges.begin(), other.top_edges.end());
      top_vertex.Nullify();
    }
    return true;
  }

  std::unique_ptr<VekSideSurfRep> CreateSideSurfRep() const {
    std::unique_ptr<VekSideSurfRep> rep;
    if (!bottom_vertex.IsNull() && !top_edges.empty()) {
      rep = std::make_unique<VekUnspecSideSurfRep>(bottom_vertex, 2, top_edges);
    } else if (bottom_edges.size() != 1) {
      FailSideFace(50709, VekText("a side face over ", bottom_edges.size(), " bottom edges"));
    } else if (!top_vertex.IsNull()) {
      rep = std::make_unique<VekTriangSideSurfRep>(bottom_edges[0].first, bottom_edges[0].second, top_vertex, 2);
    } else if (top_edges.size() != 1) {
      rep = std::make_unique<VekUnspecSideSurfRep>(bottom_edges[0].first, bottom_edges[0].second, top_edges);
    } else {
      rep = std::make_unique<VekRectSideSurfRep>(bottom_edges[0].first, bottom_edges[0].second, top_edges[0].first,
                                                 top_edges[0].second);
    }
    rep->origin = origin;
    return rep;
  }
};

/// +1 when the edge runs from `a` to `b`, -1 when from `b` to `a`.
int EdgeOrientation(const TopoDS_Shape& a, const TopoDS_Shape& edge, const TopoDS_Shape& b) {
  TopoDS_Vertex first, last;
  TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), first, last, Standard_True);
  if (first.IsSame(a) && last.IsSame(b)) return 1;
  if (first.IsSame(b) && last.IsSame(a)) return -1;
  FailSideFace(50010, "an edge does not join the two vertices given");
}

/// The wall builder: a plane, a cylinder or an extruded curve when the two sides allow it, else a ruled surface.
class WallBuilder {
 public:
  explicit WallBuilder(double resolution) : resolution_(resolution) {}

  /// The side's curve, from its start vertex to its end vertex.
  static Handle(Geom_BSplineCurve) SideCurve(const VekSideSurfRep& rep, short side) {
    GeomConvert_CompCurveToBSplineCurve chain;
    for (int i = 0; i < rep.GetNbEdges(side); ++i) {
      const TopoDS_Edge edge = rep.Along(side, i);
      double first = 0, last = 0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
      if (curve.IsNull()) FailSideFace(50108, "a side edge has no curve");
      Handle(Geom_Curve) piece = new Geom_TrimmedCurve(curve, first, last);
      if (edge.Orientation() == TopAbs_REVERSED) piece->Reverse();
      if (!chain.Add(GeomConvert::CurveToBSplineCurve(piece), 1e-4, Standard_True)) {
        FailSideFace(50108, "the edges of a side do not chain");
      }
    }
    return chain.BSplineCurve();
  }

  /// The wall: a plane when the loop lies in one (the previous wall's own plane when it is the same), else a
  /// cylinder when both sides are arcs of one, else the extrusion of the bottom side when the top is its
  /// translate, else the ruled surface between the sides.
  Handle(Geom_Surface)
      ComputeSurface(const VekSideSurfRep& rep, const TopoDS_Wire& loop, const Handle(Geom_Surface) & previous) const {
    BRepLib_FindSurface plane(loop, resolution_, Standard_True);
    if (plane.Found()) {
      const Handle(Geom_Plane) found = Handle(Geom_Plane)::DownCast(plane.Surface());
      return found.IsNull() ? plane.Surface() : NeighbourPlane(found, previous);
    }
    if (Handle(Geom_Surface) cylinder = CylinderSurface(rep); !cylinder.IsNull()) return cylinder;
    if (Handle(Geom_Surface) tabulated = TabulatedCylinder(rep); !tabulated.IsNull()) return tabulated;
    return RuledSurface(rep);
  }

  /// The previous wall's plane when `plane` is that same plane, so that neighbours in one plane share it.
  Handle(Geom_Surface) NeighbourPlane(const Handle(Geom_Plane) & plane, const Handle(Geom_Surface) & previous) const {
    const Handle(Geom_Plane) other = Handle(Geom_Plane)::DownCast(previous);
    if (other.IsNull()) return Handle(Geom_Surface)(plane);
    const gp_Pln a = plane->Pln(), b = other->Pln();
    const bool same = a.Axis().Direction().IsParallel(b.Axis().Direction(), Precision::Angular()) &&
                      b.Distance(a.Location()) <= resolution_;
    return same ? Handle(Geom_Surface)(other) : Handle(Geom_Surface)(plane);
  }

  /// The corners of the wall: bottom start and end, top start and end.
  static std::array<gp_Pnt, 4> Corners(const VekSideSurfRep& rep) {
    TopoDS_Vertex v[4];
    rep.GetSideVertices(0, v[0], v[1]);
    rep.GetSideVertices(1, v[2], v[3]);
    return {BRep_Tool::Pnt(v[0]), BRep_Tool::Pnt(v[1]), BRep_Tool::Pnt(v[2]), BRep_Tool::Pnt(v[3])};
  }

  /// A band of one cylinder, when every edge of both sides is an arc of a circle with one axis and one radius and
  /// the two sides span the same angles; null otherwise.
  Handle(Geom_Surface) CylinderSurface(const VekSideSurfRep& rep) const {
    if (rep.GetNbEdges(0) == 0 || rep.GetNbEdges(1) == 0) return {};
    std::optional<gp_Circ> reference;
    for (short side = 0; side < 2; ++side) {
      for (int i = 0; i < rep.GetNbEdges(side); ++i) {
        const BRepAdaptor_Curve curve(rep.GetEdge(side, i));
        if (curve.GetType() != GeomAbs_Circle) return {};
        const gp_Circ circle = curve.Circle();
        if (!reference) {
          reference = circle;
          continue;
        }
        if (std::abs(circle.Radius() - reference->Radius()) > resolution_ ||
            !circle.Axis().Direction().IsParallel(reference->Axis().Direction(), Precision::Angular()) ||
            gp_Lin(reference->Axis()).Distance(circle.Location()) > resolution_)
          return {};
      }
    }
    const gp_Cylinder cylinder(gp_Ax3(reference->Position()), reference->Radius());
    const std::array<gp_Pnt, 4> corners = Corners(rep);
    double u[4], v[4];
    for (int i = 0; i < 4; ++i) ElSLib::Parameters(cylinder, corners[i], u[i], v[i]);
    // An inner point of the bottom side tells which of the two arcs between its ends it runs along.
    const BRepAdaptor_Curve first(rep.GetEdge(0, 0));
    double u_inner = 0, v_inner = 0;
    ElSLib::Parameters(cylinder, first.Value((first.FirstParameter() + first.LastParameter()) / 2), u_inner, v_inner);
    const double period = 2 * std::numbers::pi;
    const auto above = [&](double value, double low) {
      return low + std::fmod(std::fmod(value - low, period) + period, period);
    };
    double low = u[0], high = above(u[1], low);
    if (high - low <= Precision::Angular()) return {};
    if (above(u_inner, low) > high) {
      low = u[1];
      high = above(u[0], low);
    }
    // The top must span the same angles, at one height apart from the bottom's.
    const double angular = resolution_ / reference->Radius();
    const auto same_angle = [&](double a, double b) {
      const double gap = std::fmod(std::abs(a - b), period);
      return std::min(gap, period - gap) <= angular;
    };
    if (!same_angle(u[2], u[0]) || !same_angle(u[3], u[1])) return {};
    if (std::abs(v[0] - v[1]) > resolution_ || std::abs(v[2] - v[3]) > resolution_) return {};
    if (std::abs(v[2] - v[0]) <= resolution_) return {};
    return new Geom_RectangularTrimmedSurface(new Geom_CylindricalSurface(cylinder), low, high, std::min(v[0], v[2]),
                                              std::max(v[0], v[2]));
  }

  /// The bottom side swept straight onto the top side, when the top is the bottom's translate; null otherwise.
  Handle(Geom_Surface) TabulatedCylinder(const VekSideSurfRep& rep) const {
    if (rep.GetNbEdges(0) == 0 || rep.GetNbEdges(1) == 0) return {};
    const std::array<gp_Pnt, 4> corners = Corners(rep);
    const gp_Vec shift(corners[0], corners[2]);
    const double height = shift.Magnitude();
    if (height <= resolution_ || corners[1].Translated(shift).Distance(corners[3]) > resolution_) return {};
    const Handle(Geom_BSplineCurve) base = SideCurve(rep, 0), top = SideCurve(rep, 1);
    // Each side's samples, moved by the shift, lie on the other side.
    constexpr int kSamples = 16;
    const auto lies_on = [&](const Handle(Geom_BSplineCurve) & from, const Handle(Geom_BSplineCurve) & onto,
                             const gp_Vec& by) {
      for (int i = 1; i < kSamples; ++i) {
        const double t = from->FirstParameter() + (from->LastParameter() - from->FirstParameter()) * i / kSamples;
        GeomAPI_ProjectPointOnCurve projection(from->Value(t).Translated(by), onto);
        if (projection.NbPoints() == 0 || projection.LowerDistance() > resolution_) return false;
      }
      return true;
    };
    if (!lies_on(base, top, shift) || !lies_on(top, base, shift.Reversed())) return {};
    return new Geom_RectangularTrimmedSurface(new Geom_SurfaceOfLinearExtrusion(base, gp_Dir(shift)),
                                              base->FirstParameter(), base->LastParameter(), 0, height);
  }

  /// The ruled surface from side 0 to side 1; a vertex side gives a ruled NURBS whose second row of poles has
  /// collapsed onto the apex.
  static Handle(Geom_Surface) RuledSurface(const VekSideSurfRep& rep) {
    const short curved = rep.GetNbEdges(0) > 0 ? 0 : 1;
    const Handle(Geom_BSplineCurve) base = SideCurve(rep, curved);
    Handle(Geom_BSplineCurve) other;
    if (rep.GetNbEdges(1 - curved) > 0) {
      other = SideCurve(rep, static_cast<short>(1 - curved));
    } else {
      other = Handle(Geom_BSplineCurve)::DownCast(base->Copy());
      const gp_Pnt apex = BRep_Tool::Pnt(rep.GetVertex(static_cast<short>(1 - curved)));
      for (int i = 1; i <= other->NbPoles(); ++i) other->SetPole(i, apex);
    }
    Handle(Geom_Surface) wall = curved == 0 ? GeomFill::Surface(base, other) : GeomFill::Surface(other, base);
    if (wall.IsNull()) FailSideFace(50112, "no wall surface between the two sides");
    return wall;
  }

 private:
  double resolution_;
};

/// The face builder: the loop of bottom edges, vertical edge 2, top edges backwards and vertical edge 1, on the wall.
class FaceBuilder {
 public:
  explicit FaceBuilder(double resolution) : resolution_(resolution) {}

  /// The loop, with the degenerate edges of vertex sides where a curved wall needs them.
  static TopoDS_Wire Loop(const VekSideSurfRep& rep, const TopoDS_Edge* collapsed = nullptr) {
    TopoDS_Wire wire;
    BRep_Builder builder;
    builder.MakeWire(wire);
    if (collapsed && !collapsed[0].IsNull()) builder.Add(wire, collapsed[0]);
    for (int i = 0; i < rep.GetNbEdges(0); ++i) builder.Add(wire, rep.Along(0, i));
    builder.Add(wire, rep.vertical2);
    if (collapsed && !collapsed[1].IsNull()) builder.Add(wire, collapsed[1]);
    for (int i = rep.GetNbEdges(1) - 1; i >= 0; --i) builder.Add(wire, rep.Along(1, i).Reversed());
    builder.Add(wire, rep.vertical1.Reversed());
    wire.Closed(Standard_True);
    return wire;
  }

  /// The surface the face lies on: a bounded wall's own surface, without its bounds.
  static Handle(Geom_Surface) Support(const VekSideSurfRep& rep) {
    const Handle(Geom_RectangularTrimmedSurface) trimmed =
        Handle(Geom_RectangularTrimmedSurface)::DownCast(rep.surface);
    return trimmed.IsNull() ? rep.surface : trimmed->BasisSurface();
  }

  TopoDS_Face ComputeFace(const VekSideSurfRep& rep, const TopoDS_Wire& loop) const {
    if (rep.surface->IsKind(STANDARD_TYPE(Geom_Plane))) return PlanarFace(rep, loop);
    return CurvedFace(rep);
  }

  /// On a plane the edges' curves are projected onto it.
  TopoDS_Face PlanarFace(const VekSideSurfRep& rep, const TopoDS_Wire& loop) const {
    BRepBuilderAPI_MakeFace make(rep.surface, loop, Standard_True);
    if (!make.IsDone()) FailSideFace(50133, "the loop of a side face does not bound a face on its wall");
    const TopoDS_Face& face = make.Face();
    ShapeFix_Edge fix;
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      if (!fix.FixAddPCurve(edge, face, Standard_False, resolution_) && fix.Status(ShapeExtend_FAIL)) {
        FailSideFace(50120, "an edge of a side face has no curve on its wall");
      }
    }
    BRepLib::SameParameter(face, resolution_, Standard_True);
    return Checked(rep, face, loop);
  }

  /// On a ruled wall every side edge runs along the wall's iso-line of its side and every vertical edge along an
  /// iso-line across: each is given that line as its curve on the wall, then brought to the edge's own parameter.
  TopoDS_Face CurvedFace(const VekSideSurfRep& rep) const {
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    rep.surface->Bounds(u0, u1, v0, v1);
    if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) ||
        Precision::IsInfinite(v1))
      FailSideFace(50112, "a wall surface without bounds");
    TopoDS_Vertex start_vertex, unused;
    rep.GetSideVertices(0, start_vertex, unused);
    const gp_Pnt start = BRep_Tool::Pnt(start_vertex);
    double v_of[2] = {v0, v1};
    if (rep.surface->Value(u0, v0).Distance(start) + rep.surface->Value(u1, v0).Distance(start) >
        rep.surface->Value(u0, v1).Distance(start) + rep.surface->Value(u1, v1).Distance(start))
      std::swap(v_of[0], v_of[1]);
    double u_start = u0, u_end = u1;
    if (rep.surface->Value(u0, v_of[0]).Distance(start) > rep.surface->Value(u1, v_of[0]).Distance(start))
      std::swap(u_start, u_end);
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face, Support(rep), resolution_);
    const auto segment = [](gp_Pnt2d a, gp_Pnt2d b, double first, double last) {
      TColgp_Array1OfPnt2d poles(1, 2);
      poles(1) = a, poles(2) = b;
      TColStd_Array1OfReal knots(1, 2);
      knots(1) = first, knots(2) = last;
      TColStd_Array1OfInteger multiplicities(1, 2);
      multiplicities.Init(2);
      return Handle(Geom2d_Curve)(new Geom2d_BSplineCurve(poles, knots, multiplicities, 1));
    };
    const auto put = [&](const TopoDS_Edge& edge, gp_Pnt2d a, gp_Pnt2d b) {
      double first = 0, last = 0;
      BRep_Tool::Range(edge, first, last);
      builder.UpdateEdge(edge, segment(a, b, first, last), face, std::max(BRep_Tool::Tolerance(edge), resolution_));
      builder.SameParameter(edge, Standard_False);
    };
    for (short side = 0; side < 2; ++side) {
      const Handle(Geom_Curve) iso = rep.surface->VIso(v_of[side]);
      const auto u_at = [&](const TopoDS_Vertex& vertex) {
        GeomAPI_ProjectPointOnCurve projection(BRep_Tool::Pnt(vertex), iso, std::min(u0, u1), std::max(u0, u1));
        if (projection.NbPoints() == 0 || projection.LowerDistance() > 10 * resolution_) {
          FailSideFace(50122, "a side edge's vertex does not lie on its wall");
        }
        return projection.LowerDistanceParameter();
      };
      for (int i = 0; i < rep.GetNbEdges(side); ++i) {
        const TopoDS_Edge edge = rep.GetEdge(side, i);
        TopoDS_Vertex first, last;
        TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), first, last, Standard_True);
        put(edge, {u_at(first), v_of[side]}, {u_at(last), v_of[side]});
      }
    }
    put(rep.vertical1, {u_start, v_of[0]}, {u_start, v_of[1]});
    put(rep.vertical2, {u_end, v_of[0]}, {u_end, v_of[1]});
    // A vertex side is the wall's collapsed iso-line, run the way the loop goes there.
    TopoDS_Edge collapsed[2];
    for (short side = 0; side < 2; ++side) {
      if (rep.GetNbEdges(side) > 0) continue;
      const TopoDS_Vertex apex = rep.GetVertex(side);
      TopoDS_Edge& edge = collapsed[side];
      builder.MakeEdge(edge);
      const gp_Pnt2d a(side == 0 ? u_start : u_end, v_of[side]), b(side == 0 ? u_end : u_start, v_of[side]);
      builder.UpdateEdge(edge, segment(a, b, 0, 1), face, resolution_);
      builder.Range(edge, 0, 1);
      builder.Degenerated(edge, Standard_True);
      builder.Add(edge, apex.Oriented(TopAbs_FORWARD));
      builder.Add(edge, apex.Oriented(TopAbs_REVERSED));
    }
    const TopoDS_Wire loop = Loop(rep, collapsed);
    builder.Add(face, loop);
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      if (!BRep_Tool::Degenerated(edge)) BRepLib::SameParameter(edge, resolution_);
    }
    return Checked(rep, face, loop);
  }

  /// The face when it is valid, else the same loop the other way round when that was its one fault.
  TopoDS_Face Checked(const VekSideSurfRep& rep, TopoDS_Face face, const TopoDS_Wire& loop) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
      BRepCheck_Analyzer check(face);
      if (check.IsValid()) return face;
      const BRepCheck_ListOfStatus& faults = check.Result(face)->Status();
      const bool wrong_way =
          std::find(faults.begin(), faults.end(), BRepCheck_BadOrientationOfSubshape) != faults.end();
      if (attempt == 1 || !wrong_way) break;
      // The loop runs the wrong way round on the wall: the same edges, the other way.
      BRep_Builder builder;
      TopoDS_Face turned;
      builder.MakeFace(turned, Support(rep), BRep_Tool::Tolerance(face));
      builder.Add(turned, loop.Reversed());
      face = turned;
    }
    FailSideFace(50126, "a side face does not lie on its wall within the resolution");
  }

 private:
  double resolution_;
};

/// The representations of one cycle, from bottom position `first` to `end` - 1 (0-based here).
std::vector<std::unique_ptr<VekSideSurfRep>> BuildCycleRepresentations(const SkinBorderMapping& mapping, int first,
                                                                       int end, int top_first, int top_end) {
  const auto top_at = [&](int p) { return mapping.top[p].cell; };
  const auto top_next = [&](int p) { return p + 1 < top_end ? p + 1 : top_first; };
  const auto top_previous = [&](int p) { return p > top_first ? p - 1 : top_end - 1; };
  const auto sense_of_top = [&](int p) {
    return EdgeOrientation(top_at(top_previous(p)), top_at(p), top_at(top_next(p)));
  };
  std::vector<std::unique_ptr<VekSideSurfRep>> reps;
  std::optional<VekThickenMappingSubset> current;
  const auto offer = [&](VekThickenMappingSubset subset) {
    if (current && current->Merge(subset)) return;
    if (current) reps.push_back(current->CreateSideSurfRep());
    current = std::move(subset);
  };
  for (int p = first; p < end; p += 2) {
    const int q = p + 2 < end ? p + 2 : first;
    const TopoDS_Shape& cell = mapping.bottom[p + 1].cell;
    if (cell.ShapeType() != TopAbs_EDGE) FailSideFace(50020, "a bottom cell at an edge position is not an edge");
    const TopoDS_Edge edge = TopoDS::Edge(cell);
    const int sense = EdgeOrientation(mapping.bottom[p].cell, edge, mapping.bottom[q].cell);
    const int s = mapping.first_top[p] - 1, e = mapping.last_top[p] - 1, s_next = mapping.first_top[q] - 1;
    const TopoDS_Shape& origin = mapping.bottom[p + 1].origin;
    if (s == s_next) {
      VekThickenMappingSubset subset;
      subset.SetEdgeToVertex(edge, sense, TopoDS::Vertex(top_at(s)));
      subset.origin = origin;
      offer(std::move(subset));
      continue;
    }
    const int nt = top_end - top_first;
    const auto top_from = [&](int from, int k) { return top_first + Wrap(from - top_first + k, nt); };
    for (int k = 1; k < Wrap(e - s, nt); k += 2) {
      const int t = top_from(s, k);
      if (mapping.bottom[p].cell.ShapeType() != TopAbs_VERTEX) FailSideFace(50021, "a bottom vertex is no vertex");
      if (top_at(t).ShapeType() != TopAbs_EDGE) FailSideFace(50022, "a top cell at an edge position is no edge");
      VekThickenMappingSubset subset;
      subset.SetVertexToEdge(TopoDS::Vertex(mapping.bottom[p].cell), TopoDS::Edge(top_at(t)), sense_of_top(t));
      // A wall over a bottom vertex stands for no input edge.
      offer(std::move(subset));
    }
    const int s2 = mapping.first_top[p + 1] - 1, e2 = mapping.last_top[p + 1] - 1;
    VekThickenMappingSubset subset;
    subset.origin = origin;
    if ((s2 - top_first) % 2 == 0) {
      subset.SetEdgeToVertex(edge, sense, TopoDS::Vertex(top_at(s2)));
    } else {
      std::vector<std::pair<TopoDS_Edge, int>> tops;
      for (int k = 0; k <= Wrap(e2 - s2, nt); k += 2) {
        const int t = top_from(s2, k);
        tops.emplace_back(TopoDS::Edge(top_at(t)), sense_of_top(t));
      }
      subset.SetEdgeToEdges(edge, sense, std::move(tops));
    }
    offer(std::move(subset));
  }
  if (current) reps.push_back(current->CreateSideSurfRep());
  for (size_t i = 0; i < reps.size(); ++i) {
    reps[i]->previous = reps[(i + reps.size() - 1) % reps.size()].get();
    reps[i]->next = reps[(i + 1) % reps.size()].get();
  }
  return reps;
}

/// The side faces that could not be built, each with its bottom cell, the input cell it stands for and why.
class DiagnosisGen {
 public:
  explicit DiagnosisGen(const std::function<std::string(const TopoDS_Shape&)>& name_of) : name_of_(name_of) {}

  void AddSideFaceDiagnosis(const VekSideSurfRep& rep, const VekError& cause) {
    std::string place;
    if (!rep.origin.IsNull()) {
      place = VekText("border edge ", name_of_(rep.origin));
    } else {
      TopoDS_Vertex bottom, unused;
      rep.GetSideVertices(0, bottom, unused);
      const gp_Pnt point = BRep_Tool::Pnt(bottom);
      place = VekText("the border vertex at (", point.X(), ", ", point.Y(), ", ", point.Z(), ")");
    }
    places_.push_back(place);
    causes_.push_back(VekText("the side face over ", place, " cannot be built: ", cause.GetMessage()));
  }

  /// Throws the one error that lists every failure recorded, when there is one.
  void ThrowIfAny() const {
    if (causes_.empty()) return;
    std::string message;
    for (const std::string& cause : causes_) message += (message.empty() ? "" : "; ") + cause;
    const VekRef<VekNoxDiagnosis> diagnosis =
        VekMakeRef<VekNoxDiagnosis>("TopOpInShellThickSurfaceSideFace_ERR_6566", "VekTopologicalOperators", message);
    diagnosis->SetNLSParameters(places_);
    const VekRef<VekTopOpInError> error = VekMakeRef<VekTopOpInError>(
        "TopOpInShellCurrentRestriction_ERR_6560", VekText("Could not build the side walls: ", message));
    error->AddDiagnosis(diagnosis);
    error->Throw();
  }

 private:
  const std::function<std::string(const TopoDS_Shape&)>& name_of_;
  std::vector<std::string> places_;
  std::vector<std::string> causes_;
};

/// Runs `step` of a side face's construction; a failure of the side-face code is recorded and gives false.
template <class Step>
bool Attempt(DiagnosisGen& diagnosis, const VekSideSurfRep& rep, Step&& step) {
  try {
    step();
    return true;
  } catch (const VekException& caught) {
    if (caught.Error().GetKey() != "TopOpIntShellSideFace") throw;
    diagnosis.AddSideFaceDiagnosis(rep, caught.Error());
    return false;
  }
}

}  // namespace

std::vector<SideFace> ComputeFaces(const SkinBorderMapping& mapping, double resolution,
                                   const std::function<std::string(const TopoDS_Shape&)>& name_of) {
  std::vector<SideFace> faces;
  const WallBuilder walls(resolution);
  const FaceBuilder builder(resolution);
  // The switch is read on every call, so that it can be turned on while a process runs.
  const bool debug = VekMathDebug::IsSet("DebugThickenOp");
  VekNoxOutput& trace = VekNoxOutput::GetOut();
  if (debug) {
    trace << "ComputeFaces: " << mapping.cycles_per_component.size() << " components, "
          << mapping.bottom_cells_per_cycle.size() << " cycles, " << mapping.bottom.size() << " bottom and "
          << mapping.top.size() << " top cells\n";
  }
  int first = 0, top_first = 0;
  for (size_t c = 0; c < mapping.bottom_cells_per_cycle.size(); ++c) {
    const int end = first + mapping.bottom_cells_per_cycle[c];
    const int top_end = top_first + mapping.top_cells_per_cycle[c];
    std::vector<std::unique_ptr<VekSideSurfRep>> reps =
        BuildCycleRepresentations(mapping, first, end, top_first, top_end);
    for (size_t i = 0; i < reps.size(); ++i) reps[i]->number = static_cast<int>(i + 1);
    // Every side face of the cycle is attempted; those that fail are reported together.
    DiagnosisGen diagnosis(name_of);
    // The vertical edges: one between each representation and the previous one.
    for (const auto& rep : reps) {
      Attempt(diagnosis, *rep, [&] {
        TopoDS_Vertex bottom, top, unused;
        rep->GetSideVertices(0, bottom, unused);
        rep->GetSideVertices(1, top, unused);
        if (BRep_Tool::Pnt(bottom).Distance(BRep_Tool::Pnt(top)) <= resolution) {
          FailSideFace(50130, "a side face's corners meet: no vertical edge between them");
        }
        rep->vertical1 = BRepBuilderAPI_MakeEdge(bottom, top).Edge();
        rep->previous->vertical2 = rep->vertical1;
      });
    }
    for (const auto& rep : reps) {
      if (rep->vertical1.IsNull() || rep->vertical2.IsNull()) continue;  // its corner is reported already
      const bool built = Attempt(diagnosis, *rep, [&] {
        const TopoDS_Wire loop = FaceBuilder::Loop(*rep);
        rep->surface = walls.ComputeSurface(*rep, loop, rep->previous->surface);
        rep->face = builder.ComputeFace(*rep, loop);
      });
      if (built) faces.push_back({rep->face, rep->origin});
    }
    // The side data of the cycle, built or not, before any failure is reported.
    if (debug) {
      for (const auto& rep : reps) rep->DumpObj(trace);
    }
    diagnosis.ThrowIfAny();
    first = end;
    top_first = top_end;
  }
  return faces;
}

}  // namespace vek::thick
