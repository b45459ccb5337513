#include <vek/base/output.h>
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
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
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
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/occt/guard.h"
#include "modeling/split/pcurve_on_face.h"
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
    // The wires keep the orientation they have in the face: the builder would turn each one added to a reversed face
    // the other way, and the face's boundary with it, so the face is rebuilt forward and given its orientation after.
    const TopoDS_Shape forward = face.Current().Oriented(TopAbs_FORWARD);
    TopoDS_Shape whole = forward.EmptyCopied();
    BRep_Builder builder;
    for (TopoDS_Iterator wire(forward, false); wire.More(); wire.Next()) {
      if (std::find_if(inner.begin(), inner.end(), [&](const TopoDS_Shape& w) { return w.IsSame(wire.Value()); }) ==
          inner.end())
        builder.Add(whole, wire.Value());
    }
    whole.Orientation(face.Current().Orientation());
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
    // built forward, as the builder turns what is added to a reversed shape
    const TopoDS_Shape forward = solid.Current().Oriented(TopAbs_FORWARD);
    TopoDS_Shape shells = forward.EmptyCopied();
    for (TopoDS_Iterator part(forward, false); part.More(); part.Next())
      if (part.Value().ShapeType() == TopAbs_SHELL) builder.Add(shells, part.Value());
    shells.Orientation(solid.Current().Orientation());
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

// The largest distance, at evenly spread parameters, between an edge's curve and its p-curve on a face; none where the
// edge has no curve or no p-curve there.
std::optional<double> GapOnFace(const TopoDS_Edge& edge, const TopoDS_Face& face, int steps) {
  double first = 0, last = 0, low = 0, high = 0;
  const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
  const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, low, high);
  if (curve.IsNull() || pcurve.IsNull()) return std::nullopt;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  double largest = 0;
  for (int k = 0; k <= steps; ++k) {
    const gp_Pnt2d uv = pcurve->Value(low + (high - low) * k / steps);
    largest =
        std::max(largest, surface->Value(uv.X(), uv.Y()).Distance(curve->Value(first + (last - first) * k / steps)));
  }
  return largest;
}

// Whether a new p-curve of an edge on a face, moved by whole periods of the surface onto the old one, begins and ends
// where the old one does, so that the face's boundary stays closed in its parameters.
bool EndsAsBefore(const Handle(Geom2d_Curve) & pcurve, double first, double last, const TopoDS_Edge& edge,
                  const TopoDS_Face& face) {
  double low = 0, high = 0;
  const Handle(Geom2d_Curve) old = BRep_Tool::CurveOnSurface(edge, face, low, high);
  if (old.IsNull()) return true;
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  const gp_Pnt2d start = pcurve->Value(first), old_start = old->Value(low);
  gp_Vec2d shift(0, 0);
  if (surface->IsUPeriodic())
    shift.SetX(surface->UPeriod() * std::round((old_start.X() - start.X()) / surface->UPeriod()));
  if (surface->IsVPeriodic())
    shift.SetY(surface->VPeriod() * std::round((old_start.Y() - start.Y()) / surface->VPeriod()));
  pcurve->Translate(shift);
  const double slack = 1e-6 * std::max(1.0, old_start.Distance(old->Value(high)));
  return pcurve->Value(first).Distance(old_start) <= slack && pcurve->Value(last).Distance(old->Value(high)) <= slack;
}

