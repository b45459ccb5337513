#pragma once

#include <vek/topology/edge.h>

#include <span>

namespace vek::freeform {

/// An edge along borders of faces that all run one way, with a p-curve on each of their surfaces. Its curve is a line
/// or a circle if a border is one.
VekEdge& MakeSharedEdge(std::span<const VekPCurveSpan> borders, VekVertex& start, VekVertex& end);

/// Gives an edge one more p-curve, whose limits are the span; it runs as the edge does. The gap is recorded.
void AttachPCurve(VekEdge& edge, const VekPCurveSpan& border);

/// Whether two borders on one surface are the same curve of its parameter plane, but for whole periods.
bool HaveSameTrace(const VekPCurveSpan& a, const VekPCurveSpan& b);

}  // namespace vek::freeform
