#pragma once

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// Meshes and polyhedral bodies of 3-D nesting and print set-up. Vertices of a mesh are numbered from 1.

/// A hash of the exact coordinates, the same for +0 and -0.
KORVEX_API std::uint64_t HashPoint(const VekMathPoint& point);
/// Exact equality of x, y and z.
inline bool PointsEqual(const VekMathPoint& a, const VekMathPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct VekPointHash {
  std::size_t operator()(const VekMathPoint& point) const { return static_cast<std::size_t>(HashPoint(point)); }
};
struct VekPointEqual {
  bool operator()(const VekMathPoint& a, const VekMathPoint& b) const { return PointsEqual(a, b); }
};
/// From a position to the mesh vertex made for it.
using VekPointMap = std::unordered_map<VekMathPoint, int, VekPointHash, VekPointEqual>;

/// Ranges over a mesh's triangles, with their vertices or their vertices' positions, and over its vertices, with their
/// positions, in the mesh's order. A mesh holds only triangles of its own vertices, so the status that a range is built
/// with is always set to kVekOk.
template <class Item>
class VekPolyMeshRange {
 public:
  class Iterator {
   public:
    Iterator(const VekIPolyMesh* mesh, int index) : mesh_(mesh), index_(index) {}
    Item operator*() const { return Item::At(*mesh_, index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    const VekIPolyMesh* mesh_;
    int index_;
  };

  VekPolyMeshRange(const VekIPolyMesh& mesh, VekStatus& status) : mesh_(&mesh), end_(Item::Count(mesh) + 1) {
    status = kVekOk;
  }
  Iterator begin() const { return {mesh_, 1}; }
  Iterator end() const { return {mesh_, end_}; }

 private:
  const VekIPolyMesh* mesh_;
  int end_;
};

struct VekPolyMeshTriangleItem {
  VekStatus status = kVekOk;
  int triangle = 0;
  std::array<int, 3> vertices{};
  static int Count(const VekIPolyMesh& mesh) { return mesh.GetNbTriangles(); }
  static VekPolyMeshTriangleItem At(const VekIPolyMesh& mesh, int triangle) {
    const VekPolyTriangle& corners = mesh.GetTriangleVertices(triangle);
    return {kVekOk, triangle, {corners[0], corners[1], corners[2]}};
  }
};

struct VekPolyMeshTriangleCoordsItem {
  VekStatus status = kVekOk;
  int triangle = 0;
  std::array<int, 3> vertices{};
  std::array<VekMathPoint, 3> positions{};
  static int Count(const VekIPolyMesh& mesh) { return mesh.GetNbTriangles(); }
  static VekPolyMeshTriangleCoordsItem At(const VekIPolyMesh& mesh, int triangle) {
    const VekPolyTriangle& corners = mesh.GetTriangleVertices(triangle);
    return {kVekOk, triangle, {corners[0], corners[1], corners[2]}, mesh.GetTrianglePositions(triangle)};
  }
};

struct VekPolyMeshVertexItem {
  VekStatus status = kVekOk;
  int vertex = 0;
  VekMathPoint position;
  static int Count(const VekIPolyMesh& mesh) { return mesh.GetNbVertices(); }
  static VekPolyMeshVertexItem At(const VekIPolyMesh& mesh, int vertex) {
    return {kVekOk, vertex, mesh.GetPosition(vertex)};
  }
};

using VekIPolyMeshTriangleWithVerticesRange = VekPolyMeshRange<VekPolyMeshTriangleItem>;
using VekIPolyMeshTriangleWithVertexCoordsRange = VekPolyMeshRange<VekPolyMeshTriangleCoordsItem>;
using VekIPolySurfaceVertexWithPositionRange = VekPolyMeshRange<VekPolyMeshVertexItem>;

/// The connected parts of a mesh, each a new mesh, in the order of their smallest vertex; the mesh itself when it is
/// connected, nothing when it has no vertex. A vertex in no triangle is a part of its own.
KORVEX_API std::vector<VekRef<VekIPolyMesh>> ComputeConnectedMeshes(VekRef<VekIPolyMesh> mesh);
/// A solid body of one face, a copy of the mesh.
KORVEX_API VekRef<VekPolyBody> CreatePolyBodyFromPolyMesh(const VekIPolyMesh& mesh);
/// One mesh of all the body's triangles, vertices at equal positions merged; vertices of no triangle are left out.
KORVEX_API VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBody(const VekPolyBody& body);
/// The same, with the caller's map of positions to the new vertices, which it keeps.
KORVEX_API VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBodyWithMap(const VekPolyBody& body, VekPointMap& map);
KORVEX_API void FillPolyMeshFromPolyBody(const VekPolyBody& body, VekIPolyMesh& target, VekPointMap* map = nullptr);
/// The 8 corners and 12 outward triangles of the box.
KORVEX_API VekRef<VekIPolyMesh> CreatePolyMeshFromBox(const VekMathBox& box);
KORVEX_API VekRef<VekPolyBody> CopyPolyBody(const VekPolyBody& body);
KORVEX_API void TransformPolyBodyInPlace(const VekMathTransformation& transformation, VekPolyBody& body);
/// The box of every vertex of the bodies, moved by the transformation; empty for no body.
KORVEX_API VekMathBox ComputePolyBodyBox(std::span<const VekRef<VekPolyBody>> bodies,
                                         const VekMathTransformation& transformation);
