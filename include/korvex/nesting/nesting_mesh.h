#pragma once

#include <vek/base/counted.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// Meshes and polyhedral bodies of 3-D nesting and print set-up. Vertices of a mesh are numbered from 1.

/// A hash of the exact coordinates, the same for +0 and -0.
VEK_API std::uint64_t HashPoint(const VekMathPoint& point);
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

/// The connected parts of a mesh, each a new mesh, in the order of their smallest vertex; the mesh itself when it is
/// connected, nothing when it has no vertex. A vertex in no triangle is a part of its own.
VEK_API std::vector<VekRef<VekIPolyMesh>> ComputeConnectedMeshes(VekRef<VekIPolyMesh> mesh);
/// A solid body of one face, a copy of the mesh.
VEK_API VekRef<VekPolyBody> CreatePolyBodyFromPolyMesh(const VekIPolyMesh& mesh);
/// One mesh of all the body's triangles, vertices at equal positions merged; vertices of no triangle are left out.
VEK_API VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBody(const VekPolyBody& body);
/// The same, with the caller's map of positions to the new vertices, which it keeps.
VEK_API VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBodyWithMap(const VekPolyBody& body, VekPointMap& map);
VEK_API void FillPolyMeshFromPolyBody(const VekPolyBody& body, VekIPolyMesh& target, VekPointMap* map = nullptr);
/// The 8 corners and 12 outward triangles of the box.
VEK_API VekRef<VekIPolyMesh> CreatePolyMeshFromBox(const VekMathBox& box);
VEK_API VekRef<VekPolyBody> CopyPolyBody(const VekPolyBody& body);
VEK_API void TransformPolyBodyInPlace(const VekMathTransformation& transformation, VekPolyBody& body);
/// The box of every vertex of the bodies, moved by the transformation; empty for no body.
VEK_API VekMathBox ComputePolyBodyBox(std::span<const VekRef<VekPolyBody>> bodies,
                                      const VekMathTransformation& transformation);
