/*
 * Turns the cell mapping of one border cycle into a ring of side-wall descriptions, each with a
 * bottom (side 0) and a top (side 1). BuildCycleRepresentations walks the bottom cells in order
 * and offers mapping subsets one by one; a subset merges with the one just before it where a
 * single wall can carry both, else the earlier one is finished and picks one of three layouts. The
 * layouts answer the same vertex and edge queries, so Along, GetSideVertices and DumpObj need not
 * know which they work on. Surfaces, faces and vertical edges are filled in later by ComputeFaces.
 */
#include "modeling/thick/side_surf_rep.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/text.h>

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <optional>

namespace vek::thick {

// The key must stay the one that Attempt in side_faces.cpp compares with: an exception with
// another key is rethrown there, and the remaining walls of the cycle would no longer be tried.
// The code appears only in the message text.
[[noreturn]] void FailSideFace(int code, const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntShellSideFace", VekText("side face ", code, ": ", message));
}

// ComputeFaces calls this before it reports failures, so a representation may arrive half built: a
// null surface, curve, face or vertical edge is printed as "none".
void VekSideSurfRep::DumpObj(VekNoxOutput& out) const {
  const auto place = [](const TopoDS_Vertex& vertex) {
    const gp_Pnt p = BRep_Tool::Pnt(vertex);
    return VekText("(", p.X(), ", ", p.Y(), ", ", p.Z(), ")");
  };
  // The ends are given in the edge's own orientation, not in the direction of the cycle; the sense
  // printed in parentheses after a side's edge relates the two.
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
    const SideApproximation& approximation = sides[side];
    out << "; approximation tolerance " << approximation.tolerance << ", orientation " << approximation.orientation
        << ", best curve "
        << (approximation.best_curve.IsNull() ? std::string("none")
                                              : std::string(approximation.best_curve->DynamicType()->Name()))
        << ", walls:" << (approximation.is_plane ? " plane" : "")
        << (approximation.is_tab_cylinder ? " tabulated cylinder" : "")
        << (approximation.is_cylinder ? " cylinder" : "") << "\n";
  }
  out << "  surface: " << (surface.IsNull() ? std::string("none") : std::string(surface->DynamicType()->Name()))
      << ", face: " << (face.IsNull() ? "none" : "built") << (retried ? ", rebuilt as a blend" : "") << "\n";
  out << "  vertical edges: " << edge_text(vertical1) << "; " << edge_text(vertical2) << "\n";
  // ComputeFaces numbers the representations from 1, which leaves 0 free to mean "no neighbour".
  out << "  previous " << (previous ? previous->number : 0) << ", next " << (next ? next->number : 0) << "\n";
}

// The edge as it is passed through in the direction of the cycle. Senses are measured against the
// forward edge, so the edge's own flag has to be cleared first: a reversed edge with sense -1
// comes out reversed, whereas turning it as stored would make it forward.
TopoDS_Edge VekSideSurfRep::Along(short side, int index) const {
  const TopoDS_Edge edge = TopoDS::Edge(GetEdge(side, index).Oriented(TopAbs_FORWARD));
  return GetEdgeOrientation(side, index) == 1 ? edge : TopoDS::Edge(edge.Reversed());
}

// The corners of one side in cycle order. ComputeFaces joins the two start corners, bottom and
// top, into the vertical edge shared with the previous wall. On a side that is a vertex both
// corners are that vertex, so the wall ends in a point there.
void VekSideSurfRep::GetSideVertices(short side, TopoDS_Vertex& start, TopoDS_Vertex& end) const {
  if (side > 1) FailSideFace(50101, "no such side");
  const int n = GetNbEdges(side);
  if (n == 0) {
    start = end = GetVertex(side);
    return;
  }
  // Standard_True makes the orientation set by Along count; without it a reversed edge would give
  // its far end as the start. The edges of a side must be stored in cycle order, since only the
  // first and the last are looked at.
  start = TopExp::FirstVertex(Along(side, 0), Standard_True);
  end = TopExp::LastVertex(Along(side, n - 1), Standard_True);
}

