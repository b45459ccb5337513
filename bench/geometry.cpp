/*
 * Times the evaluation of one bicubic surface on a grid of parameters, in korvex and in Open
 * CASCADE. Both cases take their poles and knots from the same data and run through the same grid
 * loop, so they differ only in the evaluator called. The surfaces are built outside the loop.
 */
#include <benchmark/benchmark.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_surface.h>

#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <vector>

namespace {

constexpr int kDegree = 3;
constexpr int kSpans = 9;
// A clamped spline with simple inner knots has as many poles as spans plus degree, here 12 in each
// direction.
constexpr int kPoles = kSpans + kDegree;
constexpr int kGridSize = 100;

VekNurbsSurfaceData Waves() {
  std::vector<double> knots;
  for (int i = 0; i <= kSpans; ++i) knots.push_back(i);
  VekNurbsSurfaceData data{VekKnotVector::Clamped(kDegree, knots), VekKnotVector::Clamped(kDegree, knots), {}};
  for (int i = 0; i < kPoles; ++i) {
    // The poles are stored with v running fastest; the peer relies on this order when it unpacks
    // them.
    for (int j = 0; j < kPoles; ++j) data.points.emplace_back(i, j, std::sin(i) * std::cos(j));
  }
  return data;
}

template <class Evaluate>
void EvaluateGrid(benchmark::State& state, const Evaluate& evaluate) {
  // With a step of 0.09 the samples at cell centres run from 0.045 to 8.955, inside the knot range
  // and never on a knot.
  constexpr double kStep = static_cast<double>(kSpans) / kGridSize;
  for ([[maybe_unused]] auto iteration : state) {
    for (int i = 0; i < kGridSize; ++i) {
      for (int j = 0; j < kGridSize; ++j) evaluate((i + 0.5) * kStep, (j + 0.5) * kStep);
    }
  }
  // An item is one evaluation, 10,000 to a pass, so the rate reads as points per second.
  state.SetItemsProcessed(state.iterations() * kGridSize * kGridSize);
}

void EvalKorvex(benchmark::State& state) {
  VekGeoFactory factory;
  const VekSurface& surface = *factory.CreateNurbsSurface(Waves());
  EvaluateGrid(state, [&](double u, double v) {
    VekSurEvalResult result = surface.Eval({u, v}, 2);
    benchmark::DoNotOptimize(result);
  });
}

void EvalPeer(benchmark::State& state) {
  const VekNurbsSurfaceData data = Waves();
  TColgp_Array2OfPnt poles(1, kPoles, 1, kPoles);
  for (int k = 0; k < kPoles * kPoles; ++k) {
    // Unpacks the flat index into indices from 1: k = 25 becomes row 3, column 2.
    poles(k / kPoles + 1, k % kPoles + 1) = gp_Pnt(data.points[k].x, data.points[k].y, data.points[k].z);
  }
  // These arrays wrap the vectors' memory without copying it, so `data` must outlive them. The u
  // knots serve both directions because Waves gives u and v the same ones.
  const TColStd_Array1OfReal knots(data.u_knots.knots.front(), 1, kSpans + 1);
  const TColStd_Array1OfInteger multiplicities(data.u_knots.multiplicities.front(), 1, kSpans + 1);
  const GeomAdaptor_Surface surface(
      new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, kDegree, kDegree));
  EvaluateGrid(state, [&](double u, double v) {
    gp_Pnt point;
    gp_Vec du, dv, duu, dvv, duv;
    // D2 gives the point with its first and second partial derivatives, to match the order 2 asked
    // of korvex.
    surface.D2(u, v, point, du, dv, duu, dvv, duv);
    benchmark::DoNotOptimize(point);
  });
}

BENCHMARK(EvalKorvex)->Name("kernel/eval/korvex")->Unit(benchmark::kMicrosecond);
BENCHMARK(EvalPeer)->Name("kernel/eval/peer")->Unit(benchmark::kMicrosecond);

}  // namespace
