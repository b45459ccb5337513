#pragma once

#include "freeform/swept/engine/strip.h"

// Where the surface of one profile arc along a strip is no regular surface. Extensions are not examined, since they are
// made to be trimmed away.

namespace vek::freeform {

/// False where the arc is a point all along, or only slides along itself.
bool SweepsArea(const Strip& strip, int profile_arc);

/// The increasing ranges of t in which some point of the arc moves backwards through the section plane.
std::vector<VekCrvLimits> FindTwists(const Strip& strip, int profile_arc);

/// Whether the normal turns over somewhere outside the twists.
bool IsWrapped(const Strip& strip, int profile_arc, std::span<const VekCrvLimits> twists);

/// Whether the surface bends with a radius of a few resolutions somewhere.
bool IsSharp(const Strip& strip, int profile_arc);

}  // namespace vek::freeform
