#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>

namespace vek::freeform {

/// The simplest exact form of a blend surface that runs with u along its wires and v across, wire 1 at low v: a plane,
/// a cylinder or a cone with the same u and v senses (on a left-handed frame where the wire turns the other way about
/// the axis), else, when every section is straight, the ruled NURBS of degree 1 across between its two borders; null
/// when the blend is none of these. The whole surface is checked against the form, on a grid, within `tolerance`.
VekRef<VekSurface> FindCanonicBlendSurface(VekGeoFactory& factory, const VekSurface& blend, double tolerance);

}  // namespace vek::freeform
