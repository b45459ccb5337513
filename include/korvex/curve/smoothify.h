#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

class VekTopData;

/// Joins a wire to one or two reference wires, each cut at a point that is on it and at an end of the wire. The trim
/// modes are those of `VekDoSmoothTgts`: with 1, the part that goes on in the wire's direction is kept. The indices are
/// not read.
///
/// `result` is claimed for the caller. It is null, and nothing is reported, without a wire or any reference, and when
/// a reference is empty or lacks its point.
KORVEX_API void VekSmoothify(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                             const VekBody* first_reference, int first_index, VekPoint* first_point,
                             const VekBody* second_reference, int second_index, VekPoint* second_point,
                             VekBody*& result, int first_trim_mode, int second_trim_mode);