void VekSideSurfRep::RequireSide(short side, int code) {
  if (side != 0 && side != 1) FailSideFace(code, "no such side");
}

namespace {

/// One bottom edge and one top edge.
class VekRectSideSurfRep final : public VekSideSurfRep {
 public:
  VekRectSideSurfRep(TopoDS_Edge bottom, int bottom_sense, TopoDS_Edge top, int top_sense)
      : edges_{std::move(bottom), std::move(top)}, senses_{bottom_sense, top_sense} {}
  // Both sides are edges, so the vertex is null; GetNbEdges returns 1, and GetSideVertices
  // therefore takes the corners from the edges.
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
  // Either side may be the vertex; the shape type of the stored cell decides at each query. The
  // sense given for the vertex side is a filler, as GetEdgeOrientation answers 0 there.
  VekTriangSideSurfRep(TopoDS_Shape bottom, int bottom_sense, TopoDS_Shape top, int top_sense)
      : cells_{std::move(bottom), std::move(top)}, senses_{bottom_sense, top_sense} {}
  TopoDS_Vertex GetVertex(short side) const override {
    if (side > 1 || side < 0) FailSideFace(50501, "no such side");
    return cells_[side].ShapeType() == TopAbs_VERTEX ? TopoDS::Vertex(cells_[side]) : TopoDS_Vertex();
  }
  // A count of 0 tells callers to ask GetVertex instead of GetEdge.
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
  // An index beyond the top's edges gives a null edge here, and sense 0 in GetEdgeOrientation,
  // where the other two layouts throw. For the bottom the index is not looked at.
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

}  // namespace

// A sense says whether the forward edge runs with the cycle (1) or against it (-1).
void VekThickenMappingSubset::RequireSense(int sense, int code) {
  if (sense != 1 && sense != -1) FailSideFace(code, VekText("an orientation of ", sense));
}

// The setters leave the cells they do not name as they were, so BuildCycleRepresentations calls
// one of them, once, on a fresh subset. The senses of the tops are not tested here; they come from
// EdgeOrientation, which returns 1 or -1 or throws.
void VekThickenMappingSubset::SetEdgeToEdges(const TopoDS_Edge& bottom, int sense,
                                             std::vector<std::pair<TopoDS_Edge, int>> tops) {
  if (bottom.IsNull()) FailSideFace(50713, "no bottom edge");
  RequireSense(sense, 50714);
  bottom_edges = {{bottom, sense}};
  top_edges = std::move(tops);
}

void VekThickenMappingSubset::SetEdgeToVertex(const TopoDS_Edge& bottom, int sense, const TopoDS_Vertex& top) {
  if (bottom.IsNull()) FailSideFace(50705, "no bottom edge");
  RequireSense(sense, 50706);
  if (top.IsNull()) FailSideFace(50707, "no top vertex");
  bottom_edges = {{bottom, sense}};
  top_vertex = top;
}

void VekThickenMappingSubset::SetVertexToEdge(const TopoDS_Vertex& bottom, const TopoDS_Edge& top, int sense) {
  if (bottom.IsNull()) FailSideFace(50701, "no bottom vertex");
  if (top.IsNull()) FailSideFace(50702, "no top edge");
  RequireSense(sense, 50703);
  bottom_vertex = bottom;
  top_edges = {{top, sense}};
}

// Compares the curve objects, not their shape: two equal curves held as separate objects do not
// match. The parameter ranges are ignored, so different pieces of one curve do match.
bool VekThickenMappingSubset::OnOneCurve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  double f = 0, l = 0;
  return BRep_Tool::Curve(a, f, l) == BRep_Tool::Curve(b, f, l);
}

