/*
 * Makes a domain from a single vertex, in that vertex's own factory; Clone and Read instead start
 * from an empty domain and fill in its cells, the one in the manager's factory and the other in
 * the reader's.
 */
#include <vek/topology/vertex_domain.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

VEK_REGISTER_GEOMETRY(VekVertexDomain);

VekVertexDomain* VekVertexDomain::Create(VekVertex& vertex) {
  VekVertexDomain* domain = vertex.GetFactory().Make<VekVertexDomain>();
  domain->AddCell(vertex);
  return domain;
}

VekDomain* VekVertexDomain::CreateLike() const { return GetFactory().Make<VekVertexDomain>(); }

VekGeometry* VekVertexDomain::Clone(VekCloneManager& manager) const {
  return CloneCellsInto(*manager.GetFactory().Make<VekVertexDomain>(), manager);
}

VekGeometry* VekVertexDomain::Read(VekObjectReader& reader) {
  return reader.GetFactory().Make<VekVertexDomain>()->ReadCells(reader);
}
