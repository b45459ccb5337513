#include <benchmark/benchmark.h>
#include <korvex/sweptvolume.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/modeling/analysis/mass_properties.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include <memory>
#include <vector>

#include "kit/modeler.h"

namespace {

// The volume that a tool sweeps, through the operator: the sharp cylinder of radius 5 and length 10 along y, 40 a
// piece (sweptvolume/line, 4785.40 for one piece), and the capsule 30 long of radius 5 along the cubic Bezier
// (y, z) = (0, 0), (20, 0), (30, 15), (50, 15), repeated end to end (sweptvolume/curve, 16787.75 for one piece). The
// argument is the number of motion pieces: four times as many should take at most 4.4 times as long. The peers are
// Open CASCADE's pipes of the tool's silhouette along the same path: no envelope, and not the same solid.

VekBody& SharpCylinder(Modeler& modeler) { return modeler.Polyline({{0, 0, 0}, {0, 5, 0}, {10, 5, 0}, {10, 0, 0}}); }

VekBody& Capsule(Modeler& modeler) {
  std::vector<double> radii = {5};
  const std::unique_ptr<VswpAxisymBodyDef> capsule = VolumetricSweepConvertProfileData(
      {{0, 0}, {0, 5}, {30, 5}, {30, 0}}, radii, 1e-3, modeler.factory.GetTolerance());
  return *VolumetricSweepCreateAxiSymProfile(modeler.factory, modeler.top_data, *capsule->surface, true, 1e-3, 1e-3,
                                             true);
}

const std::vector<VekMathPoint> kPath = {{0, 0, 0}, {0, 20, 0}, {0, 30, 15}, {0, 50, 15}};

void SweepKorvex(benchmark::State& state, bool along_curve) {
  Modeler modeler;
  VekBody& tool = along_curve ? Capsule(modeler) : SharpCylinder(modeler);
  VekCurve& path = *modeler.factory.CreateNurbsCurve(VekWithLengthLikeKnots({VekKnotVector::Bezier(3), kPath}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  // Pieces of alternating durations, so that the velocity jumps between them and each is a piece of its own.
  for (int piece = 0; piece < state.range(0); ++piece) {
    const double duration = piece % 2 == 0 ? 1 : 2;
    if (along_curve) {
      motion->AddCurveTranslation(path, path.GetLimits(), duration);
    } else {
      motion->AddTranslation({0, 40, 0}, duration);
    }
  }
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopSweepVolume> sweep(VekCreateTopSweepVolume(
        &modeler.factory, &modeler.top_data, &tool, VekMathOIJ, VekMathOIJ, VekBodyMotion(motion)));
    VekBody* solid = nullptr;
    if (const VekRef<VekError> failure = VekCatch([&] { solid = &Modeler::Result(*sweep); })) {
      state.SkipWithError(failure->GetMessage().c_str());
      break;
    }
    volume = VekDynCreateMassProperties3D(*solid).volume;
    modeler.factory.Remove(solid);
    modeler.journal.Clear();
  }
  state.counters["volume"] = volume;
}

double VolumeOf(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

// The silhouette seen along the start of the path, in the plane x z at the origin: the cylinder's rectangle, or the
// capsule's stadium.
TopoDS_Face Silhouette(bool capsule) {
  BRepBuilderAPI_MakeWire outline;
  if (capsule) {
    outline.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(5, 0, -5), gp_Pnt(25, 0, -5)));
    outline.Add(
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(gp_Pnt(25, 0, -5), gp_Pnt(30, 0, 0), gp_Pnt(25, 0, 5)).Value()));
    outline.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(25, 0, 5), gp_Pnt(5, 0, 5)));
    outline.Add(
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(gp_Pnt(5, 0, 5), gp_Pnt(0, 0, 0), gp_Pnt(5, 0, -5)).Value()));
  } else {
    const gp_Pnt corners[] = {{0, 0, -5}, {10, 0, -5}, {10, 0, 5}, {0, 0, 5}};
    for (int i = 0; i < 4; ++i) outline.Add(BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % 4]));
  }
  return BRepBuilderAPI_MakeFace(outline.Wire());
}

void SweepPeer(benchmark::State& state, bool along_curve) {
  TopoDS_Wire spine;
  if (along_curve) {
    TColgp_Array1OfPnt poles(1, 4);
    for (int i = 0; i < 4; ++i) poles.SetValue(i + 1, gp_Pnt(kPath[i].x, kPath[i].y, kPath[i].z));
    spine = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles)));
  } else {
    spine = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 40, 0)));
  }
  const TopoDS_Face profile = Silhouette(along_curve);
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    BRepOffsetAPI_MakePipe pipe(spine, profile);
    volume = pipe.IsDone() ? VolumeOf(pipe.Shape()) : 0;
  }
  state.counters["volume"] = volume;
}

// The capsule as points and radii along the same pieces: the envelope integrated along its characteristic curves
// (sweptvolume/ode), against the analytic envelope of sweptvolume/curve.
void SweepIntegrated(benchmark::State& state) {
  Modeler modeler;
  VekCurve& path = *modeler.factory.CreateNurbsCurve(VekWithLengthLikeKnots({VekKnotVector::Bezier(3), kPath}));
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  for (int piece = 0; piece < state.range(0); ++piece) {
    motion->AddCurveTranslation(path, path.GetLimits(), piece % 2 == 0 ? 1 : 2);
  }
  const VekListValVekMathPoint2D points{{0, 0}, {0, 5}, {30, 5}, {30, 0}};
  const VekRawColldouble radii{5};
  double volume = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopSweepVolume> sweep(
        VekCreateTopSweepVolume(&modeler.factory, &modeler.top_data, points, radii, VekMathOIJ, VekBodyMotion(motion)));
    VekBody* solid = nullptr;
    if (const VekRef<VekError> failure = VekCatch([&] { solid = &Modeler::Result(*sweep); })) {
      state.SkipWithError(failure->GetMessage().c_str());
      break;
    }
    volume = VekDynCreateMassProperties3D(*solid).volume;
    modeler.factory.Remove(solid);
    modeler.journal.Clear();
  }
  state.counters["volume"] = volume;
}

void Line(benchmark::State& state) { SweepKorvex(state, false); }
void Curve(benchmark::State& state) { SweepKorvex(state, true); }
void LinePeer(benchmark::State& state) { SweepPeer(state, false); }
void CurvePeer(benchmark::State& state) { SweepPeer(state, true); }

BENCHMARK(Line)->Name("sweptvolume/line/korvex")->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(Curve)->Name("sweptvolume/curve/korvex")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(SweepIntegrated)->Name("sweptvolume/ode/korvex")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(LinePeer)->Name("sweptvolume/line/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CurvePeer)->Name("sweptvolume/curve/peer")->Unit(benchmark::kMillisecond);

}  // namespace
