#include <benchmark/benchmark.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/geometry/curves/curve.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/replay/replay.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "kit/modeler.h"

namespace {

constexpr double kTubeRadius = 5;

/// Radius 50 and pitch 20, by 24 points a turn.
Modeler::Points HelixPoints(int turns) {
  constexpr int kPointsPerTurn = 24;
  Modeler::Points points;
  for (int i = 0; i <= kPointsPerTurn * turns; ++i) {
    const double turn = double(i) / kPointsPerTurn;
    points.push_back({50 * std::cos(2 * kPi * turn), 50 * std::sin(2 * kPi * turn), 20 * turn});
  }
  return points;
}

/// Forgets the peak of the resident memory, so that the next reading is that of what runs from now on.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// The peak of the resident memory since the last reset, in megabytes; 0 where the system does not tell.
double PeakMemoryMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

/// With default options and a journal, from the creation of the operator to the removal of its result.
void SweepHelix(benchmark::State& state, int turns) {
  Modeler modeler;
  VekBody& guide = modeler.Spline(HelixPoints(turns));
  const VekCurve& curve = Modeler::CurveOf(guide);
  VekBody& profile = modeler.Circle(curve.GetStartPoint(), curve.EvalTangent(curve.GetLimits().low), kTubeRadius);
  ResetPeakMemory();
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
  }
  state.counters["peak_MB"] = PeakMemoryMegabytes();
}

/// The same with a record open, which writes the sweep's definition at each run.
void SweepHelixRecorded(benchmark::State& state, int turns) {
  Modeler modeler;
  VekBody& guide = modeler.Spline(HelixPoints(turns));
  const VekCurve& curve = Modeler::CurveOf(guide);
  VekBody& profile = modeler.Circle(curve.GetStartPoint(), curve.EvalTangent(curve.GetLimits().low), kTubeRadius);
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    const VekNoxReplayRecord record;
    Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
    benchmark::DoNotOptimize(record.GetBytes().size());
  }
}

/// The pipe shell in Frenet mode; in its default mode it fails.
void PipeHelix(benchmark::State& state, int turns) {
  const Modeler::Points points = HelixPoints(turns);
  const Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, static_cast<int>(points.size()));
  for (int rank = 1; const VekMathPoint& point : points) through->SetValue(rank++, {point.x, point.y, point.z});
  GeomAPI_Interpolate spline(through, false, 1e-7);
  spline.Perform();
  gp_Pnt start;
  gp_Vec tangent;
  spline.Curve()->D1(spline.Curve()->FirstParameter(), start, tangent);
  const TopoDS_Wire guide = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(spline.Curve()));
  const TopoDS_Wire profile = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ({start, tangent}, kTubeRadius)));
  ResetPeakMemory();
  for (auto _ : state) {
    BRepOffsetAPI_MakePipeShell pipe(guide);
    pipe.SetMode(true);
    pipe.SetTolerance(1e-3, 1e-3);
    pipe.SetMaxSegments(1000);
    pipe.Add(profile);
    pipe.Build();
    if (!pipe.IsDone()) state.SkipWithError("the pipe shell failed");
  }
  state.counters["peak_MB"] = PeakMemoryMegabytes();
}

/// The search for self-crossings alone, on the tube along the helix.
void HelixCrossings(benchmark::State& state, int turns) {
  Modeler modeler;
  VekBody& guide = modeler.Spline(HelixPoints(turns));
  const VekCurve& curve = Modeler::CurveOf(guide);
  VekBody& profile = modeler.Circle(curve.GetStartPoint(), curve.EvalTangent(curve.GetLimits().low), kTubeRadius);
  const VekBody& tube =
      Modeler::Result(VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    if (!VekFindSelfCrossings(tube).empty()) state.SkipWithError("the tube crosses itself");
  }
}

/// A circle along an S of three arcs: the guide for the capped tube.
Modeler::Points CapGuidePoints() { return {{0, 0, 0}, {30, 0, 0}, {50, 30, 10}, {80, 30, 20}}; }

/// A capped tube, a solid, with default options and a journal; new curves in each run.
void SweepCap(benchmark::State& state) {
  Modeler modeler;
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    state.PauseTiming();
    VekBody& guide = modeler.Bezier(CapGuidePoints());
    VekBody& profile = modeler.Circle(kOrigin, kX, kTubeRadius);
    modeler.journal.Clear();
    state.ResumeTiming();
    std::unique_ptr<VekFrFTopologicalSweep> sweep(
        VekCreateFrFTopologicalSweep(&modeler.factory, &modeler.top_data, &profile, &guide));
    sweep->SetClosureMode();
    if (sweep->RunForResult().GetDimension() != 3) state.SkipWithError("the tube is not a solid");
  }
}

/// The pipe shell along the same Bezier, made a solid; new wires in each run.
void PipeCap(benchmark::State& state) {
  const Modeler::Points points = CapGuidePoints();
  TColgp_Array1OfPnt poles(1, static_cast<int>(points.size()));
  for (int rank = 1; const VekMathPoint& point : points) poles.SetValue(rank++, {point.x, point.y, point.z});
  for (auto _ : state) {
    state.PauseTiming();
    const TopoDS_Wire guide = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles)));
    const TopoDS_Wire profile =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2({}, {1, 0, 0}), kTubeRadius)));
    state.ResumeTiming();
    BRepOffsetAPI_MakePipeShell pipe(guide);
    pipe.Add(profile);
    pipe.Build();
    if (!pipe.IsDone() || !pipe.MakeSolid()) state.SkipWithError("the pipe shell failed");
    benchmark::DoNotOptimize(pipe.Shape());
  }
}

BENCHMARK_CAPTURE(HelixCrossings, 10, 10)->Name("sweep/helix10/crossings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HelixCrossings, 40, 40)->Name("sweep/helix40/crossings")->Unit(benchmark::kMillisecond);
BENCHMARK(SweepCap)->Name("sweep/cap/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(PipeCap)->Name("sweep/cap/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepHelix, 10, 10)->Name("sweep/helix10/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipeHelix, 10, 10)->Name("sweep/helix10/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepHelix, 40, 40)->Name("sweep/helix40/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipeHelix, 40, 40)->Name("sweep/helix40/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SweepHelixRecorded, 10, 10)->Name("sweep/helix10/recorded")->Unit(benchmark::kMillisecond);

}  // namespace
