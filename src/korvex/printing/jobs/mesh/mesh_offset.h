#pragma once

#include <korvex/nesting/nesting_mesh.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>

/// The mesh offset by the kernel's polyhedral offset, its numbering kept; null when the offset fails.
VekRef<VekIPolyMesh> OffsetPolyMesh(const VekIPolyMesh& mesh, double distance);

/// A copy of the body whose vertices lie where the offset of its welded mesh put them, so that faces that share a
/// position move together and the body stays closed. The unmoved copy when the offset gives no positions. An open
/// mesh, which the offset does not grow evenly, gives instead a body of closed prisms, one round each triangle, that
/// holds every point within the distance of the mesh.
VekRef<VekPolyBody> OffsetPolyBody(const VekPolyBody& body, double distance);

/// Whether every side of the body's welded mesh is run once each way, so that it bounds a solid.
bool IsClosedPolyBody(const VekPolyBody& body);

/// Moves every vertex of the body whose position is a key of the map to the position of the mapped mesh vertex;
/// other vertices stay.
void RepositionPolyBodyVertices(VekPolyBody& body, const VekPointMap& map, const std::vector<VekMathPoint>& positions);
