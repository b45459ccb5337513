#pragma once

#include <vek/mesh/mesh.h>

#include <array>
#include <vector>

/// Adds vertices to a mesh, reusing one that it has met before when all three coordinates differ by less than the
/// tolerance, or are equal. It knows only the vertices that went through it.
class VEK_API VekPolyVertexWelder {
 public:
  explicit VekPolyVertexWelder(VekIPolyMesh& mesh, double tolerance = 0);

  /// The oldest matching vertex, or a new one.
  int Add(const VekMathPoint& position);
  /// The oldest matching vertex, or 0.
  int Find(const VekMathPoint& position) const;
  /// Makes a vertex of the mesh known, so that later positions can match it.
  void Remember(int vertex);

 private:
  using Cell = std::array<double, 3>;
  struct Entry {
    int vertex;
    int next;  // In the same bucket; -1 at the end.
  };

  Cell CellOf(const VekMathPoint& position) const;
  std::size_t BucketOf(const Cell& cell) const;
  int FindInCell(const Cell& cell, const VekMathPoint& position) const;
  void Link(int entry);

  VekIPolyMesh& mesh_;
  double tolerance_;
  std::vector<Entry> entries_;
  std::vector<int> buckets_;
};

/// A copy in which matching vertices are one, without the triangles that collapse thereby and without unused vertices.
VEK_API VekRef<VekIPolyMesh> VekPolyWeld(const VekIPolyMesh& mesh, double tolerance = 0);
/// The same, telling for each triangle of the copy, in order, the 1-based number of the triangle that it comes from.
VEK_API VekRef<VekIPolyMesh> VekPolyWeld(const VekIPolyMesh& mesh, double tolerance, std::vector<int>& origins);
