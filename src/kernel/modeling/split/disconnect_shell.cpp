#include <vek/geometry/factory.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <algorithm>
#include <vector>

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
  BRepAlgoAPI_Splitter splitter;
  splitter.SetArguments(run.ToShapes(*body_));
  splitter.SetTools(run.ToShapes(*wires_));
  splitter.SetFuzzyValue(Factory().GetResolution());
  splitter.SetNonDestructive(true);
  splitter.SetToFillHistory(GetJournal() != nullptr);
  BRepTools_ReShape reshape;
  std::vector<TopoDS_Shape> inner_wires;
  TopoDS_Shape result = DropInnerWires(run.Perform(splitter), reshape, inner_wires);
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
  const vek::occt::ShapeHistory history{[&](const TopoDS_Shape& shape) { return reshaped(splitter.Modified(shape)); },
                                        [&](const TopoDS_Shape& shape) { return reshaped(splitter.Generated(shape)); }};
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
