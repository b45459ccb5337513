#include <benchmark/benchmark.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <TopoDS_Shape.hxx>
#include <clipper.hpp>

#include <cmath>
#include <memory>

namespace {

const VekMathDirection kView(1, 2, 3);

VekRef<VekIPolyMesh> Sh1() { return VekReadMeshFile(std::string(KORVEX_MODELS_DIR) + "/stl/sh1.stl"); }

// The whole operator: projection, union and the planar faces of the result.
void MeshShadowKorvex(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = Sh1();
  VekGeoFactory factory;
  const VekTopData top_data;
  VekBody& body = *VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3));
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&body}));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), kView), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// One union of all the projected triangles, straight on the integer grid.
void MeshShadowPeer(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = Sh1();
  const VekMathPlane screen(VekMathPoint(), kView);
  for (auto _ : state) {
    ClipperLib::Paths paths;
    for (const auto& [a, b, c] : mesh->GetTriangles()) {
      ClipperLib::Path& path = paths.emplace_back();
      for (int vertex : {a, b, c}) {
        const VekMathPoint2D uv = screen.GetCoordinates(mesh->GetPosition(vertex));
        path.emplace_back(std::llround(uv.x * 1e9), std::llround(uv.y * 1e9));
      }
      if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftPositive, ClipperLib::pftPositive);
    benchmark::DoNotOptimize(tree.Total());
  }
}

std::string NutPath() { return std::string(KORVEX_MODELS_DIR) + "/occ/Pump_Nut.brep"; }

// The exact shadow: reflect lines, arrangement on the screen, lines of sight and the planar faces of the result.
void ExactShadowKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekTopData top_data;
  VekBody& nut = *VekLoadBody(factory, NutPath());
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&nut}));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), kView), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// Open CASCADE's hidden-line pass alone, which finds the visible and hidden lines and builds no faces.
void ExactShadowPeer(benchmark::State& state) {
  TopoDS_Shape nut;
  BRep_Builder builder;
  BRepTools::Read(nut, NutPath().c_str(), builder);
  for (auto _ : state) {
    Handle(HLRBRep_Algo) algorithm = new HLRBRep_Algo();
    algorithm->Add(nut);
    algorithm->Projector(HLRAlgo_Projector(gp_Ax2(gp::Origin(), gp_Dir(-kView.x, -kView.y, -kView.z))));
    algorithm->Update();
    algorithm->Hide();
    benchmark::DoNotOptimize(algorithm->NbShapes());
  }
}

BENCHMARK(ExactShadowKorvex)->Name("shadow/nut/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(ExactShadowPeer)->Name("shadow/nut/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshShadowKorvex)->Name("shadow/mesh/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshShadowPeer)->Name("shadow/mesh/peer")->Unit(benchmark::kMillisecond);

}  // namespace
