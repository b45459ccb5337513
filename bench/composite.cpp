/*
 * Times work on chains of many edges: evaluating a moving frame along one chain, and matching the
 * vertices of two chains through a coupling. Both cases cut a spline into the requested number of
 * edges and join these into a composite curve. The frame case times evaluation alone, while the
 * coupling case also times the building of chains, frame and coupling.
 */
#include <benchmark/benchmark.h>
#include <vek/freeform/coupling/intersect_coupling.h>

#include "kit/modeler.h"

namespace {

VekFrFCompositeCurveRef ChainOf(const VekBody& body) {
  const auto edges = body.GetSingleWire()->GetOrientedEdges();
  return CreateCompositeCurve(std::vector<VekOrientedEdge>(edges.begin(), edges.end()));
}

/// The axes of the least-turning frame at one w of a space spline.
void FrameAxes(benchmark::State& state) {
  Modeler modeler;
  const auto frame = CreateOrthoMovingFrame(*ChainOf(modeler.Cut(modeler.SplineS(), static_cast<int>(state.range()))));
  double w = 0;
  // The step scatters the parameters over [0, 1) as 0.618, 0.236, 0.854 and so on, so that
  // successive calls land on distant edges.
  for (auto _ : state) benchmark::DoNotOptimize(frame->GetAxis(w = std::fmod(w + 0.618034, 1)));
}
BENCHMARK(FrameAxes)->Name("composite/frame_axes")->Arg(1)->Arg(4000);

/// Finding the partner of every vertex of one wire on another, from the wires.
void CoupleVertices(benchmark::State& state) {
  Modeler modeler;
  const int edges = static_cast<int>(state.range());
  const VekBody& first = modeler.Cut(modeler.SplineS(), edges);
  const VekBody& second = modeler.Moved(first, 2 * kZ);
  for (auto _ : state) {
    // Index 0 in the coupling is the first chain and index 1 the second, in the order of this
    // list.
    const std::vector sections{ChainOf(first), ChainOf(second)};
    const auto coupling = CreateIntersectCoupling(sections, *CreateOrthoMovingFrame(*sections[0]));
    for (int k = 0; k < edges; ++k) {
      // A vertex is turned into the common parameter w on its own chain, then evaluated at that w
      // on the other. Where the inverse finds no w, the evaluation is skipped.
      if (const auto w = coupling->InvEval(1, sections[1]->GetArcEnd(k)))
        benchmark::DoNotOptimize(coupling->Eval(*w, 0));
      benchmark::DoNotOptimize(coupling->Eval(*coupling->InvEval(0, sections[0]->GetArcEnd(k)), 1));
    }
  }
}
BENCHMARK(CoupleVertices)
    ->Name("composite/couple_vertices")
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
