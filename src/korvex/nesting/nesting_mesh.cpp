/*
 * Converts between indexed triangle meshes and polyhedral bodies, splits a mesh into connected
 * parts, hashes points, and moves and measures bodies. Vertices and faces are numbered from 1, so
 * the arrays indexed by vertex leave slot 0 unused. On the way from body to mesh, corners of
 * different faces are joined through a map keyed by position, because each face has a mesh with
 * its own vertex numbers.
 */
#include <korvex/nesting/nesting_mesh.h>
#include <vek/mesh/conversion.h>

#include <bit>
#include <cstring>

namespace {

std::uint64_t Fnv1a(std::uint64_t bits) {
  unsigned char bytes[8];
  std::memcpy(bytes, &bits, 8);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// -0.0 compares equal to 0.0 but has other bits; without the replacement, equal points could get
// different hashes.
std::uint64_t HashCoordinate(double value) { return Fnv1a(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value)); }

// The shifts of the seed make the order count, so (1, 2, 0) and (2, 1, 0) generally hash apart.
void Combine(std::uint64_t& seed, std::uint64_t hash) {
  seed ^= Fnv1a(hash) + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
}

}  // namespace

std::uint64_t HashPoint(const VekMathPoint& point) {
  std::uint64_t seed = HashCoordinate(point.x);
  Combine(seed, HashCoordinate(point.y));
  Combine(seed, HashCoordinate(point.z));
  return seed;
}

// Only shared vertex numbers connect triangles; two vertices at the same position stay apart. A
// vertex without triangles becomes a part of its own. Parts come in the order of their smallest
// vertex.
std::vector<VekRef<VekIPolyMesh>> ComputeConnectedMeshes(VekRef<VekIPolyMesh> mesh) {
  const int nb_vertices = mesh->GetNbVertices();
  if (nb_vertices == 0) return {};
  // Disjoint sets over the vertices, the smallest index the root.
  std::vector<int> parent(nb_vertices + 1);
  for (int v = 1; v <= nb_vertices; ++v) parent[v] = v;
  const auto root = [&](int v) {
    while (parent[v] != v) v = parent[v];
    return v;
  };
  const auto unite = [&](int a, int b) {
    const int ra = root(a), rb = root(b);
    // The larger root always goes under the smaller, so parent[v] <= v holds throughout; the
    // labelling below needs that.
    if (ra < rb) parent[rb] = ra;
    if (rb < ra) parent[ra] = rb;
  };
  for (const VekPolyTriangle& triangle : mesh->GetTriangles()) {
    unite(triangle[0], triangle[1]);
    unite(triangle[1], triangle[2]);
  }
  std::vector<int> label(nb_vertices + 1);
  int nb_parts = 0;
  // One ascending pass is enough, as a parent is labelled before its children. With triangles (1,
  // 3, 5) and (2, 4, 6), the roots 1 and 2 get labels 0 and 1, and vertices 3 to 6 get 0, 1, 0, 1.
  for (int v = 1; v <= nb_vertices; ++v) label[v] = parent[v] == v ? nb_parts++ : label[parent[v]];
  if (nb_parts == 1) return {std::move(mesh)};
  std::vector<VekRef<VekIPolyMesh>> parts;
  for (int i = 0; i < nb_parts; ++i) parts.push_back(VekPolyMeshImpl::New());
  std::vector<int> renumbered(nb_vertices + 1);
  for (int v = 1; v <= nb_vertices; ++v) renumbered[v] = parts[label[v]]->AddVertex(mesh->GetPosition(v));
  for (const VekPolyTriangle& triangle : mesh->GetTriangles())
    parts[label[triangle[0]]]->AddTriangle(renumbered[triangle[0]], renumbered[triangle[1]], renumbered[triangle[2]]);
  return parts;
}

VekRef<VekPolyBody> CreatePolyBodyFromPolyMesh(const VekIPolyMesh& mesh) {
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  body->MakeFace(mesh);
  body->Absorb({.domain_dimension = 3});
  return body;
}

// Appends to the target. Passing the same map for several bodies joins their common corners,
// provided that the map's numbers belong to this target.
void FillPolyMeshFromPolyBody(const VekPolyBody& body, VekIPolyMesh& target, VekPointMap* map) {
  VekPointMap own;
  VekPointMap& known = map ? *map : own;
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    const VekIPolyMesh& mesh = body.GetFaceMesh(face);
    for (const VekPolyTriangle& triangle : mesh.GetTriangles()) {
      int corners[3];
      for (int i = 0; i < 3; ++i) {
        const VekMathPoint& position = mesh.GetPosition(triangle[i]);
        int& vertex = known.try_emplace(position, 0).first->second;
        // 0 can mark a position not seen before because vertex numbers start at 1.
        if (vertex == 0) vertex = target.AddVertex(position);
        corners[i] = vertex;
      }
      target.AddTriangle(corners[0], corners[1], corners[2]);
    }
  }
}

VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBodyWithMap(const VekPolyBody& body, VekPointMap& map) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  FillPolyMeshFromPolyBody(body, *mesh, &map);
  return mesh;
}

VekRef<VekIPolyMesh> CreatePolyMeshFromPolyBody(const VekPolyBody& body) {
  VekPointMap map;
  return CreatePolyMeshFromPolyBodyWithMap(body, map);
}

VekRef<VekIPolyMesh> CreatePolyMeshFromBox(const VekMathBox& box) {
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (const VekMathPoint& corner :
       {VekMathPoint(l.x, l.y, l.z), VekMathPoint(l.x, h.y, l.z), VekMathPoint(h.x, l.y, l.z),
        VekMathPoint(h.x, h.y, l.z), VekMathPoint(h.x, h.y, h.z), VekMathPoint(l.x, h.y, h.z),
        VekMathPoint(h.x, l.y, h.z), VekMathPoint(l.x, l.y, h.z)})
    mesh->AddVertex(corner);
  // The numbers follow the order in which the corners were added above. Each side has two
  // triangles, counter-clockwise seen from outside: 1, 4, 3 on the bottom faces down.
  constexpr int kTriangles[12][3] = {{1, 4, 3}, {1, 2, 4}, {1, 8, 2}, {2, 8, 6}, {1, 3, 7}, {1, 7, 8},
                                     {5, 6, 7}, {7, 6, 8}, {3, 4, 5}, {3, 5, 7}, {2, 5, 4}, {2, 6, 5}};
  for (const auto& triangle : kTriangles) mesh->AddTriangle(triangle[0], triangle[1], triangle[2]);
  return mesh;
}

VekRef<VekPolyBody> CopyPolyBody(const VekPolyBody& body) { return VekPolyBodyCopier::DoCopy(body); }

void TransformPolyBodyInPlace(const VekMathTransformation& transformation, VekPolyBody& body) {
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    VekIPolyMesh& mesh = body.EditFaceMesh(face);
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) mesh.SetPosition(v, transformation * mesh.GetPosition(v));
  }
}

// Transforms every vertex instead of a ready-made box, which keeps the result tight under
// rotation. Null bodies are skipped; without vertices the box stays empty.
VekMathBox ComputePolyBodyBox(std::span<const VekRef<VekPolyBody>> bodies,
                              const VekMathTransformation& transformation) {
  VekMathBox box;
  for (const VekRef<VekPolyBody>& body : bodies) {
    if (!body) continue;
    for (int face = 1; face <= body->GetNbFaces(); ++face)
      for (const VekMathPoint& position : body->GetFaceMesh(face).GetPositions())
        box.AddInside(transformation * position);
  }
  return box;
}
