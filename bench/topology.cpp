/*
 * Times the building, walking and removal of one long wire body, then measures the heap bytes it
 * takes per edge. The timed loop makes a new factory in each iteration, so no run reuses geometry
 * left by an earlier one. The memory reading comes after the loop, from a separate build that is
 * not timed.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vek/geometry/curves/line.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

namespace {

VekBody& BuildZigzag(VekGeoFactory& factory, int edge_count) {
  VekFactoryScope scope(factory);
  VekWire& wire = *VekWire::Create(factory);
  for (int i = 0; i < edge_count; ++i) {
    // The parity of i sets y, so edge 0 runs from (0,0,0) to (1,1,0) and edge 1 from there to
    // (2,0,0).
    VekLine& line = *factory.CreateLine(VekMathPoint(i, i % 2, 0), VekMathPoint(i + 1, (i + 1) % 2, 0));
    // Passing the wire's end vertex makes consecutive edges share it; the first edge has none to
    // pass.
    wire.AddCell(*VekEdge::Create(line, 0, line.GetLimits().high, i > 0 ? wire.GetEndVertex() : nullptr));
  }
  VekBody& body = *scope.Keep(VekBody::Create(wire));
  body.Complete();
  return body;
}

/// Asks every edge and vertex for its rank and its neighbours.
std::size_t Walk(const VekBody& body) {
  const VekWire& wire = *body.GetSingleWire();
  std::size_t sum = 0;
  for (const VekEdge* edge : body.GetEdges()) sum += wire.GetIndexOfEdge(*edge);
  for (const VekVertex* vertex : body.GetVertices())
    sum += *wire.GetIndexOfVertex(*vertex) + vertex->GetEdges(body).size();
  return sum;
}

double BytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so the sum
  // is needed.
  return static_cast<double>(heap.uordblks + heap.hblkhd);
}

/// Builds, walks and removes a wire. Four times the edges should take at most five times as long.
void LongWire(benchmark::State& state) {
  const int edge_count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VekGeoFactory factory;
    VekBody& body = BuildZigzag(factory, edge_count);
    // Keeps the sum in use, so that the compiler cannot drop the walk.
    benchmark::DoNotOptimize(Walk(body));
    factory.Remove(&body);
  }
  const double before = BytesInUse();
  // Created after the first reading and alive until the function ends, so the second reading still
  // includes the wire.
  VekGeoFactory factory;
  BuildZigzag(factory, edge_count);
  state.counters["bytes_per_edge"] = (BytesInUse() - before) / edge_count;
}

BENCHMARK(LongWire)->Name("topology/long_wire")->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
