#pragma once

#include <vek/base/counted.h>
#include <vek/topology/fwd.h>

#include <span>
#include <vector>

class VekExtruderBySweep;

namespace korvex::sweep {

struct RunData;

/// Suspends the kernel's treatments of corners and cusps for the coming pass where the sweep's own treatment must
/// take over: when corners in error become twisted areas, and for a single guide of two edges that the kernel's
/// treatment mistakes for corners (a closed one, or two arcs of one circle on a plane). What the caller asked for is
/// kept, and the run notes that it set it aside.
void DiscontinuityTreatmentConditionalShunt(RunData& run);

/// The corners of the master guide that the sweep found before its run, in the order of the wire.
struct SweepDiscontinuities {
  std::vector<VekRef<VekVertex>> vertices;
  /// Two for each vertex: the lengths that the trim takes back before and after it. Empty when the kernel's treatment
  /// found the vertices.
  std::vector<double> recoil_lengths;
  int count = -1;  ///< -1 until the first computation.
  bool stored = false;
};

/// Replaces what is stored by these vertices and lengths.
void StoreDiscontinuityVertices(SweepDiscontinuities& store, std::span<VekVertex* const> vertices,
                                std::span<const double> recoil_lengths);

/// Finds the corners of the extruder's centre and stores them: through the kernel's treatment when it is in force
/// (the extruder's analysis of the wires, no recoil lengths), else through the extruder's own crossing of the corners,
/// which carries the geometric sweep's master guide on past them. The debug mode that runs without extrapolation
/// stores nothing. An error of the crossing leaves the store reset and goes on to the caller. Where the crossing
/// extends curves, `center`, when given, becomes the centre on those curves, reported as a clone of the one it
/// replaces. Once corners are found, the geometric sweep drops a caller's approximation tolerance (from the level that
/// cleans guide parameters so), and an implicit profile, given as `profile`, is made anew on the geometric sweep
/// brought up to date and given to the extruder.
void ComputeDiscontinuitiesAndUpdateExtruder(RunData& run, VekExtruderBySweep* extruder, SweepDiscontinuities& store,
                                             VekBody** center = nullptr, VekBody** profile = nullptr);

}  // namespace korvex::sweep
