#pragma once

#include <vek/geometry/geometry.h>

#include <cstdint>

namespace vek::topology {

/// Whether no object that `root` holds, itself included and down to curves and surfaces, was edited after `clock`.
/// Vertices are passed over: their own points shape no face or edge, and an edge that changes its vertices is edited
/// itself. Everything reached is held by what led to it, and whatever let go of an object was edited.
bool IsUnchangedSince(const VekGeometry& root, std::uint64_t clock);

}  // namespace vek::topology
