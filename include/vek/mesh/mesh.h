#pragma once

#include <vek/base/counted.h>
#include <vek/math/box.h>

#include <array>
#include <vector>

/// Base of the polyhedral objects, which live outside the geometry factory.
using VekPolyRefCounted = VekNoxRefCounted;

/// The vertex indices of a triangle, counter-clockwise seen from outside.
using VekPolyTriangle = std::array<int, 3>;

/// An indexed triangle mesh. Vertices and triangles are numbered from 1 in order of addition and keep their numbers;
/// 0 means "none". Nothing is welded or validated: coincident vertices, flat triangles, borders and edges with many
/// triangles are all accepted. Adjacency is by index and always current. Any number of threads may read a mesh.
///
/// An index that is passed to an accessor must exist.
class VEK_API VekIPolyMesh : public VekPolyRefCounted {
 public:
  int GetNbVertices() const { return static_cast<int>(positions_.size()); }
  int GetNbTriangles() const { return static_cast<int>(triangles_.size()); }
  bool HasVertex(int vertex) const { return vertex >= 1 && vertex <= GetNbVertices(); }

  const VekMathPoint& GetPosition(int vertex) const { return positions_[vertex - 1]; }
  const VekPolyTriangle& GetTriangleVertices(int triangle) const { return triangles_[triangle - 1]; }
  std::array<VekMathPoint, 3> GetTrianglePositions(int triangle) const {
    const auto& [a, b, c] = GetTriangleVertices(triangle);
    return {GetPosition(a), GetPosition(b), GetPosition(c)};
  }
  /// All positions and all triangles, in index order.
  const std::vector<VekMathPoint>& GetPositions() const { return positions_; }
  const std::vector<VekPolyTriangle>& GetTriangles() const { return triangles_; }

  /// The box of all vertices; empty without any.
  VekMathBox GetBoundingBox() const;
  /// False when a coordinate is NaN or infinite.
  bool IsFinite() const;

  /// The triangles that hold a vertex, in index order.
  std::vector<int> GetTrianglesAround(int vertex) const;
  /// The triangles that hold both vertices, in index order. The cost is that of the lower valence.
  std::vector<int> GetTrianglesAround(int vertex, int other_vertex) const;

  void Reserve(int vertices, int triangles);
  int AddVertex(const VekMathPoint& position);
  /// Returns the new index, or 0 when a vertex does not exist.
  int AddTriangle(int a, int b, int c);
  int AddTriangle(const VekPolyTriangle& vertices) { return AddTriangle(vertices[0], vertices[1], vertices[2]); }
  void SetPosition(int vertex, const VekMathPoint& position) { positions_[vertex - 1] = position; }
  /// Swaps the first and the third vertex.
  void ReverseTriangle(int triangle);

 protected:
  VekIPolyMesh() = default;

 private:
  // The triangles at a vertex form a list, newest first, threaded through the corners.
  struct Star {
    int newest = 0;
    int valence = 0;
  };

  int OlderAround(int vertex, int triangle) const;

  std::vector<VekMathPoint> positions_;
  std::vector<Star> stars_;
  std::vector<VekPolyTriangle> triangles_;
  std::vector<std::array<int, 3>> older_;  // Per corner, the triangle added before this one at its vertex.
};

/// Makes meshes. Positions are doubles.
class VEK_API VekPolyMeshImpl final : public VekIPolyMesh {
 public:
  static VekRef<VekIPolyMesh> New();

 private:
  VekPolyMeshImpl() = default;
};

/// The first triangle on three vertices, in whatever order, or 0.
VEK_API int VekPolyGetTriangle(const VekIPolyMesh& mesh, int a, int b, int c);

/// The unit normal of a triangle; null when the triangle is flat.
inline VekMathVector VekPolyComputeTriangleNormal(const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c) {
  return (b - a).Cross(c - a).Normalized();
}
