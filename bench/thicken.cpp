#include <benchmark/benchmark.h>
#include <korvex/thicken/thicken_op.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Pln.hxx>
#include <memory>

#include "kit/modeler.h"

namespace {

constexpr double kCell = 5;

/// Calls `cell(i, j)` for each cell of the n x n grid that the case's argument gives.
template <class Cell>
void ForEachCell(const benchmark::State& state, Cell&& cell) {
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) cell(n, i, j);
  }
}

/// Times thickening `shell` by (0, thickness), each result removed again.
void TimeKorvex(benchmark::State& state, Modeler& modeler, VekBody& shell, double thickness) {
  for (auto _ : state) {
    const std::unique_ptr<VekThickenOp> op(
        VekCreateThickenOp(&modeler.factory, &modeler.top_data, &shell, 0, thickness));
    modeler.factory.Remove(&op->RunForResult());
  }
  state.counters["faces"] = static_cast<double>(state.range(0) * state.range(0));
}

/// Times the peer's thick solid on the faces sewn together.
void TimePeer(benchmark::State& state, BRepBuilderAPI_Sewing& sewing, double thickness) {
  sewing.Perform();
  const TopoDS_Shape shell = sewing.SewedShape();
  for (auto _ : state) {
    BRepOffsetAPI_MakeThickSolid thick;
    thick.MakeThickSolidBySimple(shell, thickness);
    benchmark::DoNotOptimize(thick.Shape());
  }
  state.counters["faces"] = static_cast<double>(state.range(0) * state.range(0));
}

// An n x n grid of square planar faces in z = 0, sewn into one shell, thickened by 2 along +z.
void PlateKorvex(benchmark::State& state) {
  Modeler modeler;
  Modeler::Bodies cells;
  ForEachCell(state, [&](int, int i, int j) {
    cells.push_back(modeler.Face(modeler.Rectangle({kCell * i, kCell * j, 0}, kCell, kCell)));
  });
  TimeKorvex(state, modeler, modeler.Sew(cells), 2);
}

void PlatePeer(benchmark::State& state) {
  BRepBuilderAPI_Sewing sewing;
  ForEachCell(state, [&](int, int i, int j) {
    sewing.Add(BRepBuilderAPI_MakeFace(gp_Pln(), kCell * i, kCell * (i + 1), kCell * j, kCell * (j + 1)).Face());
  });
  TimePeer(state, sewing, 2);
}

// z = 0.02 (x^2 + y^2) over [-10, 10]^2 cut into n x n biquadratic patches: on [a, b] the parabola's Bezier heights
// are 0.02 a^2, 0.02 a b and 0.02 b^2 at a, (a + b) / 2 and b.
struct Patch {
  double x[3], y[3], cx[3], cy[3];
  Patch(int n, int i, int j) {
    const double step = 20.0 / n, a = -10 + step * i, b = a + step, c = -10 + step * j, d = c + step;
    const double xs[3] = {a, (a + b) / 2, b}, ys[3] = {c, (c + d) / 2, d};
    const double hx[3] = {0.02 * a * a, 0.02 * a * b, 0.02 * b * b}, hy[3] = {0.02 * c * c, 0.02 * c * d, 0.02 * d * d};
    for (int k = 0; k < 3; ++k) x[k] = xs[k], y[k] = ys[k], cx[k] = hx[k], cy[k] = hy[k];
  }
};

void FreeformKorvex(benchmark::State& state) {
  Modeler modeler;
  Modeler::Bodies patches;
  ForEachCell(state, [&](int n, int i, int j) {
    const Patch patch(n, i, j);
    VekNurbsSurfaceData data{VekKnotVector::Bezier(2), VekKnotVector::Bezier(2), {}};
    for (int u = 0; u < 3; ++u) {
      for (int v = 0; v < 3; ++v) data.points.push_back({patch.x[u], patch.y[v], patch.cx[u] + patch.cy[v]});
    }
    patches.push_back(modeler.Skin(*modeler.factory.CreateNurbsSurface(data)));
  });
  TimeKorvex(state, modeler, modeler.Sew(patches), 1);
}

void FreeformPeer(benchmark::State& state) {
  BRepBuilderAPI_Sewing sewing;
  ForEachCell(state, [&](int n, int i, int j) {
    const Patch patch(n, i, j);
    TColgp_Array2OfPnt poles(1, 3, 1, 3);
    for (int u = 0; u < 3; ++u) {
      for (int v = 0; v < 3; ++v) poles(u + 1, v + 1) = gp_Pnt(patch.x[u], patch.y[v], patch.cx[u] + patch.cy[v]);
    }
    sewing.Add(BRepBuilderAPI_MakeFace(new Geom_BezierSurface(poles), 1e-6).Face());
  });
  TimePeer(state, sewing, 1);
}

BENCHMARK(FreeformKorvex)->Name("thicken/freeform/korvex")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeformPeer)->Name("thicken/freeform/peer")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(PlateKorvex)->Name("thicken/plate/korvex")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(PlatePeer)->Name("thicken/plate/peer")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
