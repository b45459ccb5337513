#pragma once

#include <vek/mesh/mesh.h>

#include <vector>

namespace vek::mesh {

/// A pair of vertices that some triangle joins, and how often the triangles run it each way.
struct Bar {
  int low = 0;
  int high = 0;
  int upward = 0;
  int downward = 0;

  bool IsBalanced() const { return upward == downward; }
  int GetNbTriangles() const { return upward + downward; }
};

/// Every bar between two different vertices, once.
std::vector<Bar> ListBars(const VekIPolyMesh& mesh);

}  // namespace vek::mesh
