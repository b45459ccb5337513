#pragma once

#include <vek/math/tolerance.h>
#include <vek/mesh/polygon_hatch.h>
#include <vek/modeling/hatching/hatch_interfaces.h>

namespace korvex::hatching {

std::unique_ptr<VekTarnHatchFaceResult> CreateHatchFaceResult(VekPolyHatchResult2D hatched);
/// The bars of a polygon as dashes. Each loop starts at its leftmost point, the lowest of those, and loops and faces
/// come in the order of these points, so that the result does not depend on how the polygon was built.
std::unique_ptr<VekTarnHatchFaceResult> CreateStripOutlineResult(const VekPolyPolygon2D& polygon,
                                                                 const VekTolerance& tolerance);

}  // namespace korvex::hatching
