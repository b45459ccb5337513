#include <vek/geometry/factory.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Splitter.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

// A wire that ends inside a face would stay in it as an inner edge, which no face of ours can hold.
void RequireNoInnerEdges(TopoDS_Shape& shape) {
  for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) {
    for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
      const TopAbs_Orientation orientation = edge.Current().Orientation();
      if (orientation == TopAbs_INTERNAL || orientation == TopAbs_EXTERNAL) {
        vek::occt::FailAlgorithm("a wire ends inside a face, which it does not split");
      }
    }
  }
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
  TopoDS_Shape result = run.Perform(splitter);
  RequireNoInnerEdges(result);
  const vek::occt::ShapeHistory history{[&](const TopoDS_Shape& shape) { return splitter.Modified(shape); },
                                        [&](const TopoDS_Shape& shape) { return splitter.Generated(shape); }};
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
