#include <benchmark/benchmark.h>
#include <korvex/unfold/shell_unfold.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/modeler.h"

namespace {

/// The cubic Bezier (0,0), (10,10), (20,-10), (30,0) extruded 15 along z, cut into as many faces as the case's
/// argument, unfolded; and its mid-height section in 1000 edges.
struct Strip {
  explicit Strip(const benchmark::State& state) {
    const Modeler::Points bezier = {{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}};
    sheet = &modeler.Extrude(modeler.Cut(modeler.Bezier(bezier), static_cast<int>(state.range(0))), {0, 0, 15});
    unfold.reset(VekCreateTopShellUnfold(&modeler.factory, &modeler.top_data, sheet,
                                         static_cast<VekListPtrVekFace*>(nullptr), nullptr));
    unfold->RunForResult();
    section = &modeler.Cut(modeler.Moved(modeler.Bezier(bezier), VekMathVector(0, 0, 7.5)), 1000);
  }

  Modeler modeler;
  VekBody* sheet = nullptr;
  VekBody* section = nullptr;
  std::unique_ptr<VekTopShellUnfold> unfold;
};

// Carries the section onto the flat sheet.
void UnfoldStrip(benchmark::State& state) {
  Strip strip(state);
  for ([[maybe_unused]] auto _ : state) {
    VekBody* flat = nullptr;
    strip.unfold->RunTransfer(strip.section, flat, nullptr, 0);
    strip.modeler.factory.Remove(flat);
  }
  state.counters["faces"] = static_cast<double>(state.range(0));
}

// Only lays the section down on the folded sheet, which the transfer starts with.
void UnfoldStripLayDown(benchmark::State& state) {
  Strip strip(state);
  for ([[maybe_unused]] auto _ : state) {
    strip.modeler.factory.Remove(
        &VekCreateTopLayDown(strip.modeler.factory, VekTopData(), *strip.section, *strip.sheet)->RunForResult());
  }
  state.counters["faces"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(UnfoldStrip)->Name("unfold/strip")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(UnfoldStripLayDown)->Name("unfold/strip/laydown")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
