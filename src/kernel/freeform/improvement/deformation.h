#pragma once

#include "freeform/improvement/group_curve.h"

#include <vector>

namespace vek::freeform {

/// Measures, on the finished curves, how far either chain strays from the stretch of the other that it stands for.
/// `curves[i]` is that of `groups[i]`.
VekCurvesImprovement::Deformation MeasureDeformation(const std::vector<Piece>& given, const Chain& chain,
                                                     const std::vector<Group>& groups,
                                                     const std::vector<GroupCurve>& curves, bool closed);

}  // namespace vek::freeform
