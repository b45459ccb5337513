#pragma once

#include "modeling/geodesic/shell_atlas.h"

namespace vek::modeling {

/// The geodesic from `start` to `target` that is near a guess: the vector that the path would be if it were unrolled on
/// the tangent plane at its start. It may run over free edges. Nothing when the shots do not close in on the target.
std::optional<Shot> Aim(ShellAtlas& atlas, const VekShellPoint& start, const VekShellPoint& target,
                        const VekMathVector& guess);

}  // namespace vek::modeling
