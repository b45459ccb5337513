#include <benchmark/benchmark.h>
#include <korvex/thicken/thicken_op.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Pln.hxx>
#include <memory>

#include "kit/modeler.h"

namespace {

constexpr double kCell = 5;

// An n x n grid of square planar faces in z = 0, sewn into one shell, thickened by 2 along +z.
void PlateKorvex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Modeler modeler;
  Modeler::Bodies cells;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      cells.push_back(modeler.Face(modeler.Rectangle({kCell * i, kCell * j, 0}, kCell, kCell)));
  }
  VekBody& plate = modeler.Sew(cells);
  for (auto _ : state) {
    const std::unique_ptr<VekThickenOp> op(VekCreateThickenOp(&modeler.factory, &modeler.top_data, &plate, 0, 2));
    modeler.factory.Remove(&op->RunForResult());
  }
  state.counters["faces"] = n * n;
}

void PlatePeer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BRepBuilderAPI_Sewing sewing;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      sewing.Add(BRepBuilderAPI_MakeFace(gp_Pln(), kCell * i, kCell * (i + 1), kCell * j, kCell * (j + 1)).Face());
    }
  }
  sewing.Perform();
  const TopoDS_Shape plate = sewing.SewedShape();
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid thick;
    thick.MakeThickSolidBySimple(plate, 2);
    benchmark::DoNotOptimize(thick.Shape());
  }
  state.counters["faces"] = n * n;
}

BENCHMARK(PlateKorvex)->Name("thicken/plate/korvex")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatePeer)->Name("thicken/plate/peer")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
