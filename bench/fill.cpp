/*
 * Times the filling of a four-sided hole, tangent to the surface around it, in korvex and in Open
 * CASCADE. Both cases interpolate the same 16 heights and cut the hole's borders at equal steps of
 * the parameter. The korvex case trims a real hole into a shell and lays the border wires down on
 * it, while the peer keeps the face whole and makes its edges from lines in parameter space. All
 * this is done before the loop, which times only the fill itself, from setting up the operator to
 * its result.
 */
#include <benchmark/benchmark.h>
#include <korvex/fill/top_fill.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepFill_Filling.hxx>
#include <BRepLib.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <memory>
#include <vector>

#include "kit/modeler.h"

namespace {

// The hole [3, 7]^2 of parameters in the bicubic saddle through 4 x 4 points of z over [0, 10]^2, each of its four
// borders cut into `pieces` curves; the fill is tangent to the saddle along all of them.
double Height(double x, double y) {
  return 0.04 * (x - 5) * (x - 5) - 0.03 * x * y + 0.004 * x * x * y - 0.003 * x * y * y;
}

constexpr double kGrid[4] = {0, 10 / 3.0, 20 / 3.0, 10};

void FillKorvex(benchmark::State& state) {
  // The argument counts the curves of the whole border, so it should be a multiple of 4: 8 gives
  // two curves a side.
  const int pieces = static_cast<int>(state.range(0)) / 4;
  Modeler modeler;
  VekGeoFactory& factory = modeler.factory;
  // The points are listed with v running fastest, so the point at grid position (i, j) has index 4
  // * i + j.
  VekSurfaceGrid grid{
      .points = {}, .v_count = 4, .u_parameters = {kGrid, kGrid + 4}, .v_parameters = {kGrid, kGrid + 4}};
  for (double x : kGrid) {
    for (double y : kGrid) grid.points.emplace_back(x, y, Height(x, y));
  }
  VekNurbsSurface& surface = *VekInterpolateSurface(factory, grid);
  const VekSurLimits box = surface.GetLimits();
  // Maps fractions of the surface's limits to parameters, so the hole does not depend on the range
  // the surface uses.
  auto at = [&](double fu, double fv) {
    return VekSurParam{box.u.low + fu * (box.u.high - box.u.low), box.v.low + fv * (box.v.high - box.v.low)};
  };
  // Runs counter-clockwise in (u, v) for lo < hi; the modulo closes the last span back to the
  // first corner.
  auto loop = [&](double lo, double hi) {
    const std::vector<VekSurParam> corners{at(lo, lo), at(hi, lo), at(hi, hi), at(lo, hi)};
    std::vector<VekPCurveSpan> spans;
    spans.reserve(4);
    for (int k = 0; k < 4; ++k) {
      spans.push_back(VekSpanOf<VekPCurve>(*factory.CreatePLine(surface, corners[k], corners[(k + 1) % 4])));
    }
    return spans;
  };
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, VekTopData(), surface, loop(0, 1));
  std::vector<VekPCurveSpan> hole = loop(0.3, 0.7);
  // The inner loop must run against the outer one. Flipping the spans alone would break the
  // head-to-tail chain, so their order is reversed as well.
  std::reverse(hole.begin(), hole.end());
  for (VekPCurveSpan& span : hole) span = span.Oriented(-1);
  skin->AddLoop(hole);
  VekBody& shell = skin->RunForResult();
  const double u0 = at(0.3, 0).u, u1 = at(0.7, 0).u, v0 = at(0, 0.3).v, v1 = at(0, 0.7).v;
  std::vector<VekBody*> wires;
  // Adds one side of the hole, along the iso-curve where `constant` has the given value, as
  // `pieces` wires laid down on the shell.
  auto side = [&](VekSurDirection constant, double value, double low, double high, bool reversed) {
    std::vector<VekBody*> part;
    for (int k = 0; k < pieces; ++k) {
      VekNurbsCurve& curve = *factory.CreateNurbsCurve(surface.GetIsoData(constant, value));
      // Neighbouring pieces share their limit: with two pieces, a range from 3 to 7 is cut into 3
      // to 5 and 5 to 7.
      curve.SetLimits({low + (high - low) * k / pieces, low + (high - low) * (k + 1) / pieces});
      VekBody& wire = modeler.Wire(curve);
      part.push_back(
          &VekCreateTopLayDown(factory, VekTopData(), reversed ? modeler.Reversed(wire) : wire, shell)->RunForResult());
    }
    // Each wire was already turned round; reversing their order too makes 3 to 5, 5 to 7 into 7 to
    // 5, 5 to 3.
    if (reversed) std::reverse(part.begin(), part.end());
    wires.insert(wires.end(), part.begin(), part.end());
  };
  // The four calls go round the hole head to tail, and the last two sides run towards falling
  // parameters, hence the reversal.
  side(VekSurDirection::kV, v0, u0, u1, false);
  side(VekSurDirection::kU, u1, v0, v1, false);
  side(VekSurDirection::kV, v1, u0, u1, true);
  side(VekSurDirection::kU, u0, v0, v1, true);
  // The supports run parallel to the wires, one entry for each, here the same shell every time.
  const std::vector<VekBody*> supports(wires.size(), &shell);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopologicalFill> fill(VekCreateTopologicalFill(
        &factory, &modeler.top_data, static_cast<int>(wires.size()), wires.data(), supports.data()));
    // The curves are numbered from 1 here, unlike the vector of wires.
    for (int i = 1; i <= static_cast<int>(wires.size()); ++i) fill->SetTransitionContinuity(i, 1);
    factory.Remove(&fill->RunForResult());
  }
  state.counters["curves"] = static_cast<double>(wires.size());
}

