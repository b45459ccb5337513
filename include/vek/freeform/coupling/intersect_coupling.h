#pragma once

#include <vek/freeform/coupling/coupling.h>
#include <vek/freeform/frames/moving_frame.h>

/// Couples the points at which the section plane of a moving frame cuts the sections, each nearest to the frame's
/// origin. w is that of the frame, which is held and whose current arc counts.
VEK_API VekFrFCouplingRef CreateIntersectCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                                  const VekFrFMovingFrame& frame);
