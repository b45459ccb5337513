#pragma once

#include <vek/topology/operator/top_data.h>

#include <string>

#include "curve/similar/similar_options.h"

namespace korvex::curve {

/// One run of the similar-curve operator, inside its scope. Null when there is no result, and then `why` says why.
VekBody* BuildSimilarCurve(VekGeoFactory& factory, const VekTopData& top_data, const SimilarOptions& options,
                           std::string& why);

[[noreturn]] void ThrowNotLyingOn(const char* reason);

}  // namespace korvex::curve
