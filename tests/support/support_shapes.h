#pragma once

#include <string>
#include <vector>

#include "kit/meshes.h"

/// A slab [0,20]x[0,10]x[2,3] under a roof [4,12]x[2,7]x[8,10].
inline TestMesh SlabAndRoof() { return JoinMeshes({BoxMesh(0, 20, 0, 10, 2, 3), BoxMesh(4, 12, 2, 7, 8, 10)}); }

/// Unit cubes welded into one skin. Each layer, from z = 0 up, is rows of '#' and '.', each row ended by '/'.
inline TestMesh VoxelMesh(const std::vector<std::string>& layers) {
  using Cell = std::array<int, 3>;
  std::map<Cell, bool> filled;
  for (int z = 0; z < std::ssize(layers); ++z) {
    int x = 0, y = 0;
    for (char mark : layers[z]) {
      if (mark == '#') filled[{x, y, z}] = true;
      x = mark == '/' ? 0 : x + 1;
      y += mark == '/';
    }
  }
  TestMesh mesh = VekPolyMeshImpl::New();
  std::map<Cell, int> vertices;
  for (const auto& entry : filled) {
    for (int face = 0; face < 6; ++face) {
      const int axis = face / 2, high = face % 2;
      Cell beyond = entry.first;
      beyond[axis] += 2 * high - 1;
      if (filled.contains(beyond)) continue;
      const auto corner = [&](int u, int v) {
        Cell at = entry.first;
        at[axis] += high;
        at[(axis + 1) % 3] += high ? u : v;
        at[(axis + 2) % 3] += high ? v : u;
        int& vertex = vertices[at];
        return vertex != 0 ? vertex : vertex = mesh->AddVertex(VekMathPoint(at[0], at[1], at[2]));
      };
      AddQuad(*mesh, corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1));
    }
  }
  return mesh;
}

/// A ramp from radius 6 to 10 that rises 4 a turn and is 1 thick, in 24 steps a turn.
inline TestMesh HelicalRampMesh(int steps) {
  const auto rise = [](double, double step) { return step / 6; };
  TestMesh mesh =
      HeightFieldMesh(6, 10, 0, steps, 1, steps, rise, [&](double r, double step) { return rise(r, step) + 1; });
  for (int vertex = 1; vertex <= mesh->GetNbVertices(); ++vertex) {
    const auto [radius, step, z] = mesh->GetPosition(vertex);
    mesh->SetPosition(vertex, {radius * std::cos(step * VekPI / 12), radius * std::sin(step * VekPI / 12), z});
  }
  return mesh;
}

/// A prism on a regular polygon, whose caps are fans of thin triangles from one corner.
inline TestMesh FanDiscMesh(int sides, double radius, double z0, double z1) {
  TestMesh mesh = VekPolyMeshImpl::New();
  const auto low = [&](int i) { return 2 * (i % sides) + 1; };
  for (int i = 0; i < sides; ++i) {
    for (double z : {z0, z1})
      mesh->AddVertex({radius * std::cos(Vek2PI * i / sides), radius * std::sin(Vek2PI * i / sides), z});
  }
  for (int i = 0; i < sides; ++i) AddQuad(*mesh, low(i), low(i + 1), low(i + 1) + 1, low(i) + 1);
  for (int i = 2; i < sides; ++i) {
    mesh->AddTriangle(low(0), low(i), low(i - 1));
    mesh->AddTriangle(low(0) + 1, low(i - 1) + 1, low(i) + 1);
  }
  return mesh;
}
