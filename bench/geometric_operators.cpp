/*
 * Times three geometric operators without any topology: approximating a helix, finding the nearest
 * point on a surface, and improving a chain of lines. Each benchmark owns its factory, and inputs
 * such as the surface and the lines are made before the loop.
 */
#include <benchmark/benchmark.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

#include <cmath>

namespace {

/// A helix of as many turns as the argument.
void Approximate(benchmark::State& state) {
  VekGeoFactory factory;
  const auto helix = [](double t) { return VekMathPoint(10 * std::cos(t), 10 * std::sin(t), t); };
  // Each turn adds 2 pi to the parameter range and to the height; removing the curve keeps the
  // factory from filling up.
  for (auto _ : state) factory.Remove(VekApproximateCurve(factory, helix, {0, Vek2PI * state.range(0)}).geometry);
}
BENCHMARK(Approximate)->Name("geometry/approximate")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void NearestOnSurface(benchmark::State& state) {
  VekGeoFactory factory;
  const auto hills = [](const VekSurParam& p) {
    return VekMathPoint(p.u, p.v, 2 * std::sin(p.u / 2) * std::cos(p.v / 3));
  };
  // The projector is built once, so only the queries are timed.
  const VekDistanceMinPtSur projector(*VekApproximateSurface(factory, hills, {-10, 10}, {-10, 10}, 1e-4).geometry);
  double t = 0;
  for (auto _ : state) {
    t += 1;
    // The changing t moves the query about. Its u and v stay within 9, inside the patch of 10
    // either way.
    benchmark::DoNotOptimize(projector.Nearest({9 * std::sin(t), 9 * std::sin(1.7 * t), 3 * std::cos(t)}));
  }
}
BENCHMARK(NearestOnSurface)->Name("geometry/nearest_on_surface")->Unit(benchmark::kMicrosecond);

/// As many slightly kinked lines as the first argument; the second asks for one curve.
void Improve(benchmark::State& state) {
  VekGeoFactory factory;
  std::vector<VekCurvesImprovement::Piece> pieces;
  // A rise of 0.02 over 10 tilts each line by 0.002 radians, so neighbours meet at a kink of about
  // 0.23 degrees.
  const auto vertex = [](int i) { return VekMathPoint(10.0 * i, 0.02 * (i % 2), 0); };
  for (int i = 0; i < state.range(0); ++i) {
    VekCurve* line = factory.CreateLine(vertex(i), vertex(i + 1));
    pieces.push_back({line, line->GetLimits()});
  }
  for (auto _ : state) {
    VekCurvesImprovement improvement(factory, pieces);
    improvement.SetDataReduction(state.range(1) != 0);
    improvement.Run();
  }
}
BENCHMARK(Improve)->Name("freeform/improve")->ArgsProduct({{500, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
