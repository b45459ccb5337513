/*
 * Times shadows and a parting line computed on sample models and generated bodies, some of them
 * beside a peer built on Clipper or Open CASCADE. Input is read or built before the timed loop, so
 * file access and set-up stay out of the figures. A korvex round makes a fresh operator on the
 * shared factory, sets the screen or view, runs it and removes the result. The Open CASCADE peers
 * read their shape from a BRep file, which the link rod cases first write from the STEP model.
 */
#include <benchmark/benchmark.h>
#include <korvex/parting/parting_line.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_TopolTool.hxx>
#include <BRep_Builder.hxx>
#include <Contap_Contour.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <clipper.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/meshes.h"
#include "kit/modeler.h"

namespace {

// The mesh and nut cases take this view for both sides of the comparison, so a change here moves
// the korvex case and its peer together.
const VekMathDirection kView(1, 2, 3);

VekRef<VekIPolyMesh> Sh1() { return VekReadMeshFile(std::string(KORVEX_MODELS_DIR) + "/stl/sh1.stl"); }

// The whole operator: projection, union and the planar faces of the result.
void MeshShadowKorvex(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = Sh1();
  VekGeoFactory factory;
  const VekTopData top_data;
  // Wrapping the mesh as a body is done once, so the loop times the operator and not the
  // conversion.
  VekBody& body = *VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3));
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&body}));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), kView), 0, 0);
    // Removal is inside the timed round. Without it the results of all rounds would pile up in the
    // factory while the loop runs.
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// One union of all the projected triangles, straight on the integer grid.
void MeshShadowPeer(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = Sh1();
  const VekMathPlane screen(VekMathPoint(), kView);
  for (auto _ : state) {
    // The paths are filled anew in each round, so the peer's time includes the projection, as the
    // operator's does.
    ClipperLib::Paths paths;
    for (const auto& [a, b, c] : mesh->GetTriangles()) {
      ClipperLib::Path& path = paths.emplace_back();
      for (int vertex : {a, b, c}) {
        const VekMathPoint2D uv = screen.GetCoordinates(mesh->GetPosition(vertex));
        // Clipper works on integers, so a unit becomes 1e9 steps: 1.5 turns into 1500000000.
        // Rounding to the nearest step sends a vertex shared by several triangles to the same grid
        // point in each of them.
        path.emplace_back(std::llround(uv.x * 1e9), std::llround(uv.y * 1e9));
      }
      // Triangles that face the other way project clockwise and would count -1 in the winding
      // number. Over a spot covered by one front and one back triangle the sum would be 1 - 1 = 0,
      // which the positive fill rule leaves empty. Turned the same way, they add up to 2 and the
      // spot is filled.
      if (!ClipperLib::Orientation(path)) ClipperLib::ReversePath(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    // A tree records which hole lies in which outline, which a flat list of paths does not tell.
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
    // The main axis of the projector's coordinate system points back towards the eye, so the view
    // is negated to look along kView.
    algorithm->Projector(HLRAlgo_Projector(gp_Ax2(gp::Origin(), gp_Dir(-kView.x, -kView.y, -kView.z))));
    // The order is fixed: Update projects the added shapes with the projector set above, and Hide
    // works on the data that Update prepared.
    algorithm->Update();
    algorithm->Hide();
    benchmark::DoNotOptimize(algorithm->NbShapes());
  }
}

// A case and its peer share the name up to the last slash, so a filter such as shadow/nut runs
// both.
BENCHMARK(ExactShadowKorvex)->Name("shadow/nut/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(ExactShadowPeer)->Name("shadow/nut/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshShadowKorvex)->Name("shadow/mesh/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK(MeshShadowPeer)->Name("shadow/mesh/peer")->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

std::string ModelPath(const char* folder, const char* name) {
  return std::string(KORVEX_MODELS_DIR) + "/" + folder + "/" + name;
}

// The shadow of an open mesh of 24,696 triangles along z.
void BearingShadowKorvex(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = VekReadMeshFile(ModelPath("stl", "bearing.stl"));
  VekGeoFactory factory;
  const VekTopData top_data;
  VekBody& body = *VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3));
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&body}));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), VekMathDirection(0, 0, 1)), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// The shadow of one mesh given as many bodies as the argument, side by side with overlaps.
void ManyShadowKorvex(benchmark::State& state) {
  const VekRef<VekIPolyMesh> mesh = Sh1();
  VekGeoFactory factory;
  const VekTopData top_data;
  std::vector<const VekBody*> bodies;
  // Every body comes from the same mesh without a move, so their shadows cover the same region and
  // the argument changes only how many are united.
  for (int k = 0; k < state.range(0); ++k)
    bodies.push_back(VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3)));
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, bodies));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), kView), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
  // The number of bodies is the N against which Complexity() fits the times.
  state.SetComplexityN(state.range(0));
}

// The shadow of the STEP model along z, with the load of the file left out of the time.
void LinkrodsShadowKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekTopData top_data;
  VekBody& rods = *VekLoadBody(factory, ModelPath("step", "linkrods.step"));
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&rods}));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), VekMathDirection(0, 0, 1)), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// The parting line of the same model for the same direction, which uses its own operator and takes
// a view direction instead of a screen.
void LinkrodsPartingKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  VekTopData top_data;
  VekBody& rods = *VekLoadBody(factory, ModelPath("step", "linkrods.step"));
  for (auto _ : state) {
    const std::unique_ptr<VekTopPartingLine> op(VekCreateTopPartingLine(&factory, &top_data, &rods));
    op->SetViewDirection(VekMathDirection(0, 0, 1));
    // The result is fetched and removed only when Run returns 0; a round with another return value
    // still counts in the time.
    if (op->Run() == 0) factory.Remove(op->GetResult(), VekRemoveMode::kWithDependants);
  }
}

