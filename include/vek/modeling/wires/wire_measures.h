#pragma once

#include <vek/topology/body.h>
#include <vek/topology/edge.h>

/// Whether an edge is no longer than `tolerance`. Only a short edge costs the computation of a length.
VEK_API bool IsEdgeDegenerate(const VekEdge& edge, double tolerance);

/// The largest distance between the end of an edge and the start of the next, over all wires of a body.
VEK_API double VekCreateComputeGap(const VekBody& body);
