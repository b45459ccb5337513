#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

#include <optional>

namespace vek::topology {

/// The step of one parameter after which a surface comes back to the same points: its period, or the span of its limits
/// when it is closed without being periodic.
std::optional<double> FindClosure(const VekSurface& surface, VekSurDirection direction);

}  // namespace vek::topology
