#include <benchmark/benchmark.h>
#include <korvex/nesting/nesting_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/mesh/conversion.h>

#include <clipper.hpp>
#include <cmath>
#include <random>

#include "clipper_peer.h"
#include "kit/meshes.h"
#include "printing/jobs/mesh/triangle_tree.h"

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

namespace {

// Ten concave stars of 30 points with uneven arms, about 30 across, as the contours of curved parts come.
std::vector<std::vector<VekMathPoint>> ConcaveContours() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> outer(12, 16), inner(7, 10);
  std::vector<std::vector<VekMathPoint>> contours(10);
  for (int shape = 0; shape < 10; ++shape) {
    for (int i = 0; i < 30; ++i) {
      const double r = i % 2 ? inner(random) : outer(random), a = 2 * VekPI * (i + 0.5 * shape) / 30;
      contours[shape].emplace_back(r * std::cos(a), r * std::sin(a), 0);
    }
  }
  return contours;
}

// The orbiting generator, pair by pair; the counter is the total area of the outer no-fit polygons.
void OrbitNoFitPolygons(benchmark::State& state) {
  const std::vector<std::vector<VekMathPoint>> contours = ConcaveContours();
  const VekGeoFactory factory;
  double area = 0;
  for (auto _ : state) {
    area = 0;
    for (const auto& stationary : contours) {
      for (const auto& orbiting : contours) {
        VekNoFitPolygonGenerator generator(&factory, nullptr, stationary, orbiting);
        generator.Run();
        area += VekNestingPolygon(generator.GetNFPPoints()).GetArea();
      }
    }
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(OrbitNoFitPolygons)->Name("nesting/nfp-orbit/korvex")->Unit(benchmark::kMillisecond);

// The peer: Clipper's Minkowski difference of the same pairs, on integers of 2^-30 of a millimetre; the counter is the
// area of its outer loops.
void OrbitNoFitPolygonsPeer(benchmark::State& state) {
  std::vector<ClipperLib::Path> paths;
  for (const auto& contour : ConcaveContours()) paths.push_back(ToClipperPath(contour));
  double area = 0;
  for (auto _ : state) {
    area = MinkowskiDifferencesArea(paths, true);
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(OrbitNoFitPolygonsPeer)->Name("nesting/nfp-orbit/peer")->Unit(benchmark::kMillisecond);

}  // namespace

#include <korvex/printing/print_setup.h>

#include "kit/modeler.h"

namespace {

// A print set-up of box parts of eight sizes, 25 instances each, by the 2-D nesting (target 1) or the 3-D box job
// (target 4, method 2): the placements are checked before they stand.
void SetUpBoxes(benchmark::State& state, int target) {
  Modeler modeler;
  int placed = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekPrintSetup> op(
        VekCreatePrintSetup(&modeler.factory, modeler.top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions({0, 300, 0, 300, 0, 200});
    op->SetDistanceBetweenParts(1);
    op->SetNestingOptimizationTarget(target);
    op->SetNesting3DMethod(2);
    for (int size = 0; size < 8; ++size) {
      op->AddPart(VekMathBox(0, 10 + 3 * size, 0, 8 + 2 * size, 0, 5 + size), 25, nullptr, nullptr);
    }
    op->Run();
    placed = op->GetNbPlacedParts();
  }
  state.counters["placed"] = placed;
}
BENCHMARK_CAPTURE(SetUpBoxes, 2d, 1)->Name("printing/setup/2d-boxes")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SetUpBoxes, 3d, 4)->Name("printing/setup/3d-boxes")->Unit(benchmark::kMillisecond);

// Regular filling of a 200 x 200 tray with an L-shaped block, turned by a half turn as well.
void SetUpPattern(benchmark::State& state) {
  Modeler modeler;
  VekBody& block = modeler.Box({0, 0, 0}, {12, 7, 4});
  int placed = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekPrintSetup> op(
        VekCreatePrintSetup(&modeler.factory, modeler.top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions({0, 200, 0, 200, 0, 50});
    op->SetDistanceBetweenParts(1);
    op->SetNestingOptimizationTarget(3);
    op->AddPart(VekListPtrVekBody{&block}, 1, nullptr, nullptr);
    op->Run();
    placed = op->GetNbPlacedParts();
  }
  state.counters["placed"] = placed;
}
BENCHMARK(SetUpPattern)->Name("printing/setup/pattern")->Unit(benchmark::kMillisecond);

// Six rings as meshes (1536 triangles each) 2 apart, beside an exclusion block, by the 3-D mesh job: the check measures
// the distances between the placed meshes and to the block.
void SetUpMeshes(benchmark::State& state) {
  Modeler modeler;
  VekBody& block = modeler.Box({0, 0, 0}, {20, 80, 15});
  const TestMesh ring = TorusMesh(10, 3, 64, 12);
  int placed = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekPrintSetup> op(
        VekCreatePrintSetup(&modeler.factory, modeler.top_data.GetSoftwareConfiguration()));
    op->SetTrayDimensions({0, 80, 0, 80, 0, 40});
    op->SetDistanceBetweenParts(2);
    op->SetNestingOptimizationTarget(4);
    op->SetNesting3DMethod(3);
    op->AddExclusionBodies(VekListPtrVekBody{&block});
    op->AddPart(ring, 6, nullptr, nullptr);
    op->Run();
    placed = op->GetNbPlacedParts();
  }
  state.counters["placed"] = placed;
}
BENCHMARK(SetUpMeshes)->Name("printing/setup/meshes")->Unit(benchmark::kMillisecond);

}  // namespace