// The general splitter projects a p-curve of its own for each piece of a tool on a face, and widens the piece's
// tolerance where that strays from it, rather than failing. Such a piece gets a p-curve that follows it as closely as
// those of the split in the faces' own parameters; where none can be made, a split whose new edges leave their faces
// by more than the resolution is no split. Where a tool runs along an edge of the body, that edge is kept, and is not
// judged here.
void MakeCutsFollowTheirFaces(BRepAlgoAPI_Splitter& splitter, const TopTools_ListOfShape& arguments,
                              const TopTools_ListOfShape& tools, const TopoDS_Shape& result, double resolution) {
  const auto images_of_edges = [&](const TopTools_ListOfShape& shapes) {
    TopTools_IndexedMapOfShape edges, images;
    for (const TopoDS_Shape& shape : shapes) TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
      const TopTools_ListOfShape& modified = splitter.Modified(edges(i));
      if (modified.IsEmpty() && !splitter.IsDeleted(edges(i))) images.Add(edges(i));
      for (const TopoDS_Shape& image : modified) images.Add(image);
    }
    return images;
  };
  const TopTools_IndexedMapOfShape old_edges = images_of_edges(arguments);
  TopTools_IndexedMapOfShape cuts;
  const TopTools_IndexedMapOfShape of_tools = images_of_edges(tools);
  for (int i = 1; i <= of_tools.Extent(); ++i)
    if (!old_edges.Contains(of_tools(i))) cuts.Add(of_tools(i));
  constexpr int kSteps = 200;
  for (TopExp_Explorer face(result, TopAbs_FACE); face.More(); face.Next()) {
    for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
      if (!cuts.Contains(edge.Current())) continue;
      const TopoDS_Edge& cut = TopoDS::Edge(edge.Current());
      const TopoDS_Face& on = TopoDS::Face(face.Current());
      std::optional<double> gap = GapOnFace(cut, on, kSteps);
      if (gap && *gap <= resolution) continue;
      // a seam has two p-curves on its face, which would have to be made as one
      double first = 0, last = 0, found = 0;
      const Handle(Geom_Curve) curve = BRep_Tool::Curve(cut, first, last);
      if (!curve.IsNull() && !BRep_Tool::IsClosed(cut, on)) {
        const Handle(Geom2d_Curve) pcurve = vek::split::PCurveOnFace(curve, first, last, on, 1e-3 * resolution, found);
        if (!pcurve.IsNull() && EndsAsBefore(pcurve, first, last, cut, on)) {
          BRep_Builder().UpdateEdge(cut, pcurve, on, BRep_Tool::Tolerance(cut));
          gap = GapOnFace(cut, on, kSteps);
        }
      }
      if (!gap || *gap > resolution)
        vek::occt::FailAlgorithm("a wire that splits a face strays from it by more than the resolution", on);
    }
  }
}

// The number of faces that an edge bounds in each shell that it lies on, loose faces counted as one shell: the first
// count that is not 2, or 2 when every one is.
int FacesOfEdgePerShell(const std::vector<TopoDS_Face>& faces,
                        const TopTools_IndexedDataMapOfShapeListOfShape& shells_of) {
  std::vector<std::pair<TopoDS_Shape, int>> counts;  // by shell; a null shell for loose faces
  const auto count = [&](const TopoDS_Shape& shell) {
    const auto found =
        std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first.IsSame(shell); });
    if (found == counts.end()) {
      counts.emplace_back(shell, 1);
    } else {
      ++found->second;
    }
  };
  for (const TopoDS_Face& face : faces) {
    const int index = shells_of.FindIndex(face);
    if (index == 0 || shells_of(index).IsEmpty()) {
      count(TopoDS_Shape());
      continue;
    }
    std::vector<TopoDS_Shape> shells;
    for (const TopoDS_Shape& shell : shells_of(index))
      if (std::none_of(shells.begin(), shells.end(), [&](const TopoDS_Shape& s) { return s.IsSame(shell); }))
        shells.push_back(shell);
    for (const TopoDS_Shape& shell : shells) count(shell);
  }
  for (const auto& [shell, number] : counts)
    if (number != 2) return number;
  return 2;
}

// Whether every edge on a face of the split that is none of `old_edges` bounds two faces of each shell that it lies
// on, and lies on each face within `resolution` along its p-curve there; fails otherwise. Solids that touch along a
// face are cut there by one edge, which bounds two faces of each.
void RequireSoundCuts(const TopoDS_Shape& result, const TopTools_IndexedMapOfShape& old_edges, double resolution) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of, shells_of;
  TopExp::MapShapesAndAncestors(result, TopAbs_EDGE, TopAbs_FACE, faces_of);
  TopExp::MapShapesAndAncestors(result, TopAbs_FACE, TopAbs_SHELL, shells_of);
  constexpr int kSteps = 200;
  for (int i = 1; i <= faces_of.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(faces_of.FindKey(i));
    if (old_edges.Contains(edge) || BRep_Tool::Degenerated(edge)) continue;
    std::vector<TopoDS_Face> faces;
    for (const TopoDS_Shape& face : faces_of(i))
      if (std::none_of(faces.begin(), faces.end(), [&](const TopoDS_Face& f) { return f.IsSame(face); }))
        faces.push_back(TopoDS::Face(face));
    if (faces.empty()) continue;  // an inner edge kept beside the faces
    const int per_shell = FacesOfEdgePerShell(faces, shells_of);
    if (per_shell != 2) {
      vek::occt::FailAlgorithm(
          "the split is torn: a new edge bounds " + std::to_string(per_shell) + " faces of one shell", faces.front());
    }
    for (const TopoDS_Face& face : faces) {
      const std::optional<double> gap = GapOnFace(edge, face, kSteps);
      if (!gap || *gap > resolution)
        vek::occt::FailAlgorithm("a wire that splits a face strays from it by more than the resolution", face);
    }
  }
}

