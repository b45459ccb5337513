#include <benchmark/benchmark.h>
#include <korvex/blend.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFill_Generator.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <memory>
#include <vector>

#include "kit/modeler.h"

namespace {

/// The points of a wavy rail along x, at height z and offset y.
std::vector<VekMathPoint> RailPoints(double y, double z) {
  std::vector<VekMathPoint> points;
  for (int i = 0; i <= 20; ++i) points.push_back({5.0 * i, y + 3 * std::sin(i / 2.0), z});
  return points;
}

/// The blend between two rails of `edges` edges each, tangent to the plane under the first and to the one over the
/// second, from the creation of the operator to the removal of its result.
void BlendWires(benchmark::State& state, int edges) {
  Modeler modeler;
  VekBody& low = modeler.Cut(modeler.Spline(RailPoints(0, 0)), edges);
  VekBody& high = modeler.Cut(modeler.Spline(RailPoints(30, 20)), edges);
  VekBody& ground = modeler.Face(modeler.Rectangle({-10, -20, 0}, 120, 25));
  VekBody& roof = modeler.Face(modeler.Rectangle({-10, 25, 20}, 120, 25));
  for (auto _ : state) {
    const VekFactoryScope scope(modeler.factory);
    modeler.journal.Clear();
    std::unique_ptr<VekTopBlendInt> blend(static_cast<VekTopBlendInt*>(
        VekCreateTopBlend(&modeler.factory, &modeler.top_data, &low, &high, &ground, &roof)));
    blend->SetContinuity(1, 1);
    blend->SetContinuity(2, 1);
    blend->SetLayDownTolerance(nullptr);
    Modeler::Result(*blend);
  }
}

/// The ruled surface between wires of the same curves, which has no continuity, for scale.
TopoDS_Wire PeerRail(double y, double z, int edges) {
  const std::vector<VekMathPoint> points = RailPoints(y, z);
  Handle(TColgp_HArray1OfPnt) poles = new TColgp_HArray1OfPnt(1, static_cast<int>(points.size()));
  for (int i = 0; i < static_cast<int>(points.size()); ++i)
    poles->SetValue(i + 1, {points[i].x, points[i].y, points[i].z});
  GeomAPI_Interpolate interpolation(poles, false, 1e-6);
  interpolation.Perform();
  const Handle(Geom_BSplineCurve) curve = interpolation.Curve();
  BRepBuilderAPI_MakeWire wire;
  const double first = curve->FirstParameter(), last = curve->LastParameter();
  for (int i = 0; i < edges; ++i) {
    wire.Add(
        BRepBuilderAPI_MakeEdge(curve, first + (last - first) * i / edges, first + (last - first) * (i + 1) / edges));
  }
  return wire.Wire();
}

void RuledWires(benchmark::State& state, int edges) {
  const TopoDS_Wire low = PeerRail(0, 0, edges);
  const TopoDS_Wire high = PeerRail(30, 20, edges);
  for (auto _ : state) {
    BRepFill_Generator generator;
    generator.AddWire(low);
    generator.AddWire(high);
    generator.Perform();
    if (generator.Shell().IsNull()) state.SkipWithError("the ruled surface failed");
  }
}

}  // namespace

BENCHMARK_CAPTURE(BlendWires, 25, 25)->Name("blend/wires25/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BlendWires, 100, 100)->Name("blend/wires/korvex")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RuledWires, 25, 25)->Name("blend/wires25/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RuledWires, 100, 100)->Name("blend/wires/peer")->Unit(benchmark::kMillisecond);
