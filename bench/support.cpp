#include <benchmark/benchmark.h>
#include <korvex/support/support_generator.h>

#include <sys/resource.h>

#include <memory>
#include <random>

#include "kit/meshes.h"

namespace {

// Cells a side for an underside of about that many triangles.
int CellsFor(const benchmark::State& state) { return static_cast<int>(std::lround(std::sqrt(state.range(0) / 2.0))); }

void Generate(benchmark::State& state, const TestMesh& part) {
  for (auto _ : state) {
    const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
    generator->SetInput(part.Get());
    generator->SetPlane(&VekMathOIJ);
    VekListPtrVekAdMfgVolSupportDomain domains;
    if (VekFailed(generator->Run(0, VekPI / 4, domains)) || domains.IsEmpty()) state.SkipWithError("no supports");
    state.counters["supports"] = domains.Size();
    for (VekAdMfgVolSupportDomain* domain : domains) delete domain;
  }
  // The peak of the whole process: run a case alone to read its own.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// The time should grow in step with the triangles: at most five times for four times as many. Several iterations
// each, so that the heap has grown before the larger case is timed, as it has for the smaller.
void WavyOverPlane(benchmark::State& state) { Generate(state, WavySlabMesh(CellsFor(state))); }

// A ring under the slab has the overhang clipped and stitched as well.
void WavyOverRing(benchmark::State& state) {
  const TestMesh ring = MovedMesh(TorusMesh(3, 1, 200, 50), VekMathTransformation::Translation({3, 2.5, 1.5}));
  Generate(state, JoinMeshes({WavySlabMesh(CellsFor(state)), ring}));
}

// Plates stacked 3 apart, about 153,600 triangles in all: each underside is held by the plate just below it, and meets
// no other. The time should not grow with the number of layers: 40 plates take at most five times as long as 10.
void StackedPlates(benchmark::State& state) {
  const int plates = static_cast<int>(state.range(0));
  const int cells = static_cast<int>(std::lround(std::sqrt(153'600.0 / plates / 4)));
  const TestMesh plate = WavySlabMesh(cells);
  TestMesh stack = VekPolyMeshImpl::New();
  for (int k = 0; k < plates; ++k)
    VekPolyMeshCopier::Copy(*plate, *stack, VekMathTransformation::Translation({0, 0, 3.0 * k}));
  state.counters["triangles"] = stack->GetNbTriangles();
  Generate(state, stack);
}

// Triangles at random, facing every way: each overhang has many footprints that hide one another. The supports grow
// in step with the triangles; the time still grows with about the square, since most triangles overlap most others.
void RandomSoup(benchmark::State& state) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> across(0, 20);
  std::uniform_real_distribution<double> height(1, 11);
  TestMesh soup = VekPolyMeshImpl::New();
  for (int t = 0; t < state.range(0); ++t) {
    int corners[3];
    for (int& corner : corners) corner = soup->AddVertex({across(random), across(random), height(random)});
    soup->AddTriangle(VekPolyTriangle{corners[0], corners[1], corners[2]});
  }
  Generate(state, soup);
}

BENCHMARK(RandomSoup)->Name("support/soup")->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(StackedPlates)->Name("support/layers")->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(WavyOverPlane)->Name("support/wavy")->Arg(100'000)->Arg(400'000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(WavyOverRing)
    ->Name("support/wavy_over_ring")
    ->Arg(100'000)
    ->Arg(400'000)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
