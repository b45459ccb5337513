#pragma once

#include <vek/modeling/boolean/boolean.h>

namespace vek::modeling {

/// Throws unless sample points of the faces of two solid operands are on the result exactly where the operation puts
/// them. When it misses an intersection, the algorithm may well hand back a sound body: an operand, or nothing.
void RequireExpectedBoundary(VekDynBooleanType type, const VekBody& first, const VekBody& second,
                             const VekBody& result);

}  // namespace vek::modeling
