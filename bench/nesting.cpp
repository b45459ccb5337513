#include <benchmark/benchmark.h>
#include <korvex/nesting/nesting_strategy.h>
#include <korvex/nesting/no_fit_polygon.h>
#include <korvex/nesting/polygon_set_operations.h>
#include <vek/math/constants.h>

#include <clipper.hpp>
#include <cmath>
#include <random>

#include "clipper_peer.h"

namespace {

// Ten concave shapes of 30 points: stars with uneven arms, about 40 across.
std::vector<VekNestingPolygon> Shapes() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> outer(14, 20), inner(5, 10);
  std::vector<VekNestingPolygon> shapes;
  for (int shape = 0; shape < 10; ++shape) {
    std::vector<VekMathPoint> points;
    for (int i = 0; i < 30; ++i) {
      const double r = i % 2 ? inner(random) : outer(random), a = 2 * VekPI * (i + 0.3 * shape) / 30;
      points.emplace_back(r * std::cos(a) + 5 * shape, r * std::sin(a), 0);
    }
    shapes.emplace_back(std::move(points));
  }
  return shapes;
}

void NoFitPolygons(benchmark::State& state) {
  const std::vector<VekNestingPolygon> shapes = Shapes();
  double area = 0;
  for (auto _ : state) {
    area = 0;
    for (const VekNestingPolygon& stationary : shapes)
      for (const VekNestingPolygon& orbiting : shapes)
        area += ComputePolygonNoFitPolygon(stationary, orbiting).GetArea();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(NoFitPolygons)->Name("nesting/nfp/korvex")->Unit(benchmark::kMillisecond);

// The peer: Clipper's Minkowski difference on integers of 2^-30 of a millimetre, then a union to one region.
void NoFitPolygonsPeer(benchmark::State& state) {
  std::vector<ClipperLib::Path> shapes;
  for (const VekNestingPolygon& shape : Shapes()) shapes.push_back(ToClipperPath(shape.GetPoints()));
  double area = 0;
  for (auto _ : state) {
    area = MinkowskiDifferencesArea(shapes, false);
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(NoFitPolygonsPeer)->Name("nesting/nfp/peer")->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Twenty curved parts of about 30 x 20 in 128 points, a quarter turn allowed, on a tray of 150 x 150.
void NestCurvedParts(benchmark::State& state) {
  VekPolyExactArithmetic exact(VekPolyExactArithmetic::Mode::kGrid);
  exact.SetMaxCoord(1000);
  const VekNestingGeometryContext context(exact, nullptr, VekTolerance());
  std::vector<VekMathPoint> points;
  for (int i = 0; i < 128; ++i) {
    const double t = 2 * VekPI * i / 128, r = 1 - 0.25 * std::pow(std::sin(t), 8);
    points.emplace_back(15 * r * std::cos(t), 10 * r * std::sin(t) + 3 * std::cos(2 * t), 0);
  }
  const VekNestingPolygonSet bean = OffsetPolygonSet(context, MakePolygonSetFromPoints(std::move(points)), 1);
  std::size_t placed = 0;
  for (auto _ : state) {
    std::vector<VekNesting2DPart> parts;
    parts.emplace_back(context, bean, std::vector<double>{0, VekPI / 2, VekPI, 3 * VekPI / 2}, 0, 20);
    placed = VekCreateNesting2DStrategy(&context, VekMathBox(0, 150, 0, 150, 0, 0), {}, std::move(parts))->Run().size();
  }
  state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(NestCurvedParts)->Name("nesting/strategy/curved")->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A star of `points` corners, alternately at the outer and the inner radius.
VekNestingPolygon Star(int points, double outer, double inner) {
  std::vector<VekMathPoint> corners;
  for (int i = 0; i < points; ++i) {
    const double r = i % 2 ? inner : outer, a = 2 * VekPI * i / points;
    corners.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  return VekNestingPolygon(std::move(corners));
}

// The inner-fit polygon of a small star in a large one, of n corners each: the time should grow no faster than the
// square of n and its logarithm: about 24 times from 100 to 400 corners.
void InnerFitOfStars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const VekNestingPolygon container = Star(n, 100, 80);
  const VekNestingPolygon part = Star(n, 10, 8);
  double area = 0;
  for (auto _ : state) {
    area = ComputePolygonInnerFitPolygon(container, part, 1e-6).GetArea();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(InnerFitOfStars)->Name("nesting/ifp/stars")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
