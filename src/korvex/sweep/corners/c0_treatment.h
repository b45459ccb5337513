#pragma once

namespace korvex::sweep {

struct RunData;

/// Suspends the kernel's treatments of corners and cusps for the coming pass where the sweep's own treatment must
/// take over: when corners in error become twisted areas, and for a single guide of two edges that the kernel's
/// treatment mistakes for corners (a closed one, or two arcs of one circle on a plane). What the caller asked for is
/// kept.
void DiscontinuityTreatmentConditionalShunt(RunData& run);

}  // namespace korvex::sweep
