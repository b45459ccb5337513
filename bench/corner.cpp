#include <benchmark/benchmark.h>
#include <korvex/corner/topological_corner.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

#include "kit/modeler.h"

namespace {

/// Bi-tangent corners of radius 0.5 between a straight wire of n unit edges along x and a saw of n teeth above it.
void CornerMany(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Modeler modeler;
  Modeler::Points line;
  Modeler::Points saw;
  for (int i = 0; i <= n; ++i) {
    line.push_back({double(i), 0, 0});
    saw.push_back({double(i), i % 2 ? 1.6 : 0.6, 0});
  }
  VekBody& first = modeler.Polyline(line);
  VekBody& second = modeler.Polyline(saw);
  VekBody& plane = modeler.Face(modeler.Rectangle({-5, -5, 0}, n + 10.0, 20));
  const VekRef<VekSoftwareConfiguration> own =
      GetNoxSoftwareConfiguration(VekNoxVersionLevel_Corner_Unified_Algorithm - 10);
  VekTopData data(own.Get());
  long corners = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopCorner> corner(
        CreateTopCornerBiTgt(&modeler.factory, &data, &first, &second, &plane, 0.5));
    corner->SetCurvatureOrientations(1, -1);
    corner->Run();
    corners = corner->GetNumberOfCorners();
  }
  state.counters["edges"] = n;
  state.counters["corners"] = static_cast<double>(corners);
}

/// Tri-tangent corners, at the default orientations, of three splines through 11 points that zigzag by 0.4: two
/// along x, 2.5 apart, and one upright at their end.
void CornerZigzag(benchmark::State& state) {
  Modeler modeler;
  Modeler::Points points[3];
  for (int i = 0; i <= 10; ++i) {
    const double side = i % 2 ? 0.4 : -0.4;
    points[0].push_back({0.56 * i, side, 0});
    points[1].push_back({0.56 * i, 2.5 + side, 0});
    points[2].push_back({5.6 + side, -0.25 + 0.3 * i, 0});
  }
  VekBody& first = modeler.Spline(points[0]);
  VekBody& second = modeler.Spline(points[1]);
  VekBody& third = modeler.Spline(points[2]);
  VekBody& plane = modeler.Face(modeler.Rectangle({-50, -50, 0}, 100, 100));
  const VekRef<VekSoftwareConfiguration> own = GetNoxSoftwareConfiguration(kVekNewestLevel);
  VekTopData data(own.Get());
  long corners = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    const std::unique_ptr<VekTopCorner> corner(
        CreateTopCornerTriTangent(&modeler.factory, &first, &second, &third, &plane, &data));
    corner->Run();
    corners = corner->GetNumberOfCorners();
  }
  state.counters["corners"] = static_cast<double>(corners);
}

/// Tri-tangent corners of the sides of the triangle (0,0), (40,0), (20,30), run 60 beyond its corners, each a spline
/// through n points that bows by 0.5: a few circles among n^3 span triples.
void CornerLong(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Modeler modeler;
  const VekMathPoint corners[3] = {{0, 0, 0}, {40, 0, 0}, {20, 30, 0}};
  VekBody* sides[3] = {};
  for (int k = 0; k < 3; ++k) {
    const VekMathPoint& p = corners[k];
    const VekMathPoint& q = corners[(k + 1) % 3];
    const VekMathVector along = (q - p) / p.DistanceTo(q);
    const VekMathVector left(-along.y, along.x, 0);
    const VekMathPoint from = p - 60 * along;
    const double length = p.DistanceTo(q) + 120;
    Modeler::Points points;
    for (int i = 0; i < n; ++i) {
      const double s = double(i) / (n - 1);
      points.push_back(from + s * length * along + 0.5 * std::sin(3.14159265358979 * s) * left);
    }
    sides[k] = &modeler.Spline(points);
  }
  VekBody& plane = modeler.Face(modeler.Rectangle({-500, -500, 0}, 1000, 1000));
  const VekRef<VekSoftwareConfiguration> own = GetNoxSoftwareConfiguration(kVekNewestLevel);
  VekTopData data(own.Get());
  long corners_found = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop's own idiom
    long total = 0;
    for (const short s : {-1, 1}) {
      const std::unique_ptr<VekTopCorner> corner(
          CreateTopCornerTriTangent(&modeler.factory, sides[0], sides[1], sides[2], &plane, &data));
      corner->SetCurvatureOrientations(s, s, s);
      corner->Run();
      total += corner->GetNumberOfCorners();
    }
    corners_found = total;
  }
  state.counters["points"] = n;
  state.counters["corners"] = static_cast<double>(corners_found);
}

}  // namespace

BENCHMARK(CornerLong)->Name("corner/long")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(CornerZigzag)->Name("corner/zigzag")->Unit(benchmark::kMillisecond);
BENCHMARK(CornerMany)->Name("corner/many")->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
