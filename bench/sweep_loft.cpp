#include <benchmark/benchmark.h>
#include <korvex/sweep/topological_sweep.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>

#include <array>
#include <cmath>
#include <vector>

#include "kit/modeler.h"

namespace {

/// Circle i lies at z = 10 i, with the radius 20 + 5 sin(i / 2).
double RingRadius(int i) { return 20 + 5 * std::sin(i / 2.0); }

/// With default options and an implicit spine, from the creation of the operator to the removal of its result. Each
/// run lofts new circles, as a caller's single loft does: nothing found on the curves of an earlier run is at hand.
void LoftRings(benchmark::State& state, int count) {
  Modeler modeler;
  const VekListPtrVekGeometry guides;
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    state.PauseTiming();
    VekListPtrVekGeometry profiles;
    for (int i = 0; i < count; ++i) profiles.Append(&modeler.Circle({0, 0, 10.0 * i}, kZ, RingRadius(i)));
    modeler.journal.Clear();
    state.ResumeTiming();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &guides, &profiles));
  }
}

/// The smooth through-sections of the same circles at the same tolerance, on new wires in each run: builds on the same
/// wires take longer and longer.
void ThruSectionsRings(benchmark::State& state, int count) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TopoDS_Wire> wires;
    for (int i = 0; i < count; ++i) {
      const gp_Ax2 axis({0, 0, 10.0 * i}, {0, 0, 1});
      wires.push_back(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(axis, RingRadius(i)))));
    }
    state.ResumeTiming();
    BRepOffsetAPI_ThruSections loft(false, false, 1e-3);
    for (const TopoDS_Wire& wire : wires) loft.AddWire(wire);
    loft.Build();
    if (!loft.IsDone()) state.SkipWithError("the through-sections failed");
  }
}

/// The poles of the Bezier B, scaled about its start by `scale`, at height z.
std::vector<VekMathPoint> BezierPoles(double scale, double z) {
  return {{0, 0, z}, {30 * scale, 0, z}, {50 * scale, 30 * scale, z}, {80 * scale, 30 * scale, z}};
}

/// B, 1.2 B and B, 20 apart.
constexpr std::array<std::pair<double, double>, 3> kBeziers = {{{1, 0}, {1.2, 20}, {1, 40}}};

/// New curves in each run, as for the rings.
void LoftBeziers(benchmark::State& state) {
  Modeler modeler;
  const VekListPtrVekGeometry guides;
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    state.PauseTiming();
    VekListPtrVekGeometry profiles;
    for (const auto& [scale, z] : kBeziers) profiles.Append(&modeler.Bezier(BezierPoles(scale, z)));
    modeler.journal.Clear();
    state.ResumeTiming();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &guides, &profiles));
  }
}

/// New wires in each run, as for the rings.
void ThruSectionsBeziers(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TopoDS_Wire> wires;
    for (const auto& [scale, z] : kBeziers) {
      const std::vector<VekMathPoint> poles = BezierPoles(scale, z);
      TColgp_Array1OfPnt array(1, int(poles.size()));
      for (std::size_t i = 0; i < poles.size(); ++i)
        array.SetValue(int(i) + 1, gp_Pnt(poles[i].x, poles[i].y, poles[i].z));
      wires.push_back(
          BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(Handle(Geom_BezierCurve)(new Geom_BezierCurve(array)))));
    }
    state.ResumeTiming();
    BRepOffsetAPI_ThruSections loft(false, false, 1e-3);
    for (const TopoDS_Wire& wire : wires) loft.AddWire(wire);
    loft.Build();
    if (!loft.IsDone()) state.SkipWithError("the through-sections failed");
  }
}

BENCHMARK_CAPTURE(LoftRings, 2, 2)->Name("sweep/loft2/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThruSectionsRings, 2, 2)->Name("sweep/loft2/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(LoftBeziers)->Name("sweep/loft3bezier/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(ThruSectionsBeziers)->Name("sweep/loft3bezier/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoftRings, 25, 25)->Name("sweep/loft25/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoftRings, 100, 100)->Name("sweep/loft100/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThruSectionsRings, 100, 100)->Name("sweep/loft100/peer")->Unit(benchmark::kMillisecond);

}  // namespace
