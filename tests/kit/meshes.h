#pragma once

#include <vek/math/constants.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

// Small closed meshes that face outward, and measures that share no code with the library.

using TestMesh = VekRef<VekIPolyMesh>;

/// Corners counter-clockwise seen from outside.
inline void AddQuad(VekIPolyMesh& mesh, int a, int b, int c, int d) {
  mesh.AddTriangle(a, b, c);
  mesh.AddTriangle(a, c, d);
}

/// The solid between two height fields over a grid of nx by ny cells.
inline TestMesh HeightFieldMesh(double x0, double x1, double y0, double y1, int nx, int ny,
                                const std::function<double(double, double)>& under,
                                const std::function<double(double, double)>& over) {
  TestMesh mesh = VekPolyMeshImpl::New();
  for (int i = 0; i <= nx; ++i) {
    for (int j = 0; j <= ny; ++j) {
      const double x = x0 + (x1 - x0) * i / nx;
      const double y = y0 + (y1 - y0) * j / ny;
      mesh->AddVertex({x, y, under(x, y)});
      mesh->AddVertex({x, y, over(x, y)});
    }
  }
  const auto low = [&](int i, int j) { return 2 * (i * (ny + 1) + j) + 1; };
  const auto wall = [&](int from, int to) { AddQuad(*mesh, from, to, to + 1, from + 1); };
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const int a = low(i, j), b = low(i + 1, j), c = low(i + 1, j + 1), d = low(i, j + 1);
      AddQuad(*mesh, a, d, c, b);
      AddQuad(*mesh, a + 1, b + 1, c + 1, d + 1);
      if (j == 0) wall(a, b);
      if (i == nx - 1) wall(b, c);
      if (j == ny - 1) wall(c, d);
      if (i == 0) wall(d, a);
    }
  }
  return mesh;
}

inline TestMesh BoxMesh(double x0, double x1, double y0, double y1, double z0, double z1) {
  return HeightFieldMesh(
      x0, x1, y0, y1, 1, 1, [=](double, double) { return z0; }, [=](double, double) { return z1; });
}

/// A slab over [0, 2 pi]^2 whose underside is z = 5 + 0.5 sin x cos y, in 2 cells^2 triangles.
inline TestMesh WavySlabMesh(int cells) {
  return HeightFieldMesh(
      0, Vek2PI, 0, Vek2PI, cells, cells, [](double x, double y) { return 5 + 0.5 * std::sin(x) * std::cos(y); },
      [](double, double) { return 7; });
}

/// About the z axis.
inline TestMesh TorusMesh(double major, double minor, int around, int across) {
  TestMesh mesh = VekPolyMeshImpl::New();
  const auto vertex = [&](int i, int j) { return i % around * across + j % across + 1; };
  for (int k = 0; k < around * across; ++k) {
    const double u = Vek2PI * (k / across) / around;
    const double v = Vek2PI * (k % across) / across;
    const double radius = major + minor * std::cos(v);
    mesh->AddVertex({radius * std::cos(u), radius * std::sin(u), minor * std::sin(v)});
  }
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j)
      AddQuad(*mesh, vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1));
  }
  return mesh;
}

/// Side by side in one mesh, sharing no vertex.
inline TestMesh JoinMeshes(std::initializer_list<TestMesh> parts) {
  TestMesh mesh = VekPolyMeshImpl::New();
  for (const TestMesh& part : parts) VekPolyMeshCopier::Copy(*part, *mesh);
  return mesh;
}

inline TestMesh MovedMesh(const TestMesh& mesh, const VekMathTransformation& motion) {
  TestMesh moved = VekPolyMeshImpl::New();
  VekPolyMeshCopier::Copy(*mesh, *moved, motion);
  return moved;
}

/// The sum of the signed tetrahedra.
inline double MeshVolume(const VekIPolyMesh& mesh) {
  double sixfold = 0;
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
    sixfold += (a - mesh.GetPosition(1)).Dot((b - a).Cross(c - a));
  }
  return sixfold / 6;
}

/// Whether every edge is run exactly once each way.
inline bool IsWatertight(const VekIPolyMesh& mesh) {
  std::map<std::pair<int, int>, int> uses;
  for (const VekPolyTriangle& triangle : mesh.GetTriangles()) {
    for (int k = 0; k < 3; ++k) ++uses[{triangle[k], triangle[(k + 1) % 3]}];
  }
  for (const auto& [edge, count] : uses) {
    if (count != 1 || !uses.contains({edge.second, edge.first})) return false;
  }
  return !uses.empty();
}
