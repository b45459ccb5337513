/*
 * Times the meshing of two free-form models read from disk, once by the kernel and once by Open
 * CASCADE's incremental mesher. Each case loads its model before the loop, so reading the file is
 * not timed. The kernel cases also report a triangle count; the peers report time alone.
 */
#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Shape.hxx>

#include <cmath>
#include <string>

namespace {

// MAT.brep, one free-form face, at the default sag of a thousandth of its size.
const std::string kMat = std::string(KORVEX_MODELS_DIR) + "/occ/MAT.brep";

void TessellateMatKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekBody& mat = *VekLoadBody(factory, kMat);
  int triangles = 0;
  // Each run overwrites the count, so the counter shows the last mesh and not a sum over the runs.
  for (auto _ : state) triangles = VekNoxTessBody(mat, {}).GetMesh()->GetNbTriangles();
  state.counters["triangles"] = triangles;
}

void TessellateMatPeer(benchmark::State& state) {
  TopoDS_Shape mat;
  BRep_Builder builder;
  BRepTools::Read(mat, kMat.c_str(), builder);
  Bnd_Box box;
  BRepBndLib::Add(mat, box);
  // A thousandth of the box's diagonal: a diagonal of 500 gives a sag of 0.5.
  const double sag = std::sqrt(box.SquareExtent()) / 1000;
  for (auto _ : state) {
    // The mesh is stored in the shape itself; left there, later runs would find it good enough and
    // time next to nothing.
    BRepTools::Clean(mat);
    // The constructor meshes at once. With false the sag is an absolute length, not scaled by edge
    // size; 0.5 is the angular limit in radians.
    BRepMesh_IncrementalMesh mesh(mat, sag, false, 0.5);
    benchmark::DoNotOptimize(mesh.IsDone());
  }
}

// terrain.brep, a wide free-form sheet, likewise.
const std::string kTerrain = std::string(KORVEX_MODELS_DIR) + "/occ/terrain.brep";

void TessellateTerrainKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekBody& terrain = *VekLoadBody(factory, kTerrain);
  int triangles = 0;
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
  for (auto _ : state) triangles = VekNoxTessBody(terrain, {}).GetMesh()->GetNbTriangles();
  state.counters["triangles"] = triangles;
}

void TessellateTerrainPeer(benchmark::State& state) {
  TopoDS_Shape terrain;
  BRep_Builder builder;
  BRepTools::Read(terrain, kTerrain.c_str(), builder);
  Bnd_Box box;
  BRepBndLib::Add(terrain, box);
  // Taken from this sheet's own box, so the sag grows with the model.
  const double sag = std::sqrt(box.SquareExtent()) / 1000;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    // Falls inside the timed loop, so its cost counts towards the peer's time.
    BRepTools::Clean(terrain);
    BRepMesh_IncrementalMesh mesh(terrain, sag, false, 0.5);
    benchmark::DoNotOptimize(mesh.IsDone());
  }
}

// Names differ only in their last part within a pair, so a filter on "tessellate/mat" runs both
// sides.
BENCHMARK(TessellateMatKorvex)->Name("kernel/tessellate/mat/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(TessellateMatPeer)->Name("kernel/tessellate/mat/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TessellateTerrainKorvex)->Name("kernel/tessellate/terrain/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(TessellateTerrainPeer)->Name("kernel/tessellate/terrain/peer")->Unit(benchmark::kMillisecond);

}  // namespace
