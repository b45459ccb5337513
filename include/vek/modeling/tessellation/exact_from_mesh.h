#pragma once

#include <vek/base/export.h>
#include <vek/mesh/poly_body.h>

class VekBody;
class VekGeoFactory;

/// A body of exact geometry with one planar face for each triangle of a closed polyhedral body, claimed for the caller:
/// a solid facing outwards. Welded vertices make shared edges. Flat triangles are left out. A body that does not
/// close into one solid throws "TopOpInInvalidGeometry". Meant for meshes of some thousands of triangles.
VEK_API VekBody* VekCreateExactBodyFromPolyBody(VekGeoFactory& factory, const VekPolyBody& body);
