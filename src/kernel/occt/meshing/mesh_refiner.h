#pragma once

#include <cstddef>

#include "occt/meshing/body_mesh.h"

namespace vek::occt {

/// A triangle strays up to a third further from a curved face than its sides do.
inline constexpr double kSideSagShare = 0.75;

/// About a gigabyte of working data: finer tessellations are refused rather than left to exhaust the memory.
inline constexpr size_t kMaxNodes = 3'000'000;

/// Splits segments and sides until all keep to `param`, and gets rid of flat triangles and of sides that two faces have
/// in common without an edge there. Open CASCADE's mesher only aims at a sag, and knows no step.
void Refine(BodyMesh& mesh, const VekNoxTessellateParam& param);

}  // namespace vek::occt
