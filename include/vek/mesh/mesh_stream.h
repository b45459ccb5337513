#pragma once

#include <vek/mesh/poly_body.h>

class VekNoxStream;

// Streams keep positions bit for bit and all numbering. Reading throws VekStreamError on a damaged stream.

VEK_API void VekWritePolyMesh(VekNoxStream& stream, const VekIPolyMesh& mesh);
VEK_API VekRef<VekIPolyMesh> VekReadPolyMesh(VekNoxStream& stream);

VEK_API void VekWritePolyBody(VekNoxStream& stream, const VekPolyBody& body);
VEK_API VekRef<VekPolyBody> VekReadPolyBody(VekNoxStream& stream);
