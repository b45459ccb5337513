#include <benchmark/benchmark.h>
#include <korvex/support/support_fillet.h>
#include <vek/math/constants.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_CurveType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <memory>
#include <vector>

#include "kit/modeler.h"

namespace {

// The first case: a cylinder of radius 5, 20 high, with a foot of radius 2 and a square hole across it at z 3 to 4.
// Four times the cones should take at most 4.4 times as long.
void Cones(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    Modeler modeler;
    VekBody& profile = modeler.Face(modeler.Polygon({{-0.5, 0, 3}, {0.5, 0, 3}, {0.5, 0, 4}, {-0.5, 0, 4}}));
    std::vector<VekMathPoint> tops, bottoms;
    for (int k = 0; k < count; ++k) {
      const int row = k / 10;                                  // ten holes to a row
      bottoms.emplace_back(100.0 * (k % 10), 100.0 * row, 0);  // every row of holes meets a cone
      tops.push_back(bottoms.back() + VekMathVector(0, 0, 20));
    }
    const std::vector<double> angles(count, VekPIBY2), radii(count, 5);
    std::unique_ptr<VekMultiConeSupportFillet> multi(
        VekCreateMultiConeSupportFillet(&modeler.factory, modeler.top_data.GetSoftwareConfiguration()));
    multi->SetTopConesList(count, tops.data(), bottoms.data(), angles.data(), radii.data());
    multi->SetFilletRadius(2);
    multi->SetOutpuMeshSAG(0.01);
    multi->SetPerforationProfile(&profile);
    multi->SetOneAxisPerfo({1, 0, 0}, 100);
    multi->SetPerforationDepth(true, 0);
    if (multi->Run() != 0) state.SkipWithError("a cone failed");
  }
  state.counters["cones"] = count;
}

// Open CASCADE making one such cone directly: the cylinder on a slab, the fillet of their circular edge, the hole.
void ConePeer(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(5, 20).Shape();
    const TopoDS_Shape slab = BRepPrimAPI_MakeBox(gp_Pnt(-9, -9, -1), gp_Pnt(9, 9, 0)).Shape();
    const TopoDS_Shape joined = BRepAlgoAPI_Fuse(cylinder, slab).Shape();
    BRepFilletAPI_MakeFillet fillet(joined);
    for (TopExp_Explorer edges(joined, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      const BRepAdaptor_Curve curve(edge);
      if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Value(curve.FirstParameter()).Z()) < 1e-9 &&
          std::abs(curve.Circle().Radius() - 5) < 1e-9) {
        fillet.Add(2, edge);
      }
    }
    fillet.Build();
    if (!fillet.IsDone()) state.SkipWithError("the peer's fillet failed");
    const TopoDS_Shape hole = BRepPrimAPI_MakeBox(gp_Pnt(-7, -0.5, 3), gp_Pnt(7, 0.5, 4)).Shape();
    benchmark::DoNotOptimize(BRepAlgoAPI_Cut(fillet.Shape(), hole).Shape());
  }
}

// The wavy circle of radius 10 in 3600 points, with a foot of radius 2 and height 3.
void Wall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<VekMathPoint> bottom, top;
  for (int j = 0; j < n; ++j) {
    const double phi = 2 * VekPI * j / n;
    bottom.emplace_back(10 * std::cos(phi), 10 * std::sin(phi), 0);
    top.emplace_back(10 * std::cos(phi), 10 * std::sin(phi), 10 + std::sin(3 * phi));
  }
  const auto fan = [n](const std::vector<VekMathPoint>& points, double z) {
    VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
    const int middle = mesh->AddVertex({0, 0, z});
    for (const VekMathPoint& point : points) mesh->AddVertex(point);
    for (int j = 0; j < n; ++j) mesh->AddTriangle(middle, 2 + (j + 1) % n, 2 + j);
    return mesh;
  };
  VekRef<VekIPolyMesh> top_mesh = fan(top, 10), bottom_mesh = fan(bottom, 0);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    Modeler modeler;
    std::unique_ptr<VekVolumeSupportFillet> volume(
        VekCreateVolumeSupportFillet(&modeler.factory, modeler.top_data.GetSoftwareConfiguration()));
    volume->SetOutpuMeshSAG(0.001);
    volume->SetOuterLoop(n, top.data(), bottom.data());
    volume->SetOuterFilletParam(2, 3);
    volume->SetTopBottomMesh(top_mesh.Get(), bottom_mesh.Get());
    if (volume->Run() != 0) state.SkipWithError("the volume fillet failed");
    state.counters["triangles"] = volume->GetMeshResult()->GetNbTriangles();
  }
}

BENCHMARK(Cones)->Name("support/cones")->Arg(25)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ConePeer)->Name("support/cones/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(Wall)->Name("support/wall")->Arg(3600)->Unit(benchmark::kMillisecond);

}  // namespace
