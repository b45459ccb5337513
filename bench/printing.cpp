#include <benchmark/benchmark.h>
#include <vek/mesh/conversion.h>

#include <cmath>

#include "printing/jobs/mesh/triangle_tree.h"
#include "support/meshes.h"

namespace {

// Two tori of 5,000 triangles each, side by side along a diagonal, so that their boxes overlap, and a hundredth apart.
std::vector<VekRef<VekPolyBody>> Torus(double gap) {
  const double shift = (26 + gap) / std::sqrt(2.0);
  VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(
      *MovedMesh(TorusMesh(10, 3, 100, 25), VekMathTransformation::Translation({shift, shift, 0})));
  return {body};
}

void Collide(benchmark::State& state) {
  VekNestingTriangleTree first(Torus(-26));
  VekNestingTriangleTree second(Torus(0.01));
  bool collides = false;
  for (auto _ : state) {
    collides = first.Collides(second, {});
    benchmark::DoNotOptimize(collides);
  }
  state.counters["collides"] = collides;
}
BENCHMARK(Collide)->Name("nesting/collide/korvex")->Unit(benchmark::kMillisecond);

// The peer: the same exact test on every pair of triangles.
void CollidePeer(benchmark::State& state) {
  const VekNestingTriangleTree first(Torus(-26));
  const VekNestingTriangleTree second(Torus(0.01));
  bool collides = false;
  for (auto _ : state) {
    collides = false;
    for (const auto& a : first.GetTriangles()) {
      for (const auto& b : second.GetTriangles()) collides |= VekNestingTrianglesCollide(a, b);
    }
    benchmark::DoNotOptimize(collides);
  }
  state.counters["collides"] = collides;
}
BENCHMARK(CollidePeer)->Name("nesting/collide/peer")->Unit(benchmark::kMillisecond);

}  // namespace
