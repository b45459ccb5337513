/*
 * Meshes a body once and keeps the result in three forms: one mesh of the whole body, a polyhedral
 * body with a mesh per face, and a polyline per edge. The constructor fills them all through
 * Build; the getters then look cells up by address, so only cells of the tessellated body itself
 * are found. The converter at the end runs one such tessellation per domain and gathers the
 * results in a new body.
 */
#include <vek/geometry/factory.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "geometry/occt/guard.h"
#include "occt/meshing/body_mesh.h"

namespace {

using vek::occt::BodyMesh;
using Patches = std::unordered_map<const VekFace*, std::vector<const BodyMesh::Triangle*>>;

Patches PatchesOf(const BodyMesh& mesh) {
  Patches patches;
  // The patches point into mesh.triangles, so the mesh must outlive them unchanged.
  for (const BodyMesh::Triangle& triangle : mesh.triangles) patches[triangle.face].push_back(&triangle);
  return patches;
}

VekRef<VekIPolyMesh> FaceMesh(const BodyMesh& mesh, const Patches& patches, const VekOrientedFace& face) {
  const VekRef<VekIPolyMesh> result = VekPolyMeshImpl::New();
  std::unordered_map<int, int> vertices;
  for (const BodyMesh::Triangle* triangle : patches.at(face.cell)) {
    VekPolyTriangle indices;
    for (int k = 0; k < 3; ++k) {
      // A face used against its own orientation takes its corners as 2, 1, 0, which turns the
      // winding round.
      const int node = triangle->corners[face.orientation > 0 ? k : 2 - k].node;
      // Nodes are numbered over the whole mesh, vertices per face: triangles (7, 9, 4) and (4, 9,
      // 8) add four vertices, not six.
      const auto [place, is_new] = vertices.try_emplace(node);
      if (is_new) place->second = result->AddVertex(mesh.nodes[node]);
      indices[k] = place->second;
    }
    result->AddTriangle(indices);
  }
  return result;
}

VekTessPolyline PolylineOf(const VekEdge& edge, const BodyMesh::Polyline& nodes, const BodyMesh& mesh) {
  VekTessPolyline polyline;
  for (const auto& [param, node] : nodes) {
    polyline.params.push_back(param);
    polyline.points.push_back(mesh.nodes[node]);
  }
  // Both lists turn together, so that params[i] still belongs to points[i].
  if (edge.GetSense() < 0) {
    std::ranges::reverse(polyline.params);
    std::ranges::reverse(polyline.points);
  }
  return polyline;
}

}  // namespace

VekNoxTessBody::VekNoxTessBody(const VekBody& body, const VekNoxTessellateParam& param)
    : poly_body_(VekPolyBody::NewNative()) {
  vek::geometry::Guarded("tessellate a body", [&] { Build(body, param); });
}

void VekNoxTessBody::Build(const VekBody& body, const VekNoxTessellateParam& param) {
  const BodyMesh mesh = vek::occt::MeshBody(body, param);
  mesh_ = vek::occt::ToPolyMesh(body, mesh);
  for (const auto& [edge, nodes] : mesh.polylines) polylines_[edge] = PolylineOf(*edge, nodes, mesh);

  const Patches patches = PatchesOf(mesh);
  for (const VekOrientedFace& face : vek::occt::OutwardFaces(body)) {
    poly_faces_.emplace(face.cell, poly_body_->AdoptFace(FaceMesh(mesh, patches, face)));
  }
  for (const VekDomain* domain : body.GetDomains()) {
    const auto* facets = domain->As<VekPolyDomain>();
    // Domains that are not polyhedral give null and run no pass. Faces copied here get no entry in
    // poly_faces_.
    for (int face = 1; facets && face <= facets->GetPolyBody().GetNbFaces(); ++face) {
      poly_body_->MakeFace(facets->GetPolyBody().GetFaceMesh(face));
    }
  }
  if (body.GetDimension() == 3 && body.IsHomogeneous()) poly_body_->Absorb({.domain_dimension = 3});
}

int VekNoxTessBody::GetPolyFace(const VekFace& face) const {
  const auto found = poly_faces_.find(&face);
  return found == poly_faces_.end() ? 0 : found->second;
}

const VekTessPolyline* VekNoxTessBody::GetPolyline(const VekEdge& edge) const {
  const auto found = polylines_.find(&edge);
  // The pointer leads into the map and is valid only as long as this object.
  return found == polylines_.end() ? nullptr : &found->second;
}

VekBody* VekTarnCreateConverterToPolyhedralBody(const VekBody& body, const VekNoxTessellateParam& param) {
  VekGeoFactory& factory = body.GetFactory();
  // The single-domain bodies made in the loop go with the scope; Keep lets the result outlive it.
  VekFactoryScope scope(factory);
  VekBody& result = *VekBody::Create(factory);
  for (VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() < 2) continue;
    const VekNoxTessBody tessellation(*VekBody::Create(*domain), param);
    result.AddDomain(*VekPolyDomain::Create(factory, *tessellation.GetPolyBody(), domain->GetDimension()));
  }
  result.Complete();
  return scope.Keep(&result);
}
