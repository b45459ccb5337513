#pragma once

#include <optional>
#include <span>

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// The sign of each section against the first, decided from one to the next in `order`, as a frame that travels along
/// `reference` sees them. Without a reference only their chords decide. `known_ws`, when it has one entry a section,
/// holds where each lies on the reference's orthogonal frame, as `VekFrFProfile::FindParam` found it.
std::vector<int> ComputeDefaultOrientations(const Workspace& space, const VekFrFCompositeCurve* reference,
                                            std::span<const int> order,
                                            std::span<const std::optional<double>> known_ws = {});

/// The sign of each input against the first, in the middle of the range.
std::vector<int> ComputeWiresOrientations(const Workspace& space);

/// Whether a section runs, at a place whose parameter is w, the way the first does. True where the first has no point.
bool RunsLikeFirst(const Workspace& space, int section, const VekFrFCCvParam& place, double w);

/// Whether the first wire is closed, or ends in the plane that it starts in while all others are closed.
bool IsFirstSeenClosed(const Workspace& space);

}  // namespace korvex::homogenization
