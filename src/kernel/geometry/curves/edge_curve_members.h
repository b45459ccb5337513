#pragma once

#include <vek/geometry/curves/edge_curve.h>

#include <span>

namespace vek::geometry {

/// Takes `params` of the edge curve in place to those of `member`, as `ToMember` takes each, and gives the member's
/// orientation, as `GetOrientation` gives it, finding each holder on the way down once for both. A curve that is no
/// member is an error.
VekOrientation ToMemberOriented(const VekEdgeCurve& curve, const VekCurve& member, std::span<VekCrvParam> params);

}  // namespace vek::geometry
