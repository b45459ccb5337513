/*
 * Times the union of a box and a sphere that do not touch, once in korvex and once in Open
 * CASCADE, on the same coordinates. Both solids are built before the loop, so their construction
 * is not timed.
 */
#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>

#include "kit/modeler.h"

namespace {

// The union of a box and a sphere well apart: nothing is cut, and each keeps its faces.
void UnionApartKorvex(benchmark::State& state) {
  Modeler modeler;
  // The ball spans x from 26 to 34 and the box ends at x = 10, which leaves a gap of 16.
  const VekBody &box = modeler.Box({0, 0, 0}, {10, 10, 10}), &ball = modeler.Sphere({30, 5, 5}, 4);
  for (auto _ : state) {
    // Removing each union keeps the factory from growing with the number of passes; the removal is
    // timed too.
    modeler.factory.Remove(&Modeler::Result(
        VekNoxCreateDynBoolean(modeler.factory, modeler.top_data, VekDynBooleanType::kUnion, box, ball)));
  }
}

void UnionApartPeer(benchmark::State& state) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape();
  const TopoDS_Shape ball = BRepPrimAPI_MakeSphere(gp_Pnt(30, 5, 5), 4).Shape();
  for (auto _ : state) {
    BRepAlgoAPI_Fuse fuse(box, ball);
    benchmark::DoNotOptimize(fuse.Shape());
  }
}

BENCHMARK(UnionApartKorvex)->Name("kernel/boolean/apart/korvex")->Unit(benchmark::kMicrosecond);
BENCHMARK(UnionApartPeer)->Name("kernel/boolean/apart/peer")->Unit(benchmark::kMicrosecond);

}  // namespace
