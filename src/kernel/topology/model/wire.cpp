/*
 * Builds a wire from oriented edges through the shared domain builder; Clone and Read each make an
 * empty wire in the target factory and fill it with the copied or stored cells.
 */
#include <vek/topology/wire.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

#include "topology/model/domain_builder.h"

VEK_REGISTER_GEOMETRY(VekWire);

VekWire* VekWire::Create(VekGeoFactory& factory, std::span<const VekOrientedEdge> edges) {
  return vek::topology::CreateDomain<VekWire>(factory, edges);
}

VekDomain* VekWire::CreateLike() const { return GetFactory().Make<VekWire>(); }

VekGeometry* VekWire::Clone(VekCloneManager& manager) const {
  return CloneCellsInto(*manager.GetFactory().Make<VekWire>(), manager);
}

VekGeometry* VekWire::Read(VekObjectReader& reader) { return reader.GetFactory().Make<VekWire>()->ReadCells(reader); }
