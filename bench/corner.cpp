#include <benchmark/benchmark.h>
#include <korvex/corner/topological_corner.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/modeler.h"

namespace {

/// Bi-tangent corners of radius 0.5 between a straight wire of n unit edges along x and a saw of n teeth above it.
void CornerMany(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Modeler modeler;
  Modeler::Points line;
  Modeler::Points saw;
  for (int i = 0; i <= n; ++i) {
    line.push_back({double(i), 0, 0});
    saw.push_back({double(i), i % 2 ? 1.6 : 0.6, 0});
  }
  VekBody& first = modeler.Polyline(line);
  VekBody& second = modeler.Polyline(saw);
  VekBody& plane = modeler.Face(modeler.Rectangle({-5, -5, 0}, n + 10.0, 20));
  const VekRef<VekSoftwareConfiguration> own =
      GetNoxSoftwareConfiguration(VekNoxVersionLevel_Corner_Unified_Algorithm - 10);
  VekTopData data(own.Get());
  long corners = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopCorner> corner(
        CreateTopCornerBiTgt(&modeler.factory, &data, &first, &second, &plane, 0.5));
    corner->SetCurvatureOrientations(1, -1);
    corner->Run();
    corners = corner->GetNumberOfCorners();
  }
  state.counters["edges"] = n;
  state.counters["corners"] = static_cast<double>(corners);
}

}  // namespace

BENCHMARK(CornerMany)->Name("corner/many")->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