void FillPeer(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0)) / 4;
  // Indices run from 1 to 4 in both directions, hence the shift by one when filling in the points.
  TColgp_Array2OfPnt points(1, 4, 1, 4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) points(i + 1, j + 1) = gp_Pnt(kGrid[i], kGrid[j], Height(kGrid[i], kGrid[j]));
  }
  GeomAPI_PointsToBSplineSurface fitting;
  fitting.Interpolate(points);
  const Handle(Geom_BSplineSurface) surface = fitting.Surface();
  double ua = 0, ub = 0, va = 0, vb = 0;
  surface->Bounds(ua, ub, va, vb);
  // This face covers the whole surface without a hole; the fill needs it only as the support for
  // tangency.
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
  const double u0 = ua + 0.3 * (ub - ua), u1 = ua + 0.7 * (ub - ua), v0 = va + 0.3 * (vb - va),
               v1 = va + 0.7 * (vb - va);
  std::vector<TopoDS_Edge> edges;
  auto side = [&](gp_Pnt2d from, gp_Pnt2d to) {
    for (int k = 0; k < pieces; ++k) {
      // The pieces follow the direction from `from` to `to`, so the sides that run backwards need
      // no separate reversal.
      const gp_Pnt2d a(from.X() + (to.X() - from.X()) * k / pieces, from.Y() + (to.Y() - from.Y()) * k / pieces);
      const gp_Pnt2d b(from.X() + (to.X() - from.X()) * (k + 1) / pieces,
                       from.Y() + (to.Y() - from.Y()) * (k + 1) / pieces);
      const Handle(Geom2d_Line) line = new Geom2d_Line(a, gp_Dir2d(b.X() - a.X(), b.Y() - a.Y()));
      // The direction is normalised, so the line's parameter is a length in the (u, v) plane and
      // the edge ends at the distance from a to b.
      TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(line, surface, 0, a.Distance(b)).Edge();
      // An edge made from a curve on a surface has no 3D curve until this call builds one.
      BRepLib::BuildCurves3d(edge);
      edges.push_back(edge);
    }
  };
  side({u0, v0}, {u1, v0});
  side({u1, v0}, {u1, v1});
  side({u1, v1}, {u0, v1});
  side({u0, v1}, {u0, v0});
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    BRepFill_Filling filling;
    // G1 asks for tangency to the support face along the edge, not just for contact.
    for (const TopoDS_Edge& edge : edges) filling.Add(edge, face, GeomAbs_G1);
    filling.Build();
    benchmark::DoNotOptimize(filling.Face());
  }
  state.counters["curves"] = static_cast<double>(edges.size());
}

}  // namespace

BENCHMARK(FillKorvex)->Name("fill/nsided/korvex")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(FillPeer)->Name("fill/nsided/peer")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
