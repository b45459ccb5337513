/*
 * Times four builders, each at two sizes of input, so that growth faster than linear shows in the
 * ratio of the two times. The modeler builds the input once, before the loop. A timed pass then
 * creates the result afresh and removes it from the factory, so that later passes start from the
 * same model.
 */
#include <benchmark/benchmark.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/wires/segmentation.h>

#include "kit/modeler.h"

// In each case four times the input should take about four times as long.

namespace {

// `create` is called in every pass, so setting up the operator counts towards the time along with
// its result and the removal.
template <class Create>
void Measure(benchmark::State& state, Modeler& modeler, Create create) {
  for (auto _ : state) modeler.factory.Remove(&Modeler::Result(create()));
}

/// Unit squares in rows of 25, each a body of its own.
Modeler::Bodies MakeTiles(Modeler& modeler, int count) {
  Modeler::Bodies tiles;
  // The integer division moves to the next x after 25 tiles: tile 27 has its corner at (1, 2).
  for (int i = 0; i < count; ++i)
    tiles.push_back(modeler.Face(modeler.Rectangle(VekMathPoint(i / 25, i % 25, 0), 1, 1)));
  return tiles;
}

void WireOfLines(benchmark::State& state) {
  Modeler modeler;
  Modeler::Points corners;
  // One corner more than the argument gives that many lines, and the alternating y keeps
  // neighbours from being collinear.
  for (int i = 0; i <= state.range(0); ++i) corners.emplace_back(i, i % 2, 0);
  for (auto _ : state) modeler.factory.Remove(&modeler.Polyline(corners));
}

void Segmentation(benchmark::State& state) {
  Modeler modeler;
  const VekBody& wire = modeler.Cut(modeler.SplineS(), static_cast<int>(state.range(0)));
  Modeler::Points middles;
  // Cutting at the middles puts one cut inside each edge, away from the existing vertices.
  for (const VekEdge* edge : wire.GetEdges()) middles.push_back(edge->GetMidPoint());
  const VekBody& cuts = modeler.PointSet(middles);
  Measure(state, modeler, [&] { return VekCreateTopDisconnectWire(modeler.factory, {}, wire, cuts); });
}

void Sewing(benchmark::State& state) {
  Modeler modeler;
  const VekBody& tiles = modeler.Group(MakeTiles(modeler, static_cast<int>(state.range(0))));
  Measure(state, modeler, [&] { return VekCreateNewTopAssemble(modeler.factory, {}, {&tiles}); });
}

void LayDown(benchmark::State& state) {
  Modeler modeler;
  const VekBody& floor = modeler.Sew(MakeTiles(modeler, static_cast<int>(state.range(0))));
  const double length = floor.GetBoundingBox().GetHigh().x;
  Modeler::Points wave;
  // The floor grows along x only, about 10 long for 250 tiles and 40 for 1000, and the wave grows
  // with it. Its points keep y between 2.3 and 22.3, within the floor's width of 25.
  for (double x = 0; x <= length; ++x) wave.emplace_back(x, 12.3 + 10 * std::sin(x / 2), 0);
  const VekBody& wire = modeler.Spline(wave);
  Measure(state, modeler, [&] { return VekCreateTopLayDown(modeler.factory, {}, wire, floor); });
}

BENCHMARK(WireOfLines)->Name("builders/wire")->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(Segmentation)->Name("builders/segmentation")->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sewing)->Name("builders/sewing")->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LayDown)->Name("builders/lay-down")->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
