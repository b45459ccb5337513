#pragma once

#include <vek/base/counted.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <span>
#include <vector>

namespace korvex::sweep {

/// A junction of the master guide at which the tangents are not parallel: the swept faces of its two arcs cannot meet
/// there without a corner treatment.
struct C0Vertex {
  VekVertex* vertex = nullptr;  ///< The vertex of the guide's wire; null when the guide was given without one.
  VekMathPoint point;
  VekFrFCCvParam place;  ///< The end of the arc before it.
  int arc_after = 0;     ///< From 0; the first arc at the closure of a closed guide.
  double w = 0;          ///< Normalised arc length along the guide.
  double angle = 0;      ///< Between the two tangents, in radians; below pi.
};

/// In the order of the guide, the closure of a closed guide last. The angle must be above the guide's angular
/// resolution; `center`, when given, is the body of wires that the guide was made from, whose vertices are looked up.
std::vector<C0Vertex> FindC0Vertices(const VekFrFCompositeCurve& guide, const VekBody* center = nullptr);

/// Where a vertex lies on a frame: its w and its rank, from 1, in the list that it came from.
struct C0Parameter {
  double w;
  int index;
};

/// In order, the w of each vertex on the frame, by projection. A null vertex is skipped, and the first vertex that no
/// section plane holds ends the list.
std::vector<C0Parameter> ComputeC0Parameters(std::span<const VekRef<VekVertex>> vertices,
                                             const VekFrFMovingFrame& frame);

}  // namespace korvex::sweep
