#include <vek/geometry/factory.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepFeat_SplitShape.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IntTools_CommonPrt.hxx>
#include <IntTools_EdgeEdge.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

// A wire that ends inside a face stays in it as inner edges, which no face of ours can hold: they are taken out, and
// the face is left whole there. The wires taken out go to `inner`.
TopoDS_Shape DropInnerWires(const TopoDS_Shape& shape, BRepTools_ReShape& reshape,
                            std::vector<TopoDS_Shape>& inner_wires) {
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    std::vector<TopoDS_Shape> inner;
    for (TopoDS_Iterator wire(face.Current(), false); wire.More(); wire.Next()) {
      bool all_inner = true;
      bool any_inner = false;
      for (TopoDS_Iterator edge(wire.Value(), false); edge.More(); edge.Next()) {
        const TopAbs_Orientation orientation = edge.Value().Orientation();
        const bool is_inner = orientation == TopAbs_INTERNAL || orientation == TopAbs_EXTERNAL;
        all_inner = all_inner && is_inner;
        any_inner = any_inner || is_inner;
      }
      if (wire.Value().Orientation() == TopAbs_INTERNAL || wire.Value().Orientation() == TopAbs_EXTERNAL) {
        all_inner = any_inner = true;
      }
      if (any_inner && !all_inner) vek::occt::FailAlgorithm("a wire ends inside a face, which it does not split");
      if (all_inner) inner.push_back(wire.Value());
    }
    if (inner.empty()) continue;
    for (const TopoDS_Shape& wire : inner) {
      if (std::none_of(inner_wires.begin(), inner_wires.end(), [&](const TopoDS_Shape& w) { return w.IsSame(wire); }))
        inner_wires.push_back(wire);
    }
    TopoDS_Shape whole = face.Current().EmptyCopied();
    BRep_Builder builder;
    for (TopoDS_Iterator wire(face.Current(), false); wire.More(); wire.Next()) {
      if (std::find_if(inner.begin(), inner.end(), [&](const TopoDS_Shape& w) { return w.IsSame(wire.Value()); }) ==
          inner.end())
        builder.Add(whole, wire.Value());
    }
    reshape.Replace(face.Current(), whole);
  }
  return reshape.Apply(shape);
}

/// The splitter keeps pieces of the tools that lie on no face, loose or inside a solid; a body that had no wire gets
/// none.
TopoDS_Shape WithoutLooseTools(const TopoDS_Shape& shape, BRepTools_ReShape& reshape) {
  BRep_Builder builder;
  for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
    bool loose = false;
    for (TopoDS_Iterator part(solid.Current(), false); part.More(); part.Next())
      loose = loose || part.Value().ShapeType() != TopAbs_SHELL;
    if (!loose) continue;
    TopoDS_Shape shells = solid.Current().EmptyCopied();
    for (TopoDS_Iterator part(solid.Current(), false); part.More(); part.Next())
      if (part.Value().ShapeType() == TopAbs_SHELL) builder.Add(shells, part.Value());
    reshape.Replace(solid.Current(), shells);
  }
  TopoDS_Shape cleaned = reshape.Apply(shape);
  if (cleaned.ShapeType() != TopAbs_COMPOUND) return cleaned;
  TopoDS_Compound kept;
  builder.MakeCompound(kept);
  for (TopoDS_Iterator part(cleaned); part.More(); part.Next()) {
    const TopAbs_ShapeEnum type = part.Value().ShapeType();
    if (type == TopAbs_SOLID || type == TopAbs_SHELL || type == TopAbs_FACE || type == TopAbs_COMPSOLID)
      builder.Add(kept, part.Value());
  }
  return kept;
}

