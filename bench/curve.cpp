#include <benchmark/benchmark.h>
#include <korvex/curve/clean_curve.h>

#include <cmath>

#include "kit/modeler.h"

namespace {

/// Lines of length 1, with a kink of 0.3 degree to either side in turn.
VekBody& Zigzag(Modeler& modeler, int edges) {
  Modeler::Points points;
  for (int i = 0; i <= edges; ++i) points.push_back({1.0 * i, i % 2 * std::tan(0.15_deg), 0});
  return modeler.Polyline(points);
}

/// Rounding every kink, with a journal; the second argument also merges all edges into one.
void CleanKinks(benchmark::State& state) {
  Modeler modeler;
  VekBody& wire = Zigzag(modeler, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    modeler.journal.Clear();
    const std::unique_ptr<VekTopCleanCrvOperator> clean(
        VekCreateTopCleanCrvOperator(&modeler.factory, &modeler.top_data, &wire));
    clean->SetPriorityMode(VekTopCleanCrvOperator::kDeformationFirst);
    clean->SetMaxDeformation(0.1);
    clean->SetCellReduction(state.range(1) != 0);
    if (clean->Run() != 0) state.SkipWithError("the clean failed");
  }
}
BENCHMARK(CleanKinks)->Name("clean_kinks/korvex")->ArgsProduct({{500, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
