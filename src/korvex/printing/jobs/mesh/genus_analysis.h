#pragma once

#include <vek/mesh/mesh.h>

#include <cstdint>
#include <vector>

/// The genus of a closed, connected, consistently oriented triangle mesh, from its Euler characteristic, and 2g
/// closed loops of its vertices that together go around and through every handle (a basis of its cycles). Only
/// indices are read.
class VekMeshGenusAnalysis {
 public:
  static constexpr std::uint32_t kOk = 0;
  static constexpr std::uint32_t kFail = 0x80004005;

  explicit VekMeshGenusAnalysis(const VekIPolyMesh& mesh) : mesh_(mesh) {}

  /// kFail for a count that no closed orientable surface has, or a mesh that is not connected.
  std::uint32_t ComputeGeneratorLoops();
  int GetGenus() const { return genus_; }
  /// Vertex numbers from 0, each loop closed from its last vertex back to its first.
  const std::vector<std::vector<int>>& GetLoops() const { return loops_; }

 private:
  const VekIPolyMesh& mesh_;
  int genus_ = 0;
  std::vector<std::vector<int>> loops_;
};