/// The edges of inner wires as wires of their own, beside the shape.
TopoDS_Shape WithInternalEdges(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& inner_wires) {
  if (inner_wires.empty()) return shape;
  BRep_Builder builder;
  TopoDS_Compound all;
  builder.MakeCompound(all);
  if (shape.ShapeType() == TopAbs_COMPOUND) {
    for (TopoDS_Iterator part(shape); part.More(); part.Next()) builder.Add(all, part.Value());
  } else {
    builder.Add(all, shape);
  }
  for (const TopoDS_Shape& wire : inner_wires) {
    TopoDS_Shape free = wire.EmptyCopied();
    free.Orientation(TopAbs_FORWARD);
    for (TopoDS_Iterator edge(wire, false); edge.More(); edge.Next())
      builder.Add(free, edge.Value().Oriented(TopAbs_FORWARD));
    builder.Add(all, free);
  }
  return all;
}

// The split of faces by edges that each lie inside one face, in the face's own parameters, with no intersection of the
// edges with the other faces. It serves only where that gives the general split's result: every edge runs inside one
// face, and each end of an edge lies on the border of its face or is shared by another edge; otherwise, and wherever
// the split does not use every edge whole, it gives nothing and the general split runs.
class SplitOnFaces {
 public:
  SplitOnFaces(const TopoDS_Shape& body, const TopTools_ListOfShape& tools, double tolerance)
      : body_(body), tolerance_(tolerance) {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& tool : tools) builder.Add(all, tool);
    tools_ = all;
  }

  // The split body, or nothing when this split cannot stand for the general one.
  std::optional<TopoDS_Shape> Run() {
    try {
      return Split();
    } catch (const Standard_Failure&) {
      split_.reset();
      return std::nullopt;
    }
  }

  // What the split made of a shape of the body or of the tools.
  TopTools_ListOfShape Modified(const TopoDS_Shape& shape) {
    if (!split_) return {};
    if (tool_parts_.Contains(shape)) return copier_.Modified(shape);
    TopTools_ListOfShape images;
    for (const TopoDS_Shape& image : split_->Modified(shape))
      if (!image.IsSame(shape)) images.Append(image);
    return images;
  }

 private:
  std::optional<TopoDS_Shape> Split() {
    if (TopExp_Explorer(tools_, TopAbs_FACE).More()) return std::nullopt;
    if (TopExp_Explorer(tools_, TopAbs_VERTEX, TopAbs_EDGE).More()) return std::nullopt;  // a lone point
    // The splitter leaves the caller's tools as they are: so does this split, which adds p-curves to copies.
    copier_.Perform(tools_);
    TopExp::MapShapes(tools_, tool_parts_);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(copier_.Shape(), TopAbs_EDGE, edges);
    if (edges.IsEmpty()) return std::nullopt;
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(body_, TopAbs_FACE, faces);
    std::vector<Bnd_Box> boxes(faces.Extent());
    for (int i = 1; i <= faces.Extent(); ++i) {
      BRepBndLib::Add(faces(i), boxes[i - 1]);
      boxes[i - 1].Enlarge(tolerance_);
    }
    TopTools_IndexedDataMapOfShapeListOfShape edges_at;
    TopExp::MapShapesAndAncestors(copier_.Shape(), TopAbs_VERTEX, TopAbs_EDGE, edges_at);
    auto split = std::make_unique<BRepFeat_SplitShape>(body_);
    std::vector<TopoDS_Face> face_of(edges.Extent() + 1);
    for (int e = 1; e <= edges.Extent(); ++e) {
      const std::optional<TopoDS_Face> face = FaceOf(TopoDS::Edge(edges(e)), faces, boxes);
      if (!face) return std::nullopt;
      face_of[e] = *face;
    }
    for (int e = 1; e <= edges.Extent(); ++e) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges(e));
      const std::optional<TopoDS_Face> face = face_of[e];
      if (!MeetsOnlyAtEnds(edge, *face, edges, face_of)) return std::nullopt;
      for (const TopoDS_Vertex& end : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)}) {
        if (end.IsNull()) return std::nullopt;
        if (edges_at.FindFromKey(end).Extent() < 2 && !OnBorder(end, *face)) return std::nullopt;
      }
      split->Add(edge, *face);
    }
    split->Build();
    if (!split->IsDone() || split->Shape().IsNull()) return std::nullopt;
    TopTools_IndexedMapOfShape kept;
    TopExp::MapShapes(split->Shape(), TopAbs_EDGE, kept);
    for (int e = 1; e <= edges.Extent(); ++e)
      if (!kept.Contains(edges(e))) return std::nullopt;
    split_ = std::move(split);
    return split_->Shape();
  }

  // The one face that holds the edge's inner points, none if it lies on several or none.
  std::optional<TopoDS_Face> FaceOf(const TopoDS_Edge& edge, const TopTools_IndexedMapOfShape& faces,
                                    const std::vector<Bnd_Box>& boxes) const {
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return std::nullopt;
    std::vector<gp_Pnt> samples;
    for (const double fraction : {0.2, 0.5, 0.8}) samples.push_back(curve->Value(first + fraction * (last - first)));
    std::optional<TopoDS_Face> found;
    for (int i = 1; i <= faces.Extent(); ++i) {
      if (std::any_of(samples.begin(), samples.end(), [&](const gp_Pnt& p) { return boxes[i - 1].IsOut(p); })) continue;
      const bool on = std::all_of(samples.begin(), samples.end(), [&](const gp_Pnt& p) {
        BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(p).Vertex(), faces(i));
        return distance.IsDone() && distance.Value() <= tolerance_;
      });
      if (!on) continue;
      if (found) return std::nullopt;
      found = TopoDS::Face(faces(i));
    }
    return found;
  }

  // Whether the edge meets the other edges on its face, and the face's border, only at its own ends; and the other
  // edges on the face only at their ends too. The general split cuts edges where they cross; this one does not.
  bool MeetsOnlyAtEnds(const TopoDS_Edge& edge, const TopoDS_Face& face, const TopTools_IndexedMapOfShape& edges,
                       const std::vector<TopoDS_Face>& face_of) const {
    Bnd_Box box;
    BRepBndLib::Add(edge, box);
    box.Enlarge(tolerance_);
    const auto at_an_end = [&](const TopoDS_Edge& of, const gp_Pnt& point) {
      for (const TopoDS_Vertex& end : {TopExp::FirstVertex(of), TopExp::LastVertex(of)})
        if (!end.IsNull() && BRep_Tool::Pnt(end).Distance(point) <= tolerance_ + BRep_Tool::Tolerance(end)) return true;
      return false;
    };
    const auto meets_well = [&](const TopoDS_Edge& other, bool other_is_tool) {
      Bnd_Box other_box;
      BRepBndLib::Add(other, other_box);
      if (box.IsOut(other_box)) return true;
      IntTools_EdgeEdge crossing(edge, other);
      crossing.SetFuzzyValue(tolerance_);
      crossing.Perform();
      if (!crossing.IsDone()) return false;
      double first = 0, last = 0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
      for (const IntTools_CommonPrt& common : crossing.CommonParts()) {
        if (common.Type() != TopAbs_VERTEX) return false;
        const gp_Pnt point = curve->Value(common.VertexParameter1());
        if (!at_an_end(edge, point)) return false;
        if (other_is_tool && !at_an_end(other, point)) return false;
      }
      return true;
    };
    for (TopExp_Explorer border(face, TopAbs_EDGE); border.More(); border.Next()) {
      if (BRep_Tool::Degenerated(TopoDS::Edge(border.Current()))) continue;
      if (!meets_well(TopoDS::Edge(border.Current()), false)) return false;
    }
    for (int o = 1; o <= edges.Extent(); ++o) {
      if (edges(o).IsSame(edge) || !face_of[o].IsSame(face)) continue;
      if (!meets_well(TopoDS::Edge(edges(o)), true)) return false;
    }
    return true;
  }

  bool OnBorder(const TopoDS_Vertex& vertex, const TopoDS_Face& face) const {
    TopTools_IndexedMapOfShape borders;
    TopExp::MapShapes(face, TopAbs_EDGE, borders);
    for (int i = 1; i <= borders.Extent(); ++i) {
      BRepExtrema_DistShapeShape to_edge(vertex, borders(i));
      if (to_edge.IsDone() && to_edge.Value() <= tolerance_) return true;
    }
    return false;
  }

  TopoDS_Shape body_;
  TopoDS_Shape tools_;
  TopTools_IndexedMapOfShape tool_parts_;
  double tolerance_;
  BRepBuilderAPI_Copy copier_;
  std::unique_ptr<BRepFeat_SplitShape> split_;
};

}  // namespace

