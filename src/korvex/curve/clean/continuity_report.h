#pragma once

#include "curve/clean/context.h"

namespace korvex::clean {

/// At debug level 1, writes the settings of the improvement, and how the edges of the wire meet before and after it.
void DumpContinuities(const Context& context, const VekCurvesImprovement& improvement, VekWire& input,
                      const VekBody& result);

}  // namespace korvex::clean
