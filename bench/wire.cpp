/*
 * Times the homogenization of two wires in two configurations. The wires are built once, outside
 * the timed loop; each iteration makes a new operator, lets the callback configure it and then
 * runs it. The registrations at the end bind one callback each and share the same sizes, so their
 * times can be compared.
 */
#include <benchmark/benchmark.h>
#include <korvex/wire/wire_homogenization.h>

#include <functional>

#include "kit/modeler.h"

namespace {

/// Two space splines, of n and n + 1 edges, so that each is cut at every vertex of the other.
void Homogenize(benchmark::State& state, const std::function<void(VekFrFWireHomogenization&)>& configure) {
  Modeler modeler;
  const int edges = static_cast<int>(state.range());
  // Consecutive counts have no common factor, so evenly spaced cuts coincide only at the ends: 250
  // and 251 edges have 249 and 250 inner cuts, all at different places.
  VekBody* const wires[] = {&modeler.Cut(modeler.SplineS(), edges),
                            &modeler.Cut(modeler.Moved(modeler.SplineS(), 2 * kZ), edges + 1)};
  for (auto _ : state) {
    // A new journal for each run keeps entries from piling up over the iterations. It is declared
    // before the objects that are given its address, so it is destroyed after them.
    VekNoxJournalList journal;
    const VekTopData top_data = modeler.top_data.WithJournal(&journal);
    VekFrFWireHomogenization homogenization(&modeler.factory, &top_data, wires, 2);
    configure(homogenization);
    if (homogenization.Run() != 0) state.SkipWithError("the homogenization failed");
  }
}

void AsGuides(VekFrFWireHomogenization& homogenization) { homogenization.SetVersion(100002); }

void AsSections(VekFrFWireHomogenization& homogenization) {
  homogenization.SetHomogenizationType(VekFrFWireHomogenization::kMatchOnly, 0);
  homogenization.SetAutomaticCouplingMode(VekFrFWireHomogenization_AutomaticCouplingType::kTangency, true, false);
  homogenization.SetSnappingParameters(0.01, true, true);
  homogenization.SetListOfIntersectWires(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(Homogenize, guides, AsGuides)->Name("homogenize_guides/korvex")->Apply(Sizes);
BENCHMARK_CAPTURE(Homogenize, sections, AsSections)->Name("homogenize_sections/korvex")->Apply(Sizes);

}  // namespace
