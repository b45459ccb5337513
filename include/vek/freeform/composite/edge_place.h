#pragma once

#include <vek/freeform/composite/composite_curve.h>

#include <optional>

/// The part of an arc of a composite curve that an edge covers.
struct VekFrFEdgePlace {
  int arc = 0;                                ///< From 0.
  VekCrvLimits limits;                        ///< On the arc's curve.
  VekOrientation orientation = kVekPositive;  ///< +1 when that curve runs with the edge curve.
};

/// The arc that holds the whole edge: one on a curve of the edge, or else one that it follows within the resolution.
/// The search starts at `first_arc`, which keeps a walk along a wire linear.
VEK_API std::optional<VekFrFEdgePlace> VekFindEdgeOnArcs(const VekFrFCompositeCurve& curve, const VekEdge& edge,
                                                         int first_arc = 0);