// Tries to absorb the subset that follows in the cycle. All refusals come before the first change,
// so after false this subset is intact and the caller can finish it as it stands.
bool VekThickenMappingSubset::Merge(const VekThickenMappingSubset& other,
                                    const std::function<TopoDS_Face(const TopoDS_Edge&)>& face_along) {
  // A wall from a bottom vertex and one to a top vertex stay apart, in either order. Joined, they
  // would lose both vertices and pair the top edge of one with the bottom edge of the other.
  if (!bottom_vertex.IsNull() && !other.top_vertex.IsNull()) return false;
  if (!top_vertex.IsNull() && !other.bottom_vertex.IsNull()) return false;
  // Two subsets with bottom edges never merge: a side face over several bottom edges has no representation.
  if (!bottom_edges.empty() && !other.bottom_edges.empty()) return false;
  // Two tops make one wall only along the same curve and the same skin face. The first edge of
  // each stands for its whole top in this comparison.
  if (!top_edges.empty() && !other.top_edges.empty()) {
    const TopoDS_Edge& mine = top_edges.front().first;
    const TopoDS_Edge& theirs = other.top_edges.front().first;
    if (!OnOneCurve(mine, theirs) || !face_along(mine).IsSame(face_along(theirs))) return false;
  }
  // The vertex has to go, because CreateSideSurfRep tests it first and would ignore the edge. For
  // example, vertex to t1 followed by edge b to t2 becomes b under t1 and t2. In the opposite
  // order this subset already has its edge and keeps its own origin.
  if (!other.bottom_edges.empty()) {
    bottom_edges.insert(bottom_edges.end(), other.bottom_edges.begin(), other.bottom_edges.end());
    bottom_vertex.Nullify();
    // The side face now stands over the other's bottom edge, and comes from what that edge comes from.
    origin = other.origin;
  }
  if (!other.top_edges.empty()) {
    // Appending keeps the tops in cycle order, on which GetSideVertices depends.
    top_edges.insert(top_edges.end(), other.top_edges.begin(), other.top_edges.end());
    top_vertex.Nullify();
  }
  return true;
}

// Picks the layout from the cells present. A bottom vertex with top edges takes the general layout
// even for a single edge. Otherwise exactly one bottom edge is required: with a top vertex it
// gives the triangular layout, with one top edge the rectangular one, with two the general one.
// The 2 passed as sense of a vertex is never handed out.
std::unique_ptr<VekSideSurfRep> VekThickenMappingSubset::CreateSideSurfRep() const {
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
  // Null for a wall over a bottom vertex; ComputeFaces then names the wall by the vertex's
  // coordinates when it fails.
  rep->origin = origin;
  return rep;
}

/// +1 when the edge runs from `a` to `b`, -1 when from `b` to `a`.
int EdgeOrientation(const TopoDS_Shape& a, const TopoDS_Shape& edge, const TopoDS_Shape& b) {
  // Set to forward first, so the result does not depend on how the edge happens to be oriented in
  // its shape; Along counts on this.
  TopoDS_Vertex first, last;
  TopExp::Vertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), first, last, Standard_True);
  if (first.IsSame(a) && last.IsSame(b)) return 1;
  if (first.IsSame(b) && last.IsSame(a)) return -1;
  FailSideFace(50010, "an edge does not join the two vertices given");
}

