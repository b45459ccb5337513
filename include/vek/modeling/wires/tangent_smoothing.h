#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/operator/top_data.h>

class VekBody;

/// Joins an open wire to the references that its ends lie on. Each reference is cut at the vertex of its point body,
/// and one part of it continues the wire from the nearer end: with a positive trim mode the part that goes on in the
/// wire's direction, with a negative one the other part, and with 0 neither. A missing reference is two nulls.
///
/// Returns a new body of one wire, claimed for the caller, that runs as `wire` does and is closed where its ends meet.
/// The journal leads from the cells of the inputs to its cells. A point that is off its reference or off the ends of
/// the wire throws "TopOpInNotLyingOn".
VEK_API VekBody* VekDoSmoothTgts(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wire,
                                 const VekBody* first_reference, const VekBody* first_point,
                                 const VekBody* second_reference, const VekBody* second_point, int first_trim_mode = 1,
                                 int second_trim_mode = 1);
