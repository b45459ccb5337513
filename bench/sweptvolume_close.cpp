#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/expand_volume.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <GProp_GProps.hxx>
#include <gp_Ax2.hxx>

#include "kit/modeler.h"

namespace {

// The sharp cylinder of radius 5 from x = 0 to 10, moved 40 along y: the tool at both ends and the envelope between
// them (the planes z = +-5 and the rectangles in x = 0 and x = 10) close into 250 pi + 4000.
void CloseKorvex(benchmark::State& state) {
  Modeler modeler;
  const VekBody& start = modeler.Cylinder(kOrigin, 10 * kX, 5);
  const VekBody& tools = modeler.Group({start, modeler.Moved(start, 40 * kY)});
  const VekBody& skin = modeler.Extrude(modeler.Polygon({{0, 0, -5}, {0, 0, 5}, {10, 0, 5}, {10, 0, -5}}), 40 * kY);
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    VekBody& solid = Modeler::Result(VekCreateExpandVolumeToSkins(modeler.factory, modeler.top_data, tools, skin));
    volume = VekDynCreateMassProperties3D(solid).volume;
    modeler.factory.Remove(&solid);
    modeler.journal.Clear();
  }
  state.counters["volume"] = volume;
}

double VolumeOf(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// The same pieces fused: the two tool positions and the block that the envelope bounds, which touches them along
// lines of tangency and in the planes of their end faces.
void ClosePeer(benchmark::State& state) {
  const gp_Ax2 start(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), end(gp_Pnt(0, 40, 0), gp_Dir(1, 0, 0));
  const TopoDS_Shape first = BRepPrimAPI_MakeCylinder(start, 5, 10).Shape();
  const TopoDS_Shape second = BRepPrimAPI_MakeCylinder(end, 5, 10).Shape();
  const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -5), gp_Pnt(10, 40, 5)).Shape();
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    BRepAlgoAPI_Fuse inner(first, block);
    BRepAlgoAPI_Fuse fuse(inner.Shape(), second);
    volume = fuse.HasErrors() ? 0 : VolumeOf(fuse.Shape());
  }
  state.counters["volume"] = volume;
}

// A ball of radius 5 moved 40 along z: the balls at both ends and the cylinder between them, tangent along the
// equators, make a capsule of 1000 pi + 500 pi / 3.
void TubeOfBallsKorvex(benchmark::State& state) {
  Modeler modeler;
  const VekBody& ball = modeler.Sphere(kOrigin, 5);
  const VekBody& tools = modeler.Group({ball, modeler.Moved(ball, 40 * kZ)});
  const VekBody& skin = modeler.Extrude(modeler.Circle(kOrigin, kZ, 5), 40 * kZ);
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    VekBody& solid = Modeler::Result(VekCreateExpandVolumeToSkins(modeler.factory, modeler.top_data, tools, skin));
    volume = VekDynCreateMassProperties3D(solid).volume;
    modeler.factory.Remove(&solid);
    modeler.journal.Clear();
  }
  state.counters["volume"] = volume;
}

void TubeOfBallsPeer(benchmark::State& state) {
  const TopoDS_Shape tube = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 40).Shape();
  const TopoDS_Shape first = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 5).Shape();
  const TopoDS_Shape second = BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 40), 5).Shape();
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    BRepAlgoAPI_Fuse inner(tube, first);
    BRepAlgoAPI_Fuse fuse(inner.Shape(), second);
    volume = fuse.HasErrors() ? 0 : VolumeOf(fuse.Shape());
  }
  state.counters["volume"] = volume;
}

// The kernel's own union of the same pieces, through the bridge: the balls and the tube as the kernel builds them.
void TubeOfBallsUnion(benchmark::State& state) {
  Modeler modeler;
  const VekBody& ball = modeler.Sphere(kOrigin, 5);
  const VekBody& tube = modeler.Cylinder(kOrigin, 40 * kZ, 5);
  const VekBody& balls = modeler.Group({ball, modeler.Moved(ball, 40 * kZ)});
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    VekBody* solid = nullptr;
    const VekRef<VekError> failure = VekCatch([&] {
      solid = &Modeler::Result(
          VekNoxCreateDynBoolean(modeler.factory, modeler.top_data, VekDynBooleanType::kUnion, tube, balls));
    });
    volume = solid ? VekDynCreateMassProperties3D(*solid).volume : 0;
    if (solid) modeler.factory.Remove(solid);
    modeler.journal.Clear();
  }
  state.counters["volume"] = volume;
}

BENCHMARK(CloseKorvex)->Name("sweptvolume/close/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(ClosePeer)->Name("sweptvolume/close/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TubeOfBallsKorvex)->Name("sweptvolume/close/balls/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(TubeOfBallsPeer)->Name("sweptvolume/close/balls/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TubeOfBallsUnion)->Name("sweptvolume/close/balls/union")->Unit(benchmark::kMillisecond);

}  // namespace