// Edges that each lie inside a known face of the body cut it in its own parameters: nothing is intersected with the
// other faces. Each edge gets a p-curve on its face first, so that the split projects nothing. This serves only where
// it gives what intersecting everything gives: the edges meet one another and the borders of their faces only at their
// ends, and each end is shared by another edge or lies on the border. Otherwise, and wherever the split does not keep
// every edge whole, it gives nothing.
class SplitInFaces {
 public:
  struct Cut {
    TopoDS_Edge edge;  ///< a tool edge as exported
    TopoDS_Face face;  ///< the face of the body that it lies inside
  };

  SplitInFaces(const TopoDS_Shape& body, const TopTools_ListOfShape& tools, double resolution)
      : body_(body), resolution_(resolution) {
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& tool : tools) builder.Add(all, tool);
    tools_ = all;
  }

  std::optional<TopoDS_Shape> Run(const std::vector<Cut>& cuts) {
    try {
      return Split(cuts);
    } catch (const Standard_Failure&) {
      split_.reset();
      return std::nullopt;
    }
  }

  /// The copies of the tools, each edge with its p-curve on its face, once every edge has one; null otherwise.
  TopoDS_Shape ToolsWithPCurves() { return with_pcurves_ ? copier_.Shape() : TopoDS_Shape(); }
  /// The copy of a shape of the tools; the shape itself when it is none of theirs.
  TopoDS_Shape CopyOf(const TopoDS_Shape& shape) const {
    return tool_parts_.Contains(shape) ? copier_.ModifiedShape(shape) : shape;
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
  std::optional<TopoDS_Shape> Split(const std::vector<Cut>& cuts) {
    if (cuts.empty() || TopExp_Explorer(tools_, TopAbs_FACE).More()) return std::nullopt;
    if (TopExp_Explorer(tools_, TopAbs_VERTEX, TopAbs_EDGE).More()) return std::nullopt;  // a lone point
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(body_, TopAbs_FACE, faces);
    // The splitter leaves the caller's tools as they are, and so does this split, which adds p-curves to copies that
    // share the curves.
    copier_.Perform(tools_, false);
    TopExp::MapShapes(tools_, tool_parts_);
    std::vector<Cut> copies;
    TopTools_IndexedMapOfShape edges;
    std::vector<PCurveEnd> ends;
    for (const Cut& cut : cuts) {
      if (!faces.Contains(cut.face) || !copier_.IsDone()) return std::nullopt;
      const TopoDS_Edge copy = TopoDS::Edge(copier_.ModifiedShape(cut.edge));
      if (edges.Contains(copy)) return std::nullopt;
      edges.Add(copy);
      copies.push_back({copy, cut.face});
      if (!AddPCurve(copy, cut.face, ends) || !RunsInside(copy, cut.face)) return std::nullopt;
    }
    TopTools_IndexedMapOfShape all_edges;
    TopExp::MapShapes(copier_.Shape(), TopAbs_EDGE, all_edges);
    with_pcurves_ = all_edges.Extent() == edges.Extent();
    if (all_edges.Extent() != edges.Extent()) return std::nullopt;
    TopTools_IndexedDataMapOfShapeListOfShape edges_at;
    TopExp::MapShapesAndAncestors(copier_.Shape(), TopAbs_VERTEX, TopAbs_EDGE, edges_at);
    auto split = std::make_unique<BRepFeat_SplitShape>(body_);
    // The splitter joins a free end to the border only within the end's tolerance: an end within the resolution of
    // the border gets one that bridges its gap, as the general splitter's fuzzy value does. The copies go back to
    // their own tolerances when this split gives nothing, since the general splitter may be given them.
    WidenedEnds widened;
    for (const Cut& cut : copies) {
      if (!MeetsOnlyAtEnds(cut, copies)) return std::nullopt;
      for (const TopoDS_Vertex& end : {TopExp::FirstVertex(cut.edge), TopExp::LastVertex(cut.edge)}) {
        if (end.IsNull()) return std::nullopt;
        if (edges_at.FindFromKey(end).Extent() >= 2) continue;
        const std::optional<double> gap = GapToBorder(end, cut.face);
        if (!gap) return std::nullopt;
        if (*gap > BRep_Tool::Tolerance(end)) widened.Widen(end, 1.2 * *gap);
      }
      split->Add(cut.edge, cut.face);
    }
    split->Build();
    if (!split->IsDone() || split->Shape().IsNull()) return std::nullopt;
    TopTools_IndexedMapOfShape kept;
    TopExp::MapShapes(split->Shape(), TopAbs_EDGE, kept);
    for (int e = 1; e <= edges.Extent(); ++e)
      if (!kept.Contains(edges(e))) return std::nullopt;
    // The splitter may leave a line with a p-curve that no longer follows it.
    for (TopExp_Explorer face(split->Shape(), TopAbs_FACE); face.More(); face.Next())
      for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next())
        if (edges.Contains(edge.Current()) && !Follows(TopoDS::Edge(edge.Current()), TopoDS::Face(face.Current())))
          return std::nullopt;
    widened.Keep();
    split_ = std::move(split);
    return split_->Shape();
  }

  // Vertices whose tolerance was raised, and what it was; put back on the way out unless kept.
  class WidenedEnds {
   public:
    WidenedEnds() = default;
    WidenedEnds(const WidenedEnds&) = delete;
    WidenedEnds& operator=(const WidenedEnds&) = delete;
    ~WidenedEnds() {
      for (const auto& [vertex, tolerance] : old_)
        Handle(BRep_TVertex)::DownCast(vertex.TShape())->Tolerance(tolerance);
    }
    void Widen(const TopoDS_Vertex& vertex, double tolerance) {
      const double old = BRep_Tool::Tolerance(vertex);
      if (!(tolerance > old)) return;
      if (std::none_of(old_.begin(), old_.end(), [&](const auto& entry) { return entry.first.IsSame(vertex); }))
        old_.emplace_back(vertex, old);
      BRep_Builder().UpdateVertex(vertex, tolerance);
    }
    void Keep() { old_.clear(); }

   private:
    std::vector<std::pair<TopoDS_Vertex, double>> old_;
  };

  // The ends of the p-curves made so far: where in space, on which face, and at which parameters of its surface.
  struct PCurveEnd {
    gp_Pnt point;
    TopoDS_Face face;
    gp_Pnt2d uv;
  };

  // The edge's p-curve on its face, within a thousandth of the resolution; false when it has none. Its start is found
  // from the end of one made before that lies within the resolution of it, as along a chain of cuts.
  bool AddPCurve(const TopoDS_Edge& edge, const TopoDS_Face& face, std::vector<PCurveEnd>& ends) const {
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return false;
    const gp_Pnt start = curve->Value(first);
    std::optional<gp_Pnt2d> near;
    for (const PCurveEnd& end : ends)
      if (end.face.IsSame(face) && end.point.Distance(start) <= resolution_) near = end.uv;
    double gap = 0;
    const Handle(Geom2d_Curve) pcurve =
        vek::split::PCurveOnFace(curve, first, last, face, 1e-3 * resolution_, gap, near);
    if (pcurve.IsNull()) return false;
    BRep_Builder().UpdateEdge(edge, pcurve, face, std::max(BRep_Tool::Tolerance(edge), 1.2 * gap));
    ends.push_back({start, face, pcurve->Value(first)});
    ends.push_back({curve->Value(last), face, pcurve->Value(last)});
    return true;
  }

  // Whether the edge's p-curve on the face lies within a thousandth of the resolution of its curve at evenly spread
  // parameters, as the p-curves made for the lines do.
  bool Follows(const TopoDS_Edge& edge, const TopoDS_Face& face) const {
    const std::optional<double> gap = GapOnFace(edge, face, 64);
    return gap && *gap <= 1e-3 * resolution_;
  }

  // Whether the middle of the edge lies inside its face, by its p-curve there: an edge on the face's surface that lies
  // beyond the face's border cuts nothing of it.
  bool RunsInside(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull()) return false;
    std::unique_ptr<BRepTopAdaptor_FClass2d>& classifier = classifiers_[face.TShape().get()];
    if (!classifier) classifier = std::make_unique<BRepTopAdaptor_FClass2d>(face, 1e-9);
    return classifier->Perform(pcurve->Value((first + last) / 2)) == TopAbs_IN;
  }

  // Whether the edge meets the other edges on its face, and the face's border, only at its own ends; and the other
  // edges on the face only at their ends too. The general split cuts edges where they cross; this one does not.
  bool MeetsOnlyAtEnds(const Cut& cut, const std::vector<Cut>& cuts) const {
    const TopoDS_Edge& edge = cut.edge;
    Bnd_Box box;
    BRepBndLib::Add(edge, box);
    box.Enlarge(resolution_);
    const auto at_an_end = [&](const TopoDS_Edge& of, const gp_Pnt& point) {
      for (const TopoDS_Vertex& end : {TopExp::FirstVertex(of), TopExp::LastVertex(of)})
        if (!end.IsNull() && BRep_Tool::Pnt(end).Distance(point) <= resolution_ + BRep_Tool::Tolerance(end))
          return true;
      return false;
    };
    const auto meets_well = [&](const TopoDS_Edge& other, bool other_is_tool) {
      Bnd_Box other_box;
      BRepBndLib::Add(other, other_box);
      if (box.IsOut(other_box)) return true;
      IntTools_EdgeEdge crossing(edge, other);
      crossing.SetFuzzyValue(resolution_);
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
    for (TopExp_Explorer border(cut.face, TopAbs_EDGE); border.More(); border.Next()) {
      if (BRep_Tool::Degenerated(TopoDS::Edge(border.Current()))) continue;
      if (!meets_well(TopoDS::Edge(border.Current()), false)) return false;
    }
    for (const Cut& other : cuts) {
      if (other.edge.IsSame(edge) || !other.face.IsSame(cut.face)) continue;
      if (!meets_well(other.edge, true)) return false;
    }
    return true;
  }

  // The distance from the vertex to the nearest edge of the face's border; empty when it is beyond the resolution.
  std::optional<double> GapToBorder(const TopoDS_Vertex& vertex, const TopoDS_Face& face) const {
    const gp_Pnt point = BRep_Tool::Pnt(vertex);
    std::optional<double> nearest;
    for (TopExp_Explorer border(face, TopAbs_EDGE); border.More(); border.Next()) {
      Bnd_Box box;
      BRepBndLib::Add(border.Current(), box);
      box.Enlarge(resolution_);
      if (box.IsOut(point)) continue;
      BRepExtrema_DistShapeShape to_edge(vertex, border.Current());
      if (to_edge.IsDone() && to_edge.Value() <= resolution_ && !(nearest && *nearest <= to_edge.Value()))
        nearest = to_edge.Value();
    }
    return nearest;
  }

  TopoDS_Shape body_;
  TopoDS_Shape tools_;
  TopTools_IndexedMapOfShape tool_parts_;
  bool with_pcurves_ = false;
  double resolution_;
  BRepBuilderAPI_Copy copier_;
  std::unique_ptr<BRepFeat_SplitShape> split_;
  std::unordered_map<const TopoDS_TShape*, std::unique_ptr<BRepTopAdaptor_FClass2d>> classifiers_;  // by face
};

}  // namespace

