#include <benchmark/benchmark.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/geometry/curves/curve.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <gp_Circ.hxx>

#include "kit/modeler.h"

namespace {

constexpr double kStairRadius = 5;
constexpr double kStep = 100;

/// Steps of 100 that turn left and right by a right angle in turn.
Modeler::Points StairPoints(int segments) {
  Modeler::Points points = {{0, 0, 0}};
  for (int i = 0; i < segments; ++i) {
    const VekMathPoint& last = points.back();
    points.push_back(i % 2 == 0 ? VekMathPoint{last.x + kStep, last.y, 0} : VekMathPoint{last.x, last.y + kStep, 0});
  }
  return points;
}

/// With default options and a journal, from the creation of the operator to the removal of its result.
void SweepStair(benchmark::State& state, int segments) {
  Modeler modeler;
  VekBody& guide = modeler.Polyline(StairPoints(segments));
  VekBody& profile = modeler.Circle(kOrigin, {1, 0, 0}, kStairRadius);
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
  }
}

/// A tube of 8 round a right corner whose take-back runs past a smooth vertex 7 before it and past one 3 after it:
/// the cut is carried across both onto the faces beyond.
void SweepCarriedCorner(benchmark::State& state) {
  Modeler modeler;
  VekBody& guide = modeler.Polyline({{0, 0, 0}, {13, 0, 0}, {20, 0, 0}, {20, 3, 0}, {20, 20, 0}});
  VekBody& profile = modeler.Circle(kOrigin, {1, 0, 0}, 8);
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
  }
}

/// The pipe shell with right corners.
void PipeStair(benchmark::State& state, int segments) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const VekMathPoint& point : StairPoints(segments)) polygon.Add({point.x, point.y, point.z});
  const TopoDS_Wire guide = polygon.Wire();
  const TopoDS_Wire profile =
      BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ({{0, 0, 0}, {1, 0, 0}}, kStairRadius)));
  for (auto _ : state) {
    BRepOffsetAPI_MakePipeShell pipe(guide);
    pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
    pipe.Add(profile);
    pipe.Build();
    if (!pipe.IsDone()) state.SkipWithError("the pipe shell failed");
  }
}

BENCHMARK_CAPTURE(SweepStair, 25, 25)->Name("sweep/stair25/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepStair, 100, 100)->Name("sweep/stair100/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipeStair, 100, 100)->Name("sweep/stair100/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(SweepCarriedCorner)->Name("sweep/carriedcorner/korvex")->Unit(benchmark::kMillisecond);

}  // namespace
