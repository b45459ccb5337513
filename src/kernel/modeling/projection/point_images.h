#pragma once

#include <vek/math/vector.h>

#include <optional>
#include <vector>

#include "modeling/laydown/support_locator.h"

namespace vek::modeling {

/// The images of a point on the faces of a support or, if it has none, on its edges; the nearest first.
std::vector<VekMathPoint> FindPointImages(const VekMathPoint& point, const std::optional<VekMathDirection>& direction,
                                          SupportLocator& locator);

}  // namespace vek::modeling
