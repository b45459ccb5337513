#include <benchmark/benchmark.h>
#include <korvex/sweep/topological_sweep.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>

#include <cmath>

#include "support/modeler.h"

namespace {

/// Circle i lies at z = 10 i, with the radius 20 + 5 sin(i / 2).
double RingRadius(int i) { return 20 + 5 * std::sin(i / 2.0); }

/// With default options and an implicit spine, from the creation of the operator to the removal of its result.
void LoftRings(benchmark::State& state, int count) {
  Modeler modeler;
  VekListPtrVekGeometry profiles;
  for (int i = 0; i < count; ++i) profiles.Append(&modeler.Circle({0, 0, 10.0 * i}, kZ, RingRadius(i)));
  const VekListPtrVekGeometry guides;
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &guides, &profiles));
  }
}

/// The smooth through-sections of the same circles at the same tolerance.
void ThruSectionsRings(benchmark::State& state, int count) {
  std::vector<TopoDS_Wire> wires;
  for (int i = 0; i < count; ++i) {
    const gp_Ax2 axis({0, 0, 10.0 * i}, {0, 0, 1});
    wires.push_back(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axis, RingRadius(i)))));
  }
  for (auto _ : state) {
    BRepOffsetAPI_ThruSections loft(false, false, 1e-3);
    for (const TopoDS_Wire& wire : wires) loft.AddWire(wire);
    loft.Build();
    if (!loft.IsDone()) state.SkipWithError("the through-sections failed");
  }
}

BENCHMARK_CAPTURE(LoftRings, 25, 25)->Name("sweep/loft25/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoftRings, 100, 100)->Name("sweep/loft100/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThruSectionsRings, 100, 100)->Name("sweep/loft100/peer")->Unit(benchmark::kMillisecond);

}  // namespace
