#pragma once

#include "curve/clean/pass.h"

// The dumps of debug level 1. Those of the descendance need a debug label too.

namespace korvex::clean {

void DumpCurves(const Context& context, const char* label, const std::vector<VekCurvesImprovement::Piece>& pieces);
void DumpCurveDescendance(const Context& context, const Extraction& extraction,
                          const VekCurvesImprovement::Result& cleaned);
/// That of the edges, then that of the vertices.
void DumpDescendance(const Context& context, const Extraction& extraction, const VekCurvesImprovement::Result& cleaned,
                     const PassRecord& record);

}  // namespace korvex::clean
