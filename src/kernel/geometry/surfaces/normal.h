#pragma once

#include <vek/geometry/surfaces/surface.h>

#include <optional>

namespace vek::geometry {

/// The unit normal up to `order`, from derivatives of one order more; nothing where Su x Sv vanishes.
std::optional<VekSurNormal> RegularNormal(const VekSurEvalResult& eval, int order);

/// The limit of the normal at a point where Su x Sv vanishes, coming from the middle of the current limits.
VekSurNormal SingularNormal(const VekSurface& surface, const VekSurParam& param, int order);

}  // namespace vek::geometry
