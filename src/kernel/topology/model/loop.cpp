/*
 * Builds a loop from oriented edges through the shared domain builder, and copies or reads one by
 * filling an empty loop made by the target factory.
 */
#include <vek/topology/loop.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/face.h>

#include "topology/model/domain_builder.h"

VEK_REGISTER_GEOMETRY(VekLoop);

VekLoop* VekLoop::Create(VekGeoFactory& factory, std::span<const VekOrientedEdge> edges) {
  return vek::topology::CreateDomain<VekLoop>(factory, edges);
}

// The first place decides when there are several. The cast is unchecked, so it relies on faces
// being the only holders of a loop.
VekFace* VekLoop::GetFace() const {
  return GetPlacesInCells().empty() ? nullptr : static_cast<VekFace*>(GetPlacesInCells().front().holder);
}

VekDomain* VekLoop::CreateLike() const { return GetFactory().Make<VekLoop>(); }

VekGeometry* VekLoop::Clone(VekCloneManager& manager) const {
  return CloneCellsInto(*manager.GetFactory().Make<VekLoop>(), manager);
}

VekGeometry* VekLoop::Read(VekObjectReader& reader) { return reader.GetFactory().Make<VekLoop>()->ReadCells(reader); }