VekHybDisconnect::VekHybDisconnect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                   const VekBody& wires)
    : VekTopOperator(factory, top_data), body_(&body), wires_(&wires) {}

int VekHybDisconnect::RunOperator() {
  if (body_->IsPolyhedral() || wires_->IsPolyhedral()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "only exact bodies can be split along wires");
  }
  if (body_->GetDimension() < 2) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the body has no face to split");
  vek::occt::AlgorithmRun run(Factory(), "split the faces along the wires");
  const TopTools_ListOfShape arguments = run.ToShapes(*body_);
  const TopTools_ListOfShape tools = run.ToShapes(*wires_);
  BRepAlgoAPI_Splitter splitter;
  std::optional<SplitOnFaces> on_faces;
  std::optional<TopoDS_Shape> split;
  if (!intersects_all_faces_ && arguments.Extent() == 1) {
    on_faces.emplace(arguments.First(), tools, Factory().GetResolution());
    split = vek::geometry::Guarded("split the faces along the wires", [&] { return on_faces->Run(); });
  }
  if (!split) {
    on_faces.reset();
    splitter.SetArguments(arguments);
    splitter.SetTools(tools);
    splitter.SetFuzzyValue(Factory().GetResolution());
    splitter.SetNonDestructive(true);
    splitter.SetToFillHistory(GetJournal() != nullptr);
    split = run.Perform(splitter);
  }
  BRepTools_ReShape reshape;
  std::vector<TopoDS_Shape> inner_wires;
  TopoDS_Shape result = DropInnerWires(*split, reshape, inner_wires);
  const std::vector<VekDomain*> domains = body_->GetDomains();
  const bool has_wires =
      std::any_of(domains.begin(), domains.end(), [](const VekDomain* domain) { return domain->GetDimension() < 2; });
  BRepTools_ReShape loose;
  if (!has_wires) result = WithoutLooseTools(result, loose);
  if (reports_internal_edges_) result = WithInternalEdges(result, inner_wires);
  // What the splitter made of a shape, as the reshaping left it.
  const auto reshaped = [&](const TopTools_ListOfShape& images) {
    TopTools_ListOfShape kept;
    for (const TopoDS_Shape& image : images) {
      const TopoDS_Shape value = loose.Value(reshape.Value(image));
      if (!value.IsNull()) kept.Append(value);
    }
    return kept;
  };
  const vek::occt::ShapeHistory history{
      [&](const TopoDS_Shape& shape) {
        return reshaped(on_faces ? on_faces->Modified(shape) : splitter.Modified(shape));
      },
      [&](const TopoDS_Shape& shape) {
        return reshaped(on_faces ? TopTools_ListOfShape() : splitter.Generated(shape));
      }};
  SetResult(&run.ToBody(result, history, GetJournal()));
  return 0;
}

void VekHybDisconnect::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_);
  AddInputBody(wires_);
}

std::unique_ptr<VekHybDisconnect> VekCreateTopDisconnectShell(VekGeoFactory& factory, const VekTopData& top_data,
                                                              const VekBody& body, const VekBody& wires) {
  return std::make_unique<VekHybDisconnect>(factory, top_data, body, wires);
}
