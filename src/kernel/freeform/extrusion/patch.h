#pragma once

#include <vek/freeform/extrusion/extruder.h>
#include <vek/topology/edge.h>

#include <array>
#include <vector>

#include "freeform/extrusion/course.h"

namespace vek::freeform {

/// The geometry of one swept face. Sections run with the profile's travel and rails with the centre's.
struct Patch {
  enum Side { kStartSection, kEndSection, kStartRail, kEndRail };

  VekSurface* surface = nullptr;           ///< Null where nothing is swept.
  std::array<VekPCurveSpan, 4> borders{};  ///< By side; without a curve where the side is a point.
  /// The loops of its faces, each in the direction of the face's loop, where a corner's cut carried across the patch
  /// shapes them; else its borders make one.
  std::vector<std::vector<VekPCurveSpan>> loops;

  bool HasBorder(Side side) const { return borders[side].curve != nullptr; }
  /// The two ends of a side, be it a point.
  std::array<VekMathPoint, 2> GetEnds(Side side) const;
  /// The sense that gives a face the normal (along the profile) x (along the centre).
  VekOrientation FindSense() const;
  bool BordersCross() const;
  /// Moves the patch onto a copy of its surface.
  void Detach();

 private:
  /// The loops of its faces: those given, or the borders that are no points, in the order and direction of the loop.
  std::vector<std::vector<VekPCurveSpan>> GetLoops() const;
  bool LoopCrosses(const std::vector<VekPCurveSpan>& loop) const;
};

/// Asks the extruder, after `CreateParallelSurfaces`, for what a stretch of the profile sweeps along one of the centre.
Patch FetchPatch(VekExtruder& extruder, const Course::Stretch& across, const Course::Stretch& along);

}  // namespace vek::freeform