// Open CASCADE's hidden-line pass on the same model and view.
void LinkrodsPeer(benchmark::State& state) {
  VekGeoFactory factory;
  VekBody& rods = *VekLoadBody(factory, ModelPath("step", "linkrods.step"));
  // The variable is tested first because a std::string must not be built from a null pointer,
  // which getenv returns when TMPDIR is unset.
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/linkrods-peer.brep";
  // BRepTools reads only Open CASCADE's BRep format, so the STEP model is loaded by the kernel and
  // saved once as BRep. The peer then works on the same body as the korvex cases.
  VekSaveModel(path, rods);
  TopoDS_Shape shape;
  BRep_Builder builder;
  BRepTools::Read(shape, path.c_str(), builder);
  for (auto _ : state) {
    Handle(HLRBRep_Algo) algorithm = new HLRBRep_Algo();
    algorithm->Add(shape);
    algorithm->Projector(HLRAlgo_Projector(gp_Ax2(gp::Origin(), gp_Dir(0, 0, -1))));
    algorithm->Update();
    algorithm->Hide();
    benchmark::DoNotOptimize(algorithm->NbShapes());
  }
}

// Open CASCADE's contour lines of every face of the same model along the same view, within the face's borders: the
// parting line before the faces are split along it.
void LinkrodsPartingPeer(benchmark::State& state) {
  VekGeoFactory factory;
  VekBody& rods = *VekLoadBody(factory, ModelPath("step", "linkrods.step"));
  const char* temporary = std::getenv("TMPDIR");
  const std::string path = std::string(temporary ? temporary : "/tmp") + "/linkrods-peer.brep";
  VekSaveModel(path, rods);
  TopoDS_Shape shape;
  BRep_Builder builder;
  BRepTools::Read(shape, path.c_str(), builder);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    int lines = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const Handle(BRepAdaptor_Surface) surface = new BRepAdaptor_Surface(TopoDS::Face(faces.Current()));
      const Handle(BRepTopAdaptor_TopolTool) domain = new BRepTopAdaptor_TopolTool(surface);
      // Contour lines run where the surface normal is at right angles to this direction, so the
      // opposite sign would give the same lines.
      Contap_Contour contour(gp_Vec(0, 0, 1));
      contour.Perform(surface, domain);
      // NbLines may be asked only of a finished contour. A face whose contour is not done adds
      // nothing to the sum, and the loop goes on to the next face.
      if (contour.IsDone()) lines += contour.NbLines();
    }
    benchmark::DoNotOptimize(lines);
  }
}

// The shadow of as many distinct boxes as the argument, in a grid where each overlaps its neighbours.
void BoxesShadowKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekTopData top_data;
  std::vector<const VekBody*> bodies;
  // The smallest square grid that holds all the boxes: 16 boxes give a side of 4, and 20 would
  // give 5, with the last row left empty.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(state.range(0)))));
  for (int k = 0; k < state.range(0); ++k) {
    // A step of 8 under boxes 10 wide leaves an overlap of 2 between neighbours. With a side of 4,
    // box 5 starts at x 8, y 8 and z 1. The division k / side must stay in integers to give the
    // row. The three heights keep neighbours in a row from having their tops in one plane.
    const double x = 8.0 * (k % side), y = 8.0 * (k / side), z = 0.5 * (k % 3);
    const TestMesh box = BoxMesh(x, x + 10, y, y + 10, z, z + 10);
    bodies.push_back(VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*box), 3)));
  }
  for (auto _ : state) {
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, bodies));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), kView), 0, 0);
    factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
  state.SetComplexityN(state.range(0));
}

// A sheet that holds straight lines along the view: the interpolant of 2 sin x cos y, seen along x, where its lines
// at the zeros of cos y are seen end on and the outlines across them meet on the screen.
void RuledSheetShadowKorvex(benchmark::State& state) {
  Modeler modeler;
  // Where cos y is 0, for example at y = pi/2, the function is 0 for every x, which is what gives
  // straight lines along x.
  const VekBody& sheet = modeler.HeightField(10, [](double x, double y) { return 2 * std::sin(x) * std::cos(y); });
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&modeler.factory, &modeler.top_data, &sheet));
    op->SetProjectionScreenForShadows(VekMathPlane(VekMathPoint(), VekMathVector(1, 0, 0)), 0, 0);
    modeler.factory.Remove(&op->RunForResult(), VekRemoveMode::kWithDependants);
  }
}

// Runs 16, 64 and 256 boxes, one round each, and Complexity() fits a growth law to the three
// times.
BENCHMARK(BoxesShadowKorvex)
    ->Name("shadow/boxes/korvex")
    ->RangeMultiplier(4)
    ->Range(16, 256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity();
BENCHMARK(BearingShadowKorvex)->Name("shadow/bearing/korvex")->Unit(benchmark::kSecond)->Iterations(1);
// Doubling from 4 to 64 gives five sizes for the fit.
BENCHMARK(ManyShadowKorvex)
    ->Name("shadow/many/korvex")
    ->RangeMultiplier(2)
    ->Range(4, 64)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity();
BENCHMARK(LinkrodsShadowKorvex)->Name("shadow/linkrods/korvex")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LinkrodsPartingKorvex)->Name("parting/linkrods/korvex")->Unit(benchmark::kMillisecond)->Iterations(1);
// With no fixed count of iterations, the library repeats the peers until the total time is long
// enough to measure.
BENCHMARK(LinkrodsPeer)->Name("shadow/linkrods/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(LinkrodsPartingPeer)->Name("parting/linkrods/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RuledSheetShadowKorvex)->Name("shadow/ruled/korvex")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
