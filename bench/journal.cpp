#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/vertex.h>

namespace {

/// Reports that each of many cells is cut and that a piece is replaced, then searches from each, before and after Tass.
void ReportSearchAndCompact(benchmark::State& state) {
  VekGeoFactory factory;
  std::vector<std::array<VekVertex*, 4>> families(state.range(0));
  for (auto& family : families) {
    for (VekVertex*& cell : family) cell = VekVertex::Create(factory, {});
  }
  for (auto _ : state) {
    VekNoxJournalList journal;
    for (const auto& [whole, first, second, heir] : families) journal.ReportSubdivision(whole, {first, second});
    for (const auto& [whole, first, second, heir] : families) journal.ReportModification(second, heir);
    for (const auto& family : families) benchmark::DoNotOptimize(journal.FindLasts(*family.front()));
    journal.Tass();
    for (const auto& family : families) benchmark::DoNotOptimize(journal.FindFirsts(*family.back()));
  }
}
BENCHMARK(ReportSearchAndCompact)->Name("kernel/journal")->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