VekHybDisconnect::VekHybDisconnect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                   const VekBody& wires)
    : VekTopOperator(factory, top_data), body_(&body), wires_(&wires) {}

int VekHybDisconnect::RunOperator() {
  refused_face_ = nullptr;
  if (body_->IsPolyhedral() || wires_->IsPolyhedral()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "only exact bodies can be split along wires");
  }
  if (body_->GetDimension() < 2) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the body has no face to split");
  vek::occt::AlgorithmRun run(Factory(), "split the faces along the wires");
  // The body is one argument: its domains are split by the wires only, not by one another where they overlap.
  TopTools_ListOfShape arguments;
  arguments.Append(run.ToShape(*body_));
  const TopTools_ListOfShape tools = run.ToShapes(*wires_);
  std::optional<SplitInFaces> in_faces;
  std::optional<TopoDS_Shape> split;
  const std::vector<VekEdge*> wire_edges = wires_->GetEdges();
  if (arguments.Extent() == 1 && faces_of_wire_edges_.size() == wire_edges.size() &&
      std::none_of(faces_of_wire_edges_.begin(), faces_of_wire_edges_.end(), [](const VekFace* f) { return !f; })) {
    std::vector<SplitInFaces::Cut> cuts;
    for (size_t i = 0; i < wire_edges.size(); ++i) {
      if (!body_->Contains(*faces_of_wire_edges_[i])) break;
      cuts.push_back({TopoDS::Edge(run.ToShape(*wire_edges[i])), TopoDS::Face(run.ToShape(*faces_of_wire_edges_[i]))});
    }
    if (cuts.size() == wire_edges.size()) {
      in_faces.emplace(arguments.First(), tools, Factory().GetResolution());
      split = vek::geometry::Guarded("split the faces along the wires", [&] { return in_faces->Run(cuts); });
    }
  }
  BRepAlgoAPI_Splitter splitter;
  if (split) VekNoxOutput::GetOut() << "Split along wires: each face cut in its own parameters\n";
  // Where each face could not be cut in its own parameters but every edge got a p-curve on its face, the general
  // splitter is given those copies: it keeps a p-curve that an edge has on a face rather than projecting its own.
  std::optional<SplitInFaces> copies;
  // What the general splitter made of a shape of the body or of the tools, through the tools' copies if it had them.
  const auto modified_by_splitter = [&](const TopoDS_Shape& shape) {
    if (!copies) return splitter.Modified(shape);
    const TopoDS_Shape copy = copies->CopyOf(shape);
    if (copy.IsSame(shape)) return splitter.Modified(shape);
    TopTools_ListOfShape images = splitter.Modified(copy);
    if (images.IsEmpty() && !splitter.IsDeleted(copy)) images.Append(copy);
    return images;
  };
  BRepTools_ReShape reshape;
  BRepTools_ReShape loose;
  // The face of the body that a face of the split, before or after the reshaping, comes from; null if none.
  const auto face_of_body = [&](const TopoDS_Shape& failed) -> const VekFace* {
    for (VekFace* face : body_->GetFaces()) {
      const TopoDS_Shape shape = run.ToShape(*face);
      TopTools_ListOfShape images = in_faces ? in_faces->Modified(shape) : modified_by_splitter(shape);
      images.Append(shape);
      for (const TopoDS_Shape& image : images) {
        if (image.IsSame(failed) || loose.Value(reshape.Value(image)).IsSame(failed)) return face;
      }
    }
    return nullptr;
  };
  // A check that fails on a face of the split keeps the face of the body that it comes from.
  const auto naming_the_face = [&](auto&& check) {
    try {
      check();
    } catch (const VekException& caught) {
      const TopoDS_Face failed = vek::occt::FailedFaceOf(caught.Error());
      if (!failed.IsNull()) refused_face_ = face_of_body(failed);
      throw;
    }
  };
  if (!split) {
    TopTools_ListOfShape general_tools = tools;
    if (in_faces && !in_faces->ToolsWithPCurves().IsNull()) {
      copies = std::move(in_faces);
      general_tools.Clear();
      general_tools.Append(copies->ToolsWithPCurves());
    }
    in_faces.reset();
    splitter.SetArguments(arguments);
    splitter.SetTools(general_tools);
    splitter.SetFuzzyValue(Factory().GetResolution());
    splitter.SetNonDestructive(true);
    splitter.SetToFillHistory(true);  // the new edges are checked by it
    split = run.Perform(splitter);
    naming_the_face(
        [&] { MakeCutsFollowTheirFaces(splitter, arguments, general_tools, *split, Factory().GetResolution()); });
  }
  std::vector<TopoDS_Shape> inner_wires;
  TopoDS_Shape result = DropInnerWires(*split, reshape, inner_wires);
  const std::vector<VekDomain*> domains = body_->GetDomains();
  const bool has_wires =
      std::any_of(domains.begin(), domains.end(), [](const VekDomain* domain) { return domain->GetDimension() < 2; });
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
        return reshaped(in_faces ? in_faces->Modified(shape) : modified_by_splitter(shape));
      },
      [&](const TopoDS_Shape& shape) {
        return reshaped(in_faces ? TopTools_ListOfShape() : splitter.Generated(copies ? copies->CopyOf(shape) : shape));
      }};
  {
    // Either way, the edges that the split made, those that come from no edge of the body, each separate two faces
    // and follow them within the resolution; otherwise the split is torn, and no result.
    TopTools_IndexedMapOfShape old_edges;
    for (const TopoDS_Shape& argument : arguments) {
      TopTools_IndexedMapOfShape edges;
      TopExp::MapShapes(argument, TopAbs_EDGE, edges);
      for (int i = 1; i <= edges.Extent(); ++i) {
        old_edges.Add(loose.Value(reshape.Value(edges(i))));
        for (const TopoDS_Shape& image : history.modified(edges(i))) old_edges.Add(image);
      }
    }
    naming_the_face([&] { RequireSoundCuts(result, old_edges, Factory().GetResolution()); });
  }
  naming_the_face([&] { SetResult(&run.ToBody(result, history, GetJournal())); });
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
