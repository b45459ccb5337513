#pragma once

#include <vek/freeform/swept/sweep_settings.h>

#include "freeform/swept/engine/sweep_path.h"

namespace vek::freeform {

/// Where a profile that stays in place is anchored: where it touches the master guide or its plane cuts it, else where
/// the guide comes nearest. At a corner it is the side to which the profile is more nearly normal.
SweepPlace FindAnchorPlace(const SweepPath& path, const VekFrFCompositeCurve& profile);

/// The axis of a profile that is moved onto the frames; nothing for one that stays in place. The profile's own axis is
/// turned as little as possible from `start`, the frame at w = 0.
std::optional<VekMathAxis> FindMovedAxis(const VekFrFCompositeCurve& profile, const VekProfilePosition& position,
                                         const VekMathAxis& start);

/// Throws when a curve that a sweep needs is null.
void RequireCurve(const VekFrFCompositeCurveRef& curve, const char* role);

}  // namespace vek::freeform