/// The representations of one cycle, from bottom position `first` to `end` - 1 (0-based here).
std::vector<std::unique_ptr<VekSideSurfRep>> BuildCycleRepresentations(
    const SkinBorderMapping& mapping, int first, int end, int top_first, int top_end,
    const std::function<TopoDS_Face(const TopoDS_Edge&)>& face_along) {
  const auto top_at = [&](int p) { return mapping.top[p].cell; };
  // Neighbours wrap inside this cycle's own range, because the cells of all cycles lie in one
  // vector. With top_first 4 and top_end 8, the position after 7 is 4 and the one before 4 is 7.
  const auto top_next = [&](int p) { return p + 1 < top_end ? p + 1 : top_first; };
  const auto top_previous = [&](int p) { return p > top_first ? p - 1 : top_end - 1; };
  const auto sense_of_top = [&](int p) {
    return EdgeOrientation(top_at(top_previous(p)), top_at(p), top_at(top_next(p)));
  };
  std::vector<std::unique_ptr<VekSideSurfRep>> reps;
  std::optional<VekThickenMappingSubset> current;
  // Holds back the latest subset until the next one has been refused, so that one wall can grow
  // over several offers. Subsets must be offered in cycle order, as only direct neighbours are
  // compared.
  const auto offer = [&](VekThickenMappingSubset subset) {
    if (current && current->Merge(subset, face_along)) return;
    if (current) reps.push_back(current->CreateSideSurfRep());
    current = std::move(subset);
  };
  // Steps over the vertex positions; p + 1 is the edge that follows and q the vertex at its far
  // end. For a cycle from 0 to 6, p is 0, 2, 4 and q is 2, 4, 0.
  for (int p = first; p < end; p += 2) {
    const int q = p + 2 < end ? p + 2 : first;
    const TopoDS_Shape& cell = mapping.bottom[p + 1].cell;
    if (cell.ShapeType() != TopAbs_EDGE) FailSideFace(50020, "a bottom cell at an edge position is not an edge");
    const TopoDS_Edge edge = TopoDS::Edge(cell);
    const int sense = EdgeOrientation(mapping.bottom[p].cell, edge, mapping.bottom[q].cell);
    // The mapping stores 1-based positions, hence the - 1. The top cells from s to e stand over
    // the bottom vertex.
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
    // Positions run on across cycles, so the offset within this cycle is what goes through Wrap,
    // and top_first is added back afterwards.
    const auto top_from = [&](int from, int k) { return top_first + Wrap(from - top_first + k, nt); };
    // Counting from a top vertex, odd steps land on edges. With a span of 4, k is 1 and 3, giving
    // two walls over the same bottom vertex, which offer may join; a span of 0 gives none. They
    // come before the edge's own wall, as they do along the cycle.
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
    // Vertices and edges alternate from top_first, so an even offset is a vertex: with top_first
    // 4, position 6 is a vertex and 7 an edge.
    if ((s2 - top_first) % 2 == 0) {
      subset.SetEdgeToVertex(edge, sense, TopoDS::Vertex(top_at(s2)));
    } else {
      // Where the edge's image ends at a vertex, its wall reaches the top edges before that vertex: a wall over the
      // edge with no top at all would bound no face.
      std::vector<std::pair<TopoDS_Edge, int>> tops;
      // The bound is inclusive to take in a last cell that is an edge: a span of 2 gives k = 0 and
      // 2, two edges, while a span of 1 ends on a vertex and gives the one edge before it.
      for (int k = 0; k <= Wrap(e2 - s2, nt); k += 2) {
        const int t = top_from(s2, k);
        tops.emplace_back(TopoDS::Edge(top_at(t)), sense_of_top(t));
      }
      subset.SetEdgeToEdges(edge, sense, std::move(tops));
    }
    offer(std::move(subset));
  }
  // The last subset is still held back by offer and would be lost without this.
  if (current) reps.push_back(current->CreateSideSurfRep());
  // Closes the ring. The size is added before 1 is taken away because the index is unsigned: with
  // three walls, the one before 0 is (0 + 3 - 1) % 3 = 2. A lone wall becomes its own neighbour on
  // both sides. The links are plain pointers to the objects owned by this vector, so they survive
  // its being moved but not its destruction.
  for (size_t i = 0; i < reps.size(); ++i) {
    reps[i]->previous = reps[(i + reps.size() - 1) % reps.size()].get();
    reps[i]->next = reps[(i + 1) % reps.size()].get();
  }
  return reps;
}

}  // namespace vek::thick
