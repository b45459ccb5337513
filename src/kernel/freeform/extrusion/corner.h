#pragma once

#include <vek/math/tolerance.h>

#include <span>

#include "freeform/extrusion/patch.h"

namespace vek::freeform {

/// A vertex of the centre at which its tangent turns.
struct Corner {
  VekMathPoint point;
  VekMathVector arriving;  ///< The unit tangents, both along the centre's travel.
  VekMathVector leaving;
};

/// Whether the tangents of two stretches that meet at a vertex are not parallel.
bool IsCorner(const Corner& corner, const VekTolerance& tolerance);

/// Trims, profile stretch by profile stretch, the patches that arrive at a corner and those that leave it along the
/// plane that halves the corner, where each pair of surfaces crosses the other. Their surfaces must run on past the
/// corner and the sections of both sides must meet on that plane. Returns false, and changes nothing, where they do
/// not.
bool TrimAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving);

}  // namespace vek::freeform
